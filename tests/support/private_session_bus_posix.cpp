#include "tests/support/private_session_bus.h"

namespace zentik::testing {

// In the foreground, so that it stays this process's child and ends with it.
PrivateSessionBus::PrivateSessionBus()
    : _daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"}), _address(_daemon.readLine()) {}

}  // namespace zentik::testing
