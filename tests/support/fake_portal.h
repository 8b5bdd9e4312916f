#pragma once
// A stand-in for the desktop's settings portal (org.freedesktop.portal.Settings)
// on a private session bus, for tests of what the program makes of the
// desktop's appearance. Header only: the support library itself has no Qt.
// Linux only.
//
//   testing::PortalBus bus;                  // a private bus and two connections
//   testing::FakePortal portal;
//   portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));
//   bus.serve(portal);
//   auto desktop = portalDesktopSettings(bus.app);

#ifndef _WIN32

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/private_session_bus.h"

namespace zentik::testing {

// The portal as a desktop offers it. An old portal knows only Read, which
// wraps the value in one more variant. A held portal keeps its answers until
// release(), as one that is slow to start.
class FakePortal : public QDBusVirtualObject {
 public:
  explicit FakePortal(bool hasReadOne = true) : _hasReadOne(hasReadOne) {}
  QMap<QString, QVariant> values;  // "namespace key"
  int reads = 0;
  bool held = false;

  // Answers every read held so far from `values` as they are now.
  void release() {
    held = false;
    auto waiting = std::move(_held);
    for (auto& [message, connection] : waiting) answer(message, connection);
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const bool readOne = message.member() == "ReadOne";
    if (!readOne && message.member() != "Read") return false;
    if (readOne && !_hasReadOne) {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, "No such method"));
      return true;
    }
    ++reads;
    if (held) {
      _held.emplace_back(message, connection);
    } else {
      answer(message, connection);
    }
    return true;
  }

 private:
  void answer(const QDBusMessage& message, const QDBusConnection& connection) {
    const auto args = message.arguments();
    const QString id = args.value(0).toString() + ' ' + args.value(1).toString();
    if (!values.contains(id)) {
      connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found"));
      return;
    }
    QVariant value = QVariant::fromValue(QDBusVariant(values.value(id)));
    if (message.member() == "Read") value = QVariant::fromValue(QDBusVariant(value));
    connection.send(message.createReply(value));
  }

  bool _hasReadOne;
  std::vector<std::pair<QDBusMessage, QDBusConnection>> _held;
};

// A private session bus with the desktop's connection, which serves the
// portal, and the program's, which asks it. Needs the QCoreApplication.
class PortalBus {
 public:
  static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
  static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

  PortalBus() {
    if (_bus.address().empty()) return;
    desktop = QDBusConnection::connectToBus(QString::fromStdString(_bus.address()), "desktop");
    app = QDBusConnection::connectToBus(QString::fromStdString(_bus.address()), "app");
  }
  ~PortalBus() {
    if (!desktop.isConnected()) return;
    desktop.unregisterService("org.freedesktop.portal.Desktop");
    desktop.unregisterObject(portalPath);
    QDBusConnection::disconnectFromBus("desktop");
    QDBusConnection::disconnectFromBus("app");
  }
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;

  // The bus's address, for a program that is to find it as its session bus.
  const std::string& address() const { return _bus.address(); }

  // Whether dbus-daemon started and both connections are up.
  bool available() const { return desktop.isConnected() && app.isConnected(); }

  bool serve(FakePortal& portal) {
    return desktop.registerVirtualObject(portalPath, &portal) &&
           desktop.registerService("org.freedesktop.portal.Desktop");
  }

  // The desktop tells of a change, as the portal does.
  void change(const QString& nameSpace, const QString& key, const QVariant& value) {
    auto signal = QDBusMessage::createSignal(portalPath, settingsInterface, "SettingChanged");
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    desktop.send(signal);
  }

  QDBusConnection desktop{QString()};
  QDBusConnection app{QString()};

 private:
  PrivateSessionBus _bus;
};

}  // namespace zentik::testing

#endif  // _WIN32
