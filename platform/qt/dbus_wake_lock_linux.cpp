#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>

#include <optional>

#include "platform/wake_lock.h"

namespace zentik {
namespace {

// org.freedesktop.ScreenSaver: Inhibit returns a cookie that UnInhibit takes
// back. Calls are asynchronous so that a missing or slow service never holds
// the main thread.
class ScreenSaverWakeLock : public WakeLock {
 public:
  Future<void> toggle(bool enable) override {
    _wanted = enable;
    apply();
    return Future<void>::done();
  }

 private:
  void apply() {
    if (_busy) return;  // the reply handler applies the latest wish
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Plain messages, not a QDBusInterface: that one introspects the service
    // synchronously when it is made, which could hold the main thread.
    auto call = [](const char* method) {
      return QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                            "org.freedesktop.ScreenSaver", method);
    };
    if (_wanted && !_cookie) {
      _busy = true;
      auto inhibit = call("Inhibit");
      inhibit << QStringLiteral("Zentik Scoreboard") << QStringLiteral("A Hub is connected");
      auto* w = new QDBusPendingCallWatcher(bus.asyncCall(inhibit));
      QObject::connect(w, &QDBusPendingCallWatcher::finished, [this](QDBusPendingCallWatcher* call) {
        QDBusPendingReply<uint> reply = *call;
        if (!reply.isError()) _cookie = reply.value();
        call->deleteLater();
        _busy = false;
        if (!_wanted && _cookie) apply();
      });
    } else if (!_wanted && _cookie) {
      auto uninhibit = call("UnInhibit");
      uninhibit << *_cookie;
      bus.asyncCall(uninhibit);
      _cookie.reset();
    }
  }

  bool _wanted = false;
  bool _busy = false;
  std::optional<uint> _cookie;
};

}  // namespace

std::shared_ptr<WakeLock> systemWakeLock() {
  static auto lock = std::make_shared<ScreenSaverWakeLock>();
  return lock;
}

}  // namespace zentik
