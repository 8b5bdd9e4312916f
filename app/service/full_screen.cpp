#include "app/service/full_screen.h"

namespace zentik {

namespace {

Future<void> request(MethodChannel channel, bool fullScreen) {
  co_await channel.invokeMethod("setFullScreen", fullScreen);
}

}  // namespace

Future<void> SystemFullScreen::setFullScreen(bool fullScreen) { return request(_channel, fullScreen); }

void FullScreenNotifier::set(bool value) {
  if (value == state()) return;
  setState(value);
  unawaited(ref().read(fullScreenPlatformProvider)->setFullScreen(value));
}

const Provider<std::shared_ptr<FullScreenPlatform>> fullScreenPlatformProvider(
    "fullScreenPlatformProvider", [](Ref&) -> std::shared_ptr<FullScreenPlatform> {
      static const auto instance = std::make_shared<SystemFullScreen>();
      return instance;
    });

const NotifierProvider<FullScreenNotifier> fullScreenProvider("fullScreenProvider");

}  // namespace zentik
