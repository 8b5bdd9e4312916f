#include "app/service/url_launcher.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/qt_app.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

const QUrl website(QStringLiteral("https://zentik.com/"));

// The host's side of the URL launcher channel: notes every call and answers
// it as told (no answer at all drops the reply, which the caller receives as
// "not implemented").
class FakeUrlHost {
 public:
  using Answer = std::function<void(MethodResult&)>;

  FakeUrlHost(BinaryMessenger& messenger, Answer answer) : _channel(urlLauncherChannelName, messenger) {
    _channel.setMethodCallHandler([this, answer](const MethodCall& call, MethodResult& result) {
      calls.push_back(call);
      answer(result);
    });
  }
  ~FakeUrlHost() { _channel.setMethodCallHandler({}); }

  std::vector<MethodCall> calls;

 private:
  MethodChannel _channel;
};

class UrlLauncher : public testing::VirtualTimeTest {
 protected:
  // Launches through the host and lets the main thread run: the launch
  // never fails, and what it wrote on standard error is returned.
  std::string launchThroughHost(const QUrl& url) {
    ::testing::internal::CaptureStderr();
    Future<void> launched = launchUrlThroughHost(url, messenger);
    clock.flush();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(launched.isCompleted());
    EXPECT_FALSE(launched.hasError());
    return err;
  }

  BinaryMessenger messenger;
};

TEST_F(UrlLauncher, TheHostIsAskedOnceToLaunchTheWholeAddressAsText) {
  FakeUrlHost host(messenger, [](MethodResult& r) { r.success(true); });
  EXPECT_EQ(launchThroughHost(website), "") << "a launch the host took says nothing";
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].method, "launch");
  EXPECT_EQ(host.calls[0].argument, ChannelValue(std::string("https://zentik.com/")));

  // An address with a path, a query and characters outside ASCII goes in its
  // encoded form, which the shell takes as it is.
  launchThroughHost(QUrl(QStringLiteral("https://zentik.com/über uns?q=a b")));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].argument, ChannelValue(std::string("https://zentik.com/%C3%BCber%20uns?q=a%20b")));
}

TEST_F(UrlLauncher, ARefusedOrFailedLaunchIsAbsorbedWithOneLine) {
  const struct {
    const char* what;
    std::optional<FakeUrlHost::Answer> host;  // none: no host serves the channel
    std::string why;
  } cases[] = {
      {"the system did not take it", [](MethodResult& r) { r.success(false); }, "the system did not take it"},
      {"the host refused the address",
       [](MethodResult& r) { r.error("bad_argument", "launch takes an http, https or mailto URL"); },
       "bad_argument: launch takes an http, https or mailto URL"},
      {"an older host without the method", [](MethodResult& r) { r.notImplemented(); },
       "channel zentik_scoreboard/url_launcher does not implement launch"},
      {"a host that drops the reply", [](MethodResult&) {},
       "channel zentik_scoreboard/url_launcher does not implement launch"},
      {"no host at all", std::nullopt, "no handler for channel zentik_scoreboard/url_launcher"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<FakeUrlHost> host;
    if (c.host) host.emplace(messenger, *c.host);
    EXPECT_EQ(launchThroughHost(website), "zentik: https://zentik.com/ was not opened: " + c.why + "\n");
    if (host) {
      EXPECT_EQ(host->calls.size(), 1u);
    }
  }
}

// The Linux program asks the desktop. The offscreen platform of the tests
// has no desktop to ask: it refuses every address, which is the refusal a
// desktop without a browser gives, and opens no browser.
TEST(UrlLauncherOnDesktop, ARefusalIsAbsorbedWithOneLine) {
  testing::qtApp();
  if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
    GTEST_SKIP() << "would open a real browser on " << QGuiApplication::platformName().toStdString();
  }
  ::testing::internal::CaptureStderr();
  launchUrlOnDesktop(website);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Qt says its own word on the refusal; ours is one line.
  EXPECT_NE(err.find("zentik: https://zentik.com/ was not opened: the desktop did not take it\n"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("zentik:"), err.rfind("zentik:")) << err;
}

}  // namespace
}  // namespace zentik
