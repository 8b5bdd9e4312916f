#include "tests/support/private_session_bus.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace zentik::testing {

PrivateSessionBus::PrivateSessionBus() {
  FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
  if (!out) return;
  char address[512] = {}, pid[32] = {};
  if (std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out)) {
    _address = std::string(address);
    _address.erase(_address.find_last_not_of("\n") + 1);
    _pid = std::atoi(pid);
  }
  ::pclose(out);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (_pid > 0) ::kill(_pid, SIGTERM);
}

}  // namespace zentik::testing
