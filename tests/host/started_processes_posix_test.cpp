// What a test starts ends with the test, also when the test does not get to
// end it: here a stand-in for a test starts its programs the way the tests
// do and is then killed, as a crash or a time-out kills a test.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/x_server.h"

namespace zentik {
namespace {

struct Starter {
  const char* what;
  // Starts the programs and gives their process ids; nothing is ever ended.
  std::function<std::vector<pid_t>()> start;
};

const std::vector<Starter> starters = {
    {"an X server with its window manager",
     [] {
       auto* x = new testing::XServer("640x480x24", true);
       return std::vector<pid_t>{x->serverPid(), x->windowManagerPid()};
     }},
    {"a session bus", [] { return std::vector<pid_t>{(new testing::PrivateSessionBus())->pid()}; }},
    {"a program started through QProcess",
     [] {
       static int argc = 1;
       static char name[] = "holder";
       static char* argv[] = {name, nullptr};
       new QCoreApplication(argc, argv);
       auto* program = new QProcess();
       program->setChildProcessModifier([parent = ::getpid()] { testing::endWithParent(parent); });
       program->start("sleep", {"600"});
       program->waitForStarted(5000);
       return std::vector<pid_t>{static_cast<pid_t>(program->processId())};
     }},
};

// Runs `start` in a child process and gives what it started; the child then
// waits to be killed.
std::vector<pid_t> startInHolder(const Starter& starter, pid_t& holder) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  holder = ::fork();
  if (holder == 0) {
    ::close(pipe[0]);
    const std::vector<pid_t> started = starter.start();
    const int count = static_cast<int>(started.size());
    [[maybe_unused]] auto n = ::write(pipe[1], &count, sizeof count);
    n = ::write(pipe[1], started.data(), started.size() * sizeof(pid_t));
    for (;;) ::pause();
  }
  ::close(pipe[1]);
  std::vector<pid_t> started;
  int count = 0;
  pollfd readable{pipe[0], POLLIN, 0};
  if (::poll(&readable, 1, 20000) == 1 && ::read(pipe[0], &count, sizeof count) == sizeof count && count > 0) {
    started.resize(static_cast<std::size_t>(count));
    const auto size = static_cast<ssize_t>(started.size() * sizeof(pid_t));
    if (::read(pipe[0], started.data(), static_cast<std::size_t>(size)) != size) started.clear();
  }
  ::close(pipe[0]);
  return started;
}

TEST(StartedProcesses, EndWhenTheTestThatStartedThemIsKilled) {
  for (const auto& starter : starters) {
    SCOPED_TRACE(starter.what);
    pid_t holder = 0;
    const std::vector<pid_t> started = startInHolder(starter, holder);
    ASSERT_GT(holder, 0);
    // Held while they still run, so that what is watched below is them.
    std::vector<int> handles;
    for (pid_t pid : started) {
      EXPECT_GT(pid, 0);
      if (pid > 0) handles.push_back(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    }
    ASSERT_FALSE(handles.empty());

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    for (std::size_t i = 0; i < handles.size(); ++i) {
      ASSERT_GE(handles[i], 0);
      pollfd ended{handles[i], POLLIN, 0};
      EXPECT_EQ(::poll(&ended, 1, 5000), 1) << "process " << started[i] << " outlived the test that started it";
      // Whatever the outcome, nothing stays behind this test.
      ::syscall(SYS_pidfd_send_signal, handles[i], SIGKILL, nullptr, 0);
      ::close(handles[i]);
    }
  }
}

}  // namespace
}  // namespace zentik
