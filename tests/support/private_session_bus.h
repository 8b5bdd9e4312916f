#pragma once
// A D-Bus session bus of the test's own, so that nothing of the user's
// desktop is touched and tests run where there is no desktop at all. The
// daemon ends with the test however it ends (child_process.h). Linux only.

#ifndef _WIN32

#include <string>

#include "tests/support/child_process.h"

namespace zentik::testing {

class PrivateSessionBus {
 public:
  // Starts dbus-daemon; address() is empty when that failed.
  PrivateSessionBus();

  const std::string& address() const { return _address; }
  pid_t pid() const { return _daemon.pid(); }

 private:
  ChildProcess _daemon;
  std::string _address;
};

}  // namespace zentik::testing

#endif  // _WIN32
