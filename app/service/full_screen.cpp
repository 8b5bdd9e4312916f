/*
 * Keeps the full-screen flag and the host's window in step. A change made through set updates the
 * flag and then goes out as a request. A change the host reports enters through the channel
 * handler, passes along the changes stream and lands in the flag directly, so a report is not
 * echoed back.
 */
#include "app/service/full_screen.h"

namespace zentik {

namespace {

// The channel is taken by value, so the suspended coroutine owns its copy and does not depend on
// the SystemFullScreen that started it.
Future<void> request(MethodChannel channel, bool fullScreen) {
  co_await channel.invokeMethod("setFullScreen", fullScreen);
}

}  // namespace

SystemFullScreen::SystemFullScreen(BinaryMessenger& toHost, BinaryMessenger& fromHost)
    : _channel(channelName, toHost), _fromHost(channelName, fromHost) {
  _fromHost.setMethodCallHandler([changes = _changes](const MethodCall& call, MethodResult& result) {
    if (call.method != "fullScreenChanged" || !call.argument.is<bool>()) return result.notImplemented();
    changes.add(call.argument.get<bool>());
    result.success();
  });
}

SystemFullScreen::~SystemFullScreen() { _fromHost.setMethodCallHandler({}); }

Future<void> SystemFullScreen::setFullScreen(bool fullScreen) { return request(_channel, fullScreen); }

bool FullScreenNotifier::build() {
  // What the window has become is taken as it is: the host already has that
  // form, so nothing goes back to it.
  Subscription followed =
      ref().read(fullScreenPlatformProvider)->changes().listen([this](bool fullScreen) { setState(fullScreen); });
  ref().onDispose([followed]() mutable { followed.cancel(); });
  return false;
}

void FullScreenNotifier::set(bool value) {
  if (value == state()) return;
  setState(value);
  unawaited(ref().read(fullScreenPlatformProvider)->setFullScreen(value));
}

const Provider<std::shared_ptr<FullScreenPlatform>> fullScreenPlatformProvider(
    "fullScreenPlatformProvider", [](Ref&) -> std::shared_ptr<FullScreenPlatform> {
      // Shared by every scope: two instances would compete for the one handler on the incoming
      // channel.
      static const auto instance = std::make_shared<SystemFullScreen>();
      return instance;
    });

const NotifierProvider<FullScreenNotifier> fullScreenProvider("fullScreenProvider");

}  // namespace zentik
