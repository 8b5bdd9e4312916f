#include "platform/qt/desktop_settings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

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

}  // namespace

DesktopSettings::DesktopSettings(QDBusConnection bus) : _bus(std::move(bus)) {
  if (!_bus.isConnected()) return;
  // Subscribing is a match rule sent to the bus, not a call we wait for.
  // The slot's argument types are looked up by name: QDBusVariant's must be
  // known before the first connection.
  qRegisterMetaType<QDBusVariant>();
  _bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
               SLOT(settingChanged(QString,QString,QDBusVariant)));
  read(appearance, colorScheme, true);
  read(gnomeInterface, enableAnimations, true);
}

DesktopSettings::~DesktopSettings() {
  if (_bus.isConnected()) {
    _bus.disconnect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString,QString,QDBusVariant)));
  }
}

Subscription DesktopSettings::add(Listeners& to, std::function<void(bool)> listener) {
  auto l = std::make_shared<Listener>(Listener{std::make_shared<Subscription::State>(), std::move(listener)});
  to.push_back(l);
  return Subscription(l->sub);
}

void DesktopSettings::notify(Listeners& listeners, bool value) {
  std::erase_if(listeners, [](const auto& l) { return !l->sub->active; });
  // A copy: a listener may add or cancel others.
  const auto copy = listeners;
  for (const auto& l : copy) {
    if (l->sub->active) l->onChange(value);
  }
}

Subscription DesktopSettings::onPrefersDarkChanged(std::function<void(bool)> listener) {
  return add(_darkListeners, std::move(listener));
}

Subscription DesktopSettings::onReduceAnimationsChanged(std::function<void(bool)> listener) {
  return add(_motionListeners, std::move(listener));
}

void DesktopSettings::read(const QString& nameSpace, const QString& key, bool readOne) {
  auto message = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                readOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
  message << nameSpace << key;
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, nameSpace, key, readOne](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            QDBusPendingReply<QDBusVariant> reply = *call;
            if (reply.isError()) {
              // A portal from before ReadOne; any other error leaves the default.
              if (readOne && reply.error().type() == QDBusError::UnknownMethod) read(nameSpace, key, false);
              return;
            }
            if (_changedLive.contains(nameSpace + '\n' + key)) return;
            apply(nameSpace, key, reply.argumentAt(0));
          });
}

void DesktopSettings::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  _changedLive.insert(nameSpace + '\n' + key);
  apply(nameSpace, key, value.variant());
}

void DesktopSettings::apply(const QString& nameSpace, const QString& key, const QVariant& raw) {
  const QVariant value = unwrapped(raw);
  if (nameSpace == appearance && key == colorScheme) {
    if (value.typeId() != QMetaType::UInt && value.typeId() != QMetaType::Int) return;
    setPrefersDark(value.toUInt() == 1);
  } else if (nameSpace == gnomeInterface && key == enableAnimations) {
    if (value.typeId() != QMetaType::Bool) return;
    setReduceAnimations(!value.toBool());
  }
}

void DesktopSettings::setPrefersDark(bool dark) {
  if (dark == _prefersDark) return;
  _prefersDark = dark;
  notify(_darkListeners, dark);
}

void DesktopSettings::setReduceAnimations(bool reduce) {
  if (reduce == _reduceAnimations) return;
  _reduceAnimations = reduce;
  notify(_motionListeners, reduce);
}

}  // namespace zentik
