/*
 * Turns command-line words into checked values, formats times and bytes as text, and stops an
 * event loop on a signal. The number readers take their text through value, which consumes the
 * next argument, so a successful read leaves the walk just past the value. Bad input leaves as a
 * UsageError.
 */
#include "tools/zentik-hub/cli.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "platform/runtime/local_time.h"

namespace zentik::hubtool {

std::string Args::value(const std::string& option) {
  if (empty()) throw UsageError(option + " needs a value");
  return next();
}

long Args::number(const std::string& option, long min, long max) {
  const std::string text = value(option);
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves end on the x and is
  // refused. Empty text needs its own test: it would pass as 0 with end on the terminator.
  if (text.empty() || *end != '\0' || v < min || v > max) {
    throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                     ", not '" + text + "'");
  }
  return v;
}

double Args::real(const std::string& option, double min, double max) {
  const std::string text = value(option);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Written as a negated "inside the range" because strtod also reads "nan", for which v < min and
  // v > max would both be false.
  if (text.empty() || *end != '\0' || !(v >= min && v <= max)) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", min, max);
    throw UsageError(option + " takes a number from " + range + ", not '" + text + "'");
  }
  return v;
}

void Args::unknown() const { throw UsageError("unknown argument '" + peek() + "'"); }

std::string clockText(WallTime time) {
  const LocalDateTime t = toLocal(time);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.microsecond / 1000);
  return buf;
}

std::string hexText(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

void quitOnSignal(EventLoop& loop) {
#ifndef _WIN32
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Threads started later inherit this mask, which keeps the signals pending for sigwait instead
  // of ending the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The detached thread keeps a reference to the loop, so the loop must still exist when a signal
  // comes.
  std::thread([set, &loop] {
    int sig = 0;
    sigwait(&set, &sig);
    loop.quit();
  }).detach();
#else
  (void)loop;
#endif
}

}  // namespace zentik::hubtool
