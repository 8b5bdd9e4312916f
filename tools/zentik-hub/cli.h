#pragma once
// Shared pieces of the zentik-hub commands: argument reading, exit codes,
// time stamps and a clean stop on Ctrl+C.

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/event_loop.h"

namespace zentik::hubtool {

enum ExitCode { exitOk = 0, exitFailure = 1, exitUsage = 2 };

// A bad command line; main prints it with the usage hint and exits with 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Walks the arguments of one command.
class Args {
 public:
  explicit Args(std::vector<std::string> args) : _args(std::move(args)) {}
  bool empty() const { return _i >= _args.size(); }
  const std::string& peek() const { return _args.at(_i); }
  std::string next() { return _args.at(_i++); }
  // The value after an option, e.g. "--rate 30".
  std::string value(const std::string& option);
  long number(const std::string& option, long min, long max);
  double real(const std::string& option, double min, double max);
  [[noreturn]] void unknown() const;

 private:
  std::vector<std::string> _args;
  std::size_t _i = 0;
};

// "12:04:05.123"
std::string clockText(WallTime time);
std::string hexText(const std::vector<std::uint8_t>& bytes);

// Makes Ctrl+C and SIGTERM quit the loop (from a thread of its own, so that
// nothing runs inside a signal handler). Call before any other thread starts.
void quitOnSignal(EventLoop& loop);

// Removes the symbolic link `link` only while it still leads to `target`: a
// second simulator may have pointed it at its own device since.
void unlinkIfStillLeadsTo(const std::string& link, const std::string& target);

int runList(Args args);
int runMonitor(Args args);
int runSimulate(Args args);
// The session journals, and one of them as CSV; both print to `out`.
int runSessions(Args args, std::FILE* out = stdout);
int runExport(Args args, std::FILE* out = stdout);

}  // namespace zentik::hubtool
