#include "tests/support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zentik::testing {

namespace {

// How long a program may take to end after SIGTERM before it is killed.
constexpr int endLimitMs = 5000;

// Whether `pid` ended within `limitMs`; it is reaped either way once ended.
bool awaitEnd(pid_t pid, int limitMs) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    while (::poll(&ended, 1, limitMs) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
  }
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

void endWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before the line above: no signal would come.
  if (::getppid() != parent) ::_exit(1);
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
  if (command.empty()) return;
  // Everything the child needs is made before the fork: after it, in a
  // process with threads, only the plainest calls are safe.
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const auto replaced = std::find_if(environment.begin(), environment.end(), [&](const std::string& given) {
      return entry.substr(0, entry.find('=') + 1) == std::string_view(given).substr(0, given.find('=') + 1);
    });
    if (replaced == environment.end()) envp.push_back(*e);
  }
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return;
  const int silence = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid == 0) {
    endWithParent(parent);
    ::dup2(output[1], STDOUT_FILENO);
    if (silence >= 0) ::dup2(silence, STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output[1]);
  if (silence >= 0) ::close(silence);
  if (pid < 0) {
    ::close(output[0]);
    return;
  }
  _pid = pid;
  _output = output[0];
}

ChildProcess::~ChildProcess() {
  if (_output >= 0) ::close(_output);
  if (_pid <= 0) return;
  ::kill(_pid, SIGTERM);
  if (!awaitEnd(_pid, endLimitMs)) {
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
  }
}

std::string ChildProcess::readLine(int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (const auto end = _buffered.find('\n'); end != std::string::npos) {
      std::string line = _buffered.substr(0, end);
      _buffered.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (_output < 0 || left <= 0) return {};
    pollfd readable{_output, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[256];
    const ssize_t n = ::read(_output, chunk, sizeof chunk);
    if (n <= 0) return {};
    _buffered.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace zentik::testing
