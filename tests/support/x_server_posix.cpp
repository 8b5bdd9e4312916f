#include "tests/support/x_server.h"

namespace zentik::testing {

XServer::XServer(const std::string& screen, bool windowManager) {
  // The server says which display it took once it accepts clients. It must
  // not reset when its last client leaves: a client connecting during the
  // reset (the next test's window, on a busy machine) would be turned away.
  _server = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
  const std::string number = _server->readLine();
  if (number.empty()) return;
  const std::string display = ":" + number;
  if (windowManager) {
    // openbox runs its start-up command once it manages the screen; its own
    // notes come first on the same output.
    _windowManager = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--sm-disable", "--startup", "echo managing"},
        std::vector<std::string>{"DISPLAY=" + display});
    std::string line;
    do {
      line = _windowManager->readLine();
    } while (!line.empty() && line != "managing");
    if (line.empty()) return;
  }
  _display = display;
}

}  // namespace zentik::testing
