#include "app/service/full_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/providers.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

class FullScreen : public testing::VirtualTimeTest {
 protected:
  // A host that notes what each "setFullScreen" asked for.
  void installHost() {
    MethodChannel(SystemFullScreen::channelName, messenger)
        .setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
          if (call.method != "setFullScreen" || !call.argument.is<bool>()) return result.notImplemented();
          requests.push_back(call.argument.get<bool>());
          result.success();
        });
  }

  BinaryMessenger messenger;
  std::vector<bool> requests;
  ProviderContainer container{
      {fullScreenPlatformProvider.overrideWithValue(std::make_shared<SystemFullScreen>(messenger))}};
};

TEST_F(FullScreen, EachChangeSendsExactlyOneRequestAndAnUnchangedValueNone) {
  using Step = std::function<void(FullScreenNotifier&)>;
  auto set = [](bool v) -> Step { return [v](FullScreenNotifier& n) { n.set(v); }; };
  const Step toggle = [](FullScreenNotifier& n) { n.toggle(); };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<bool> states;  // after each step
    std::vector<bool> requests;
  };
  const std::vector<Case> cases = {
      {"set(true) twice", {set(true), set(true)}, {true, true}, {true}},
      {"toggle twice", {toggle, toggle}, {true, false}, {true, false}},
      {"set(false) at start", {set(false)}, {false}, {}},
      {"toggle, then set(false) twice", {toggle, set(false), set(false)}, {true, false, false}, {true, false}},
  };
  installHost();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    requests.clear();
    ProviderContainer fresh{{fullScreenPlatformProvider.overrideWithValue(std::make_shared<SystemFullScreen>(messenger))}};
    EXPECT_FALSE(fresh.read(fullScreenProvider));
    int notified = 0;
    fresh.listen(fullScreenProvider, [&](bool, bool) { ++notified; });
    std::vector<bool> states;
    for (const Step& step : c.steps) {
      step(*fresh.readNotifier(fullScreenProvider));
      states.push_back(fresh.read(fullScreenProvider));
    }
    clock.flush();
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(notified, static_cast<int>(c.requests.size())) << "one notification per change";
  }
}

TEST_F(FullScreen, TheStateChangesAtOnceAndWithoutAHostStillSwitches) {
  auto notifier = container.readNotifier(fullScreenProvider);
  notifier->toggle();
  EXPECT_TRUE(container.read(fullScreenProvider)) << "the layout need not wait for the host";
  clock.flush();
  notifier->toggle();
  clock.flush();
  EXPECT_FALSE(container.read(fullScreenProvider));
  notifier->set(true);
  clock.flush();
  EXPECT_TRUE(container.read(fullScreenProvider));
}

TEST_F(FullScreen, TheRequestFailsWhenTheHostDoesNotCarryIt) {
  SystemFullScreen platform(messenger);
  Future<void> unanswered = platform.setFullScreen(true);
  clock.flush();
  EXPECT_THROW(unanswered.get(), NotImplementedError);

  installHost();
  Future<void> answered = platform.setFullScreen(false);
  clock.flush();
  ASSERT_TRUE(answered.isCompleted());
  EXPECT_FALSE(answered.hasError());
  EXPECT_EQ(requests, std::vector<bool>{false});
}

}  // namespace
}  // namespace zentik
