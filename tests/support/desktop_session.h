#pragma once
// A desktop of the test's own for the Qt side of a test program: a session
// bus, an X server (with a window manager if asked for) and the program's
// QApplication on that server, with no sound device needed. Made once per
// test program (a suite's set-up); everything it started ends with it, or
// with the test program however that ends. Header only: the support
// library itself has no Qt. Linux only.

#ifndef _WIN32

#include <QApplication>
#include <cstdlib>
#include <string>

#include "tests/support/private_session_bus.h"
#include "tests/support/x_server.h"

namespace zentik::testing {

class DesktopSession {
 public:
  explicit DesktopSession(bool windowManager = false) : _x("1280x800x24", windowManager) {
    if (!_bus.address().empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", _bus.address().c_str(), 1);
    if (_x.display().empty()) return;
    ::setenv("DISPLAY", _x.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  // The application goes before the server it is connected to.
  ~DesktopSession() { delete qApp; }
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // False when the server (or the window manager) could not be started.
  bool ready() const { return !_x.display().empty(); }

 private:
  PrivateSessionBus _bus;
  XServer _x;
};

}  // namespace zentik::testing

#endif  // _WIN32
