// zentik-hub simulate: a Hub on a pseudo-terminal.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

#include "tools/zentik-hub/cli.h"
#include "tools/zentik-hub/hub_simulator.h"
#include "platform/pseudo_terminal.h"

namespace zentik::hubtool {

namespace {

// Opened as binary so that the bytes arrive unchanged. An empty file gives an empty string, not an
// error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read script " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One typed line: a shot, 'g', 's', 'q' or 'h'. Returns false for 'q'.
bool handleLine(const std::string& line, HubSimulator& sim) {
  std::istringstream words(line);
  std::string first, second, extra;
  words >> first >> second >> extra;
  // A blank line does nothing and keeps the simulator running.
  if (first.empty()) return true;
  if (first == "q" || first == "quit") return false;
  if (first == "g" || first == "garbage") {
    sim.sendGarbage();
    std::printf("sent a garbage burst\n");
  } else if (first == "s" || first == "silent") {
    sim.setSilent(!sim.silent());
    std::printf(sim.silent() ? "silent\n" : "speaking again\n");
  } else if (first == "h" || first == "help") {
    std::printf("RING [QUARTER] shoots (e.g. '2 right', '0', '9'), g garbage, s silence, q unplug\n");
  } else {
    try {
      // The line is parsed as a script, and in full before the first shot: if any part of it is
      // wrong, none of it is fired. Steps other than shots are passed over.
      const auto steps = parseScript(line);
      for (const auto& step : steps) {
        if (const auto* shot = std::get_if<ScriptShot>(&step)) {
          const auto count = sim.shoot(shot->raw);
          std::printf("shot %u: %s\n", count, toString(TargetZone::fromRaw(shot->raw)).c_str());
        }
      }
    } catch (const std::invalid_argument& e) {
      // Cuts the first eight characters off the message, and substr throws if there are fewer, so
      // this depends on the wording of parseScript's errors.
      std::printf("%s (h for help)\n", std::string(e.what()).substr(8).c_str());
    }
  }
  std::fflush(stdout);
  return true;
}

}  // namespace

// Leaves the link alone if it now points elsewhere, for example because a second simulator was
// started with the same --link. If the name is missing or is no symbolic link, readlink fails and
// nothing is removed. readlink adds no terminating zero, hence the view of length n.
void unlinkIfStillLeadsTo(const std::string& link, const std::string& target) {
  char buf[4096];
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  if (n >= 0 && std::string_view(buf, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

// Sets up in an order that matters: options and script first, then terminal and link, then the
// simulator, and the keyboard thread last. The end of the run undoes this once the loop has quit.
int runSimulate(Args args) {
  HubSimulator::Options options;
  std::optional<std::string> script, link;
  std::optional<double> rate;
  std::optional<long> duration;
  bool garbage = false, silent = false;
  while (!args.empty()) {
    const std::string a = args.next();
    if (a == "--keepalive") {
      options.keepAlive = std::chrono::milliseconds(args.number(a, 0, 3600000));
    } else if (a == "--first-count") {
      // The upper limit is the largest value a 32-bit unsigned counter can hold, so the cast loses
      // nothing.
      options.firstCount = static_cast<std::uint32_t>(args.number(a, 1, 4294967295L));
    } else if (a == "--script") {
      script = args.value(a);
    } else if (a == "--interval") {
      options.shotInterval = std::chrono::milliseconds(args.number(a, 0, 3600000));
    } else if (a == "--rate") {
      rate = args.real(a, 0.1, 6000);
    } else if (a == "--garbage") {
      garbage = true;
    } else if (a == "--silent") {
      silent = true;
    } else if (a == "--duration") {
      duration = args.number(a, 1, 86400 * 365);
    } else if (a == "--link") {
      link = args.value(a);
    } else {
      throw UsageError("unknown option '" + a + "' for simulate");
    }
  }
  std::vector<ScriptStep> steps;
  if (script) {
    try {
      // Parsed before the terminal exists, so a faulty script ends the tool without leaving a link
      // behind.
      steps = parseScript(readFile(*script));
    } catch (const std::invalid_argument& e) {
      throw UsageError(*script + " " + e.what());
    }
  }

  EventLoop loop;
  Scheduler::Scope scope(loop);
  quitOnSignal(loop);

  PseudoTerminal pty;
  if (link) {
    ::unlink(link->c_str());
    // The terminal's number can differ from run to run; the link gives other programs a name that
    // stays the same.
    if (::symlink(pty.slavePath().c_str(), link->c_str()) != 0) {
      std::perror(("cannot link " + *link).c_str());
      return exitFailure;
    }
  }
  // Overrides any --keepalive, and must happen before the simulator is given the options.
  if (garbage) options.keepAlive = Duration{0};  // a foreign device never sends a good frame
  HubSimulator sim([&pty](const Bytes& b) { return pty.write(b); }, options);
  sim.setSilent(silent);
  // Printed once the link exists and flushed at once, so a script that waits for this line can
  // open either path.
  std::printf("%s\n", pty.slavePath().c_str());
  std::fflush(stdout);

  sim.start();
  Timer garbageTimer;
  if (garbage) garbageTimer = loop.periodic(std::chrono::seconds(1), [&sim] { sim.sendGarbage(); });
  if (!steps.empty()) sim.playScript(steps, [] {
      std::printf("script done\n");
      std::fflush(stdout);
    });
  if (rate) sim.startRandom(*rate);
  Timer stopTimer;
  // Just quits the loop, so a timed run goes through the same clean-up as a typed 'q'.
  if (duration) stopTimer = loop.oneShot(std::chrono::seconds(*duration), [&loop] { loop.quit(); });

  // The keyboard, on a thread of its own; the loop handles each line. End of
  // input is not a stop: the tool may run in the background.
  int stopPipe[2];
  // The keyboard thread waits in poll without a time limit; a byte in this pipe is what wakes it
  // at the end.
  if (::pipe(stopPipe) != 0) throw std::runtime_error("cannot make a pipe");
  // The thread never calls the simulator itself. It posts each line to the loop, so handleLine
  // runs there along with the timers and the simulator needs no lock.
  std::thread keyboard([&loop, &sim, stopFd = stopPipe[0]] {
    std::string pending;
    char buf[256];
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Looked at before the keyboard, so that waiting input cannot delay the stop.
      if (fds[1].revents) return;
      if (!(fds[0].revents & (POLLIN | POLLHUP))) return;
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) return;
      pending.append(buf, static_cast<std::size_t>(n));
      // One read may bring several lines or part of one: after "2 right\n0\n9" two lines are
      // posted and "9" waits for its newline.
      for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        // The line is copied into the task, because the thread has moved on by the time the loop
        // runs it.
        loop.post([line, &loop, &sim] {
          if (!handleLine(line, sim)) loop.quit();
        });
      }
    }
  });

  loop.run();
  (void)!::write(stopPipe[1], "x", 1);
  // Joined before the pipe is closed, as the thread still polls its read end, and because
  // destroying a thread that is still joinable would terminate the program.
  keyboard.join();
  ::close(stopPipe[0]);
  ::close(stopPipe[1]);
  garbageTimer.cancel();
  stopTimer.cancel();
  // The simulator stops before the terminal hangs up, so that it does not go on sending into a
  // closed one.
  sim.stop();
  pty.hangUp();
  if (link) unlinkIfStillLeadsTo(*link, pty.slavePath());
  std::printf("unplugged\n");
  std::fflush(stdout);
  return exitOk;
}

}  // namespace zentik::hubtool
