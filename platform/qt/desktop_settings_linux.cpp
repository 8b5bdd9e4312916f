// The desktop's appearance from the settings portal. Every call is
// asynchronous, so a missing or slow portal never holds the main thread; the
// start waits for the first answer only as long as it chooses to.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QSet>
#include <QString>

#include "platform/qt/desktop_settings.h"

namespace zentik {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimations = QStringLiteral("enable-animations");

// Values arrive as variants, Read's answers as variants in a variant.
QVariant unwrapped(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

class PortalDesktopSettings : public QObject, public DesktopSettings {
  Q_OBJECT

 public:
  explicit PortalDesktopSettings(QDBusConnection bus) : _bus(std::move(bus)) {
    if (!_bus.isConnected()) {
      setAnswered();
      return;
    }
    // Subscribing is a match rule sent to the bus, not a call we wait for.
    // The slot's argument types are looked up by name: QDBusVariant's must be
    // known before the first connection.
    qRegisterMetaType<QDBusVariant>();
    _bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString,QString,QDBusVariant)));
    read(appearance, colorScheme, true);
    read(gnomeInterface, enableAnimations, true);
  }

  ~PortalDesktopSettings() override {
    if (_bus.isConnected()) {
      _bus.disconnect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(settingChanged(QString,QString,QDBusVariant)));
    }
  }

 private slots:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    _changedLive.insert(nameSpace + '\n' + key);
    apply(nameSpace, key, value.variant());
  }

 private:
  void read(const QString& nameSpace, const QString& key, bool readOne) {
    auto message = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                  readOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    message << nameSpace << key;
    ++_readsOut;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, nameSpace, key, readOne](QDBusPendingCallWatcher* call) {
              call->deleteLater();
              QDBusPendingReply<QDBusVariant> reply = *call;
              if (reply.isError()) {
                // A portal from before ReadOne; any other error leaves the default.
                if (readOne && reply.error().type() == QDBusError::UnknownMethod) read(nameSpace, key, false);
              } else if (!_changedLive.contains(nameSpace + '\n' + key)) {
                // A change heard meanwhile is newer news than this answer.
                apply(nameSpace, key, reply.argumentAt(0));
              }
              if (--_readsOut == 0) setAnswered();
            });
  }

  void apply(const QString& nameSpace, const QString& key, const QVariant& raw) {
    const QVariant value = unwrapped(raw);
    if (nameSpace == appearance && key == colorScheme) {
      if (value.typeId() != QMetaType::UInt && value.typeId() != QMetaType::Int) return;
      setPrefersDark(value.toUInt() == 1);
    } else if (nameSpace == gnomeInterface && key == enableAnimations) {
      if (value.typeId() != QMetaType::Bool) return;
      setReduceAnimations(!value.toBool());
    }
  }

  QDBusConnection _bus;
  // Keys that changed live: a later answer to the first read is older news.
  QSet<QString> _changedLive;
  // Reads not yet answered, counting the retry of an old portal.
  int _readsOut = 0;
};

}  // namespace

std::unique_ptr<DesktopSettings> portalDesktopSettings(const QDBusConnection& bus) {
  return std::make_unique<PortalDesktopSettings>(bus);
}

std::unique_ptr<DesktopSettings> systemDesktopSettings() {
  return portalDesktopSettings(QDBusConnection::sessionBus());
}

}  // namespace zentik

#include "desktop_settings_linux.moc"
