#pragma once
// A D-Bus session bus of the test's own, so that nothing of the user's
// desktop is touched and tests run where there is no desktop at all.
// Linux only.

#ifndef _WIN32

#include <string>
#include <sys/types.h>

namespace zentik::testing {

class PrivateSessionBus {
 public:
  // Starts dbus-daemon; address() is empty when that failed.
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return _address; }

 private:
  std::string _address;
  pid_t _pid = 0;
};

}  // namespace zentik::testing

#endif  // _WIN32
