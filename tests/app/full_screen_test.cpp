/*
 * Checks the full screen flag and its link to the host over two messengers, one for each
 * direction. A change made in the module updates the flag at once and sends a request to the host.
 * A report from the host updates the flag without sending anything back, so the two sides cannot
 * keep answering each other. Messages are delivered when the virtual clock is flushed, which lets
 * the tests tell the immediate state from what follows delivery.
 */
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

// One thing done to the flag.
using Step = std::function<void(FullScreenNotifier&)>;
// v is captured by value, since the step runs long after this call has returned.
Step set(bool v) {
  return [v](FullScreenNotifier& n) { n.set(v); };
}
const Step toggle = [](FullScreenNotifier& n) { n.toggle(); };

class FullScreen : public testing::VirtualTimeTest {
 protected:
  // A host that notes what each "setFullScreen" asked for.
  void installHost() {
    MethodChannel(SystemFullScreen::channelName, messenger)
        .setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
          // A wrong method name or an argument that is not a bool is refused and not recorded, so
          // a malformed request would be missing from requests.
          if (call.method != "setFullScreen" || !call.argument.is<bool>()) return result.notImplemented();
          requests.push_back(call.argument.get<bool>());
          result.success();
        });
  }

  // The host says what the window's form has become.
  Future<ChannelValue> report(const MethodCall& call) {
    // Uses the same channel name as the requests but the other messenger, and hands back the
    // module's answer for the tests that check it.
    return MethodChannel(SystemFullScreen::channelName, incoming).invokeMethod(call.method, call.argument);
  }
  Step reported(bool v) {
    return [this, v](FullScreenNotifier&) {
      report({"fullScreenChanged", v});
      // Delivers the report within the step, because run() reads the state right after it.
      clock.flush();
    };
  }

  struct Outcome {
    std::vector<bool> states;  // right after each step
    std::vector<bool> requests;
    int notified = 0;
  };
  // The steps on a fresh scope.
  Outcome run(const std::vector<Step>& steps) {
    // The host's handler is installed once and appends to the same list for all cases, so the list
    // is emptied first.
    requests.clear();
    ProviderContainer fresh{
        {fullScreenPlatformProvider.overrideWithValue(std::make_shared<SystemFullScreen>(messenger, incoming))}};
    EXPECT_FALSE(fresh.read(fullScreenProvider));
    Outcome outcome;
    // Counts changes from here on; the starting value is not one of them.
    fresh.listen(fullScreenProvider, [&](bool, bool) { ++outcome.notified; });
    for (const Step& step : steps) {
      step(*fresh.readNotifier(fullScreenProvider));
      // Read before any flush, so a set or a toggle has to show without waiting for the host.
      outcome.states.push_back(fresh.read(fullScreenProvider));
    }
    // Requests reach the host only now, so copying the list earlier would miss them.
    clock.flush();
    outcome.requests = requests;
    return outcome;
  }

  BinaryMessenger messenger;
  BinaryMessenger incoming;  // the host's messages to the module
  std::vector<bool> requests;
  // Declared after the messengers its platform refers to, so it is destroyed before them.
  ProviderContainer container{
      {fullScreenPlatformProvider.overrideWithValue(std::make_shared<SystemFullScreen>(messenger, incoming))}};
};

// Changes of its own are requests; what the host says the window has become
// is taken as it is, and never goes back to the host.
TEST_F(FullScreen, EachChangeOfItsOwnSendsOneRequestAndAnUnchangedValueOrTheHostsWordNone) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<bool> states;  // after each step
    std::vector<bool> requests;
    int notified;
  };
  // In the F11 case, the report sets the flag to true and sends nothing, then the toggle sets it
  // to false and sends the single request {false}: two notifications, one request. In the case of
  // a request the host then tells of, the report equals the flag already set, so it adds neither a
  // notification nor a request.
  const std::vector<Case> cases = {
      {"set(true) twice", {set(true), set(true)}, {true, true}, {true}, 1},
      {"toggle twice", {toggle, toggle}, {true, false}, {true, false}, 2},
      {"set(false) at start", {set(false)}, {false}, {}, 0},
      {"toggle, then set(false) twice", {toggle, set(false), set(false)}, {true, false, false}, {true, false}, 2},
      {"left by the window manager", {set(true), reported(false)}, {true, false}, {true}, 2},
      {"entered by the window manager, then F11", {reported(true), toggle}, {true, false}, {false}, 2},
      {"entered by the window manager, then Esc", {reported(true), set(false)}, {true, false}, {false}, 2},
      {"the form it already has", {reported(false)}, {false}, {}, 0},
      {"a request, and the host telling of it", {set(true), reported(true)}, {true, true}, {true}, 1},
      {"entered, then entered again", {reported(true), reported(true)}, {true, true}, {}, 1},
  };
  installHost();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run(c.steps);
    EXPECT_EQ(outcome.states, c.states);
    EXPECT_EQ(outcome.requests, c.requests);
    EXPECT_EQ(outcome.notified, c.notified) << "one notification per change";
  }
}

// No host is installed here, so each request fails when the clock is flushed.
TEST_F(FullScreen, TheStateChangesAtOnceAndWithoutAHostStillSwitches) {
  auto notifier = container.readNotifier(fullScreenProvider);
  notifier->toggle();
  EXPECT_TRUE(container.read(fullScreenProvider)) << "the layout need not wait for the host";
  clock.flush();
  // If the failed request had put the flag back to false, this toggle would turn it on and the
  // next check would fail.
  notifier->toggle();
  clock.flush();
  EXPECT_FALSE(container.read(fullScreenProvider));
  notifier->set(true);
  clock.flush();
  EXPECT_TRUE(container.read(fullScreenProvider));
}

TEST_F(FullScreen, TheRequestFailsWhenTheHostDoesNotCarryIt) {
  SystemFullScreen platform(messenger, incoming);
  Future<void> unanswered = platform.setFullScreen(true);
  clock.flush();
  // The platform turns the lack of a handler into NotImplementedError; a plain channel call
  // reports it as MissingPluginError, as the last test shows.
  EXPECT_THROW(unanswered.get(), NotImplementedError);

  installHost();
  Future<void> answered = platform.setFullScreen(false);
  clock.flush();
  ASSERT_TRUE(answered.isCompleted());
  EXPECT_FALSE(answered.hasError());
  EXPECT_EQ(requests, std::vector<bool>{false});
}

TEST_F(FullScreen, TheHostsWordIsAnsweredAndAnythingElseOnItsWayInIsNotImplemented) {
  struct Case {
    MethodCall call;
    bool answered;  // success; otherwise not implemented
    bool followed;  // the flag took it
  };
  // Only the exact method name with a real bool is taken. Null, the text "true", the name used in
  // the other direction and a different capital are each refused and leave the flag false.
  const std::vector<Case> cases = {
      {{"fullScreenChanged", true}, true, true},
      {{"fullScreenChanged", nullptr}, false, false},
      {{"fullScreenChanged", "true"}, false, false},
      {{"setFullScreen", true}, false, false},
      {{"FullScreenChanged", true}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.call));
    ProviderContainer fresh{
        {fullScreenPlatformProvider.overrideWithValue(std::make_shared<SystemFullScreen>(messenger, incoming))}};
    // The value is dropped; the read makes sure the flag exists before the host's message arrives.
    fresh.read(fullScreenProvider);
    Future<ChannelValue> answer = report(c.call);
    clock.flush();
    ASSERT_TRUE(answer.isCompleted());
    if (c.answered) {
      EXPECT_FALSE(answer.hasError());
    } else {
      EXPECT_THROW(answer.get(), NotImplementedError);
    }
    EXPECT_EQ(fresh.read(fullScreenProvider), c.followed);
  }
}

TEST_F(FullScreen, OnceTheScopeIsGoneTheHostsWordChangesNothing) {
  auto platform = std::make_shared<SystemFullScreen>(messenger, incoming);
  auto scope = std::make_unique<ProviderContainer>(
      std::vector<Override>{fullScreenPlatformProvider.overrideWithValue(platform)});
  // The shared pointer keeps the notifier alive after its scope, so its state can still be read.
  std::shared_ptr<FullScreenNotifier> notifier = scope->readNotifier(fullScreenProvider);
  // The test still owns the platform, so the message below has a receiver, but it must no longer
  // reach the notifier.
  scope.reset();
  report({"fullScreenChanged", true});
  clock.flush();
  EXPECT_FALSE(notifier->state());

  // Without the platform there is nobody to answer the host.
  platform.reset();
  Future<ChannelValue> unanswered = report({"fullScreenChanged", true});
  clock.flush();
  EXPECT_THROW(unanswered.get(), MissingPluginError);
}

}  // namespace
}  // namespace zentik
