#pragma once
// An X server of the test's own (Xvfb), and if asked a window manager on it
// (openbox), both ending with the test however it ends (child_process.h).
// Linux only.

#ifndef _WIN32

#include <memory>
#include <string>
#include <sys/types.h>

#include "tests/support/child_process.h"

namespace zentik::testing {

class XServer {
 public:
  // `screen` as Xvfb takes it ("1280x800x24"). With `windowManager`, the
  // server is returned only once openbox manages its screen.
  explicit XServer(const std::string& screen, bool windowManager = false);

  // ":N"; empty when the server (or the window manager asked for) did not
  // start.
  const std::string& display() const { return _display; }

  pid_t serverPid() const { return _server ? _server->pid() : 0; }
  pid_t windowManagerPid() const { return _windowManager ? _windowManager->pid() : 0; }

 private:
  std::unique_ptr<ChildProcess> _server;
  std::unique_ptr<ChildProcess> _windowManager;
  std::string _display;
};

}  // namespace zentik::testing

#endif  // _WIN32
