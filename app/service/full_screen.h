#pragma once
// Full screen on or off. The module keeps the flag; only the host can change
// the window, so every change is sent to it on the window channel.

#include <memory>

#include "platform/future.h"
#include "platform/messenger.h"
#include "platform/providers.h"

namespace zentik {

class FullScreenPlatform {
 public:
  virtual ~FullScreenPlatform() = default;
  // Asks the host to bring the window into full screen (true) or back to its
  // normal form (false); fails when the host does not carry the request.
  virtual Future<void> setFullScreen(bool fullScreen) = 0;
};

class SystemFullScreen : public FullScreenPlatform {
 public:
  static constexpr const char* channelName = "zentik_scoreboard/window";

  explicit SystemFullScreen(BinaryMessenger& messenger = defaultMessenger()) : _channel(channelName, messenger) {}

  Future<void> setFullScreen(bool fullScreen) override;

 private:
  MethodChannel _channel;
};

// The flag, false at start and not kept across runs. It changes before the
// host is asked and stays changed whatever the host answers.
class FullScreenNotifier : public Notifier<bool> {
 public:
  bool build() override { return false; }
  // Does nothing for the value it already has; otherwise takes it and sends
  // one request without waiting for it.
  void set(bool value);
  void toggle() { set(!state()); }
};

extern const Provider<std::shared_ptr<FullScreenPlatform>> fullScreenPlatformProvider;
extern const NotifierProvider<FullScreenNotifier> fullScreenProvider;

}  // namespace zentik
