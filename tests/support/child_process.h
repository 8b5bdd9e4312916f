#pragma once
// A program that a test starts (an X server, a window manager, a session
// bus) and that ends with the test: when the object goes it is asked to end
// (SIGTERM) and reaped, and if the test process dies first (a crash, an
// abort, a time-out's kill) the system kills it at once. Linux only.
//
// The death signal is tied to the thread that starts the program, so start
// programs from the test's main thread.

#ifndef _WIN32

#include <string>
#include <sys/types.h>
#include <vector>

namespace zentik::testing {

// In a child between fork and exec: the child is killed when `parent`
// ends, and ends at once if `parent` is already gone. For programs started
// some other way (QProcess::setChildProcessModifier).
void endWithParent(pid_t parent);

class ChildProcess {
 public:
  // Starts `command` (the program is looked up on PATH) with this process's
  // environment plus `environment` ("NAME=value"). Its standard output is
  // read with readLine; its standard error is dropped.
  explicit ChildProcess(const std::vector<std::string>& command, const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // 0 when the program could not be started.
  pid_t pid() const { return _pid; }

  // The next line the program writes, without its end; empty when the
  // program closes its output or writes no whole line within `limitMs`.
  std::string readLine(int limitMs = 5000);

 private:
  pid_t _pid = 0;
  int _output = -1;
  std::string _buffered;
};

}  // namespace zentik::testing

#endif  // _WIN32
