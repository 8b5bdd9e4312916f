#pragma once
// Full screen on or off. The module keeps the flag; only the host can change
// the window, so every change is sent to it on the window channel. The window
// manager can change the window too (a desktop shortcut, a tiling gesture),
// so the host says on the same channel what the window has become, and the
// flag follows without asking the host back.

#include <memory>

#include "platform/future.h"
#include "platform/messenger.h"
#include "platform/providers.h"
#include "platform/stream.h"

namespace zentik {

class FullScreenPlatform {
 public:
  virtual ~FullScreenPlatform() = default;
  // Asks the host to bring the window into full screen (true) or back to its
  // normal form (false); fails when the host does not carry the request.
  virtual Future<void> setFullScreen(bool fullScreen) = 0;
  // The forms the window takes, as the host tells them: true when it went
  // into full screen, false when it came out, whoever made it. None by
  // default.
  virtual Stream<bool> changes() const { return StreamController<bool>().stream(); }
};

// Both directions of the window channel:
//   to the host   "setFullScreen" (truth value): the request;
//   from the host "fullScreenChanged" (truth value): the window went into
//                 full screen or came out of it, at a request or by the
//                 window manager; answered with success, and anything else
//                 as not implemented.
// One instance per pair of messengers: it owns the channel's handler on
// `fromHost` while it lives.
class SystemFullScreen : public FullScreenPlatform {
 public:
  static constexpr const char* channelName = "zentik_scoreboard/window";

  explicit SystemFullScreen(BinaryMessenger& toHost = defaultMessenger(),
                            BinaryMessenger& fromHost = incomingMessenger());
  ~SystemFullScreen() override;
  SystemFullScreen(const SystemFullScreen&) = delete;
  SystemFullScreen& operator=(const SystemFullScreen&) = delete;

  Future<void> setFullScreen(bool fullScreen) override;
  Stream<bool> changes() const override { return _changes.stream(); }

 private:
  MethodChannel _channel;
  MethodChannel _fromHost;
  StreamController<bool> _changes;
};

// The flag, false at start and not kept across runs. It changes before the
// host is asked and stays changed whatever the host answers; a change the
// host reports replaces it without a request.
class FullScreenNotifier : public Notifier<bool> {
 public:
  bool build() override;
  // Does nothing for the value it already has; otherwise takes it and sends
  // one request without waiting for it.
  void set(bool value);
  void toggle() { set(!state()); }
};

extern const Provider<std::shared_ptr<FullScreenPlatform>> fullScreenPlatformProvider;
extern const NotifierProvider<FullScreenNotifier> fullScreenProvider;

}  // namespace zentik
