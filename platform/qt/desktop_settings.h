#pragma once
// The desktop's appearance settings, read from the settings portal
// (org.freedesktop.portal.Settings on the session bus) and followed live:
//
//   org.freedesktop.appearance  color-scheme       0 no preference, 1 dark, 2 light
//   org.gnome.desktop.interface enable-animations  false: reduce animations
//
// Every call is asynchronous, so a missing or slow portal never holds the
// main thread. Until the portal answers, and for good when there is none or a
// value is missing or of the wrong type, the defaults hold: light, animations
// on. ReadOne is asked first; a portal too old for it is asked with Read,
// whose answer is wrapped in one more variant.
//
// Main thread only. Listeners run only when a value really changes.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "platform/stream.h"

namespace zentik {

class DesktopSettings : public QObject {
  Q_OBJECT

 public:
  // Starts reading at once; changes are followed from then on.
  explicit DesktopSettings(QDBusConnection bus = QDBusConnection::sessionBus());
  ~DesktopSettings() override;

  bool prefersDark() const { return _prefersDark; }
  bool reduceAnimations() const { return _reduceAnimations; }

  // Calls `listener` with the new value after every change, until cancelled.
  Subscription onPrefersDarkChanged(std::function<void(bool)> listener);
  Subscription onReduceAnimationsChanged(std::function<void(bool)> listener);

 private slots:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void read(const QString& nameSpace, const QString& key, bool readOne);
  void apply(const QString& nameSpace, const QString& key, const QVariant& value);
  void setPrefersDark(bool dark);
  void setReduceAnimations(bool reduce);

  struct Listener {
    std::shared_ptr<Subscription::State> sub;
    std::function<void(bool)> onChange;
  };
  using Listeners = std::vector<std::shared_ptr<Listener>>;
  static Subscription add(Listeners& to, std::function<void(bool)> listener);
  static void notify(Listeners& listeners, bool value);

  QDBusConnection _bus;
  // Keys that changed live: a later answer to the first read is older news.
  QSet<QString> _changedLive;
  bool _prefersDark = false;
  bool _reduceAnimations = false;
  Listeners _darkListeners;
  Listeners _motionListeners;
};

}  // namespace zentik
