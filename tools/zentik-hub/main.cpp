// zentik-hub: lists serial ports, watches a Hub, plays one, or lists and
// exports the scoreboard's sessions.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tools/zentik-hub/cli.h"

namespace {

// Runs one command per process: main takes the first word as the command and hands the remaining
// words to that command's run function as an Args. What the function returns becomes the exit
// status. Failures arrive as exceptions and are turned into a message on stderr here, with status
// 2 for a UsageError and 1 for other standard exceptions. Option names and defaults in this text
// are written by hand, so a change in a command's own parsing needs the same change here.
const char* const usage =
    "usage: zentik-hub <command> [options]\n"
    "\n"
    "commands:\n"
    "  list                     every serial port with its USB identity, and whether it is a Hub\n"
    "  monitor [options]        find a Hub as the scoreboard does and print what arrives\n"
    "      --port PATH[=SERIAL] watch this port instead of searching by USB identity\n"
    "      --service            print the scoreboard's state instead of raw chunks\n"
    "      --settings FILE      settings file for --service (default: the scoreboard's own)\n"
    "  simulate [options]       play a Hub on a pseudo-terminal and print its device path;\n"
    "                           type shots as 'RING [QUARTER]' (e.g. '3 left', '0'), 'g' for a\n"
    "                           garbage burst, 's' to fall silent or speak again, 'q' to unplug\n"
    "      --keepalive MS       counter-0 frame every MS milliseconds (default 1000, 0: none)\n"
    "      --first-count N      counter of the first shot (default 1)\n"
    "      --script FILE        play shots from FILE ('RING [QUARTER]', 'wait MS', 'garbage')\n"
    "      --interval MS        pause after each scripted shot (default 1000)\n"
    "      --rate N             random shots, N per minute on average\n"
    "      --garbage            start with a garbage burst every second (not a Hub)\n"
    "      --silent             start silent\n"
    "      --duration S         unplug after S seconds\n"
    "      --link PATH          also make PATH a symbolic link to the device\n"
    "  sessions [--folder DIR]  the scoreboard's session journals: first and last shot, shots,\n"
    "                           lane and shooter\n"
    "                           (DIR: the journals' folder, default the scoreboard's own)\n"
    "  export FILE              print a session journal as CSV (header line, RFC 4180)\n"
    "  help                     this text\n"
    "\n"
    "exit status: 0 done, 1 failed, 2 bad command line\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace zentik::hubtool;
  // Leaves out argv[0], so "zentik-hub monitor --service" gives {"monitor", "--service"}.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    // A missing command is an error, so the text goes to stderr; the help command prints the same
    // text to stdout and succeeds.
    std::fputs(usage, stderr);
    return exitUsage;
  }
  const std::string command = args.front();
  // The command was copied above, so it outlives this erase, and the run functions see only their
  // own arguments.
  args.erase(args.begin());
  try {
    if (command == "list") return runList(Args(args));
    if (command == "monitor") return runMonitor(Args(args));
    if (command == "simulate") return runSimulate(Args(args));
    if (command == "sessions") return runSessions(Args(args));
    if (command == "export") return runExport(Args(args));
    if (command == "help" || command == "--help" || command == "-h") {
      std::fputs(usage, stdout);
      return exitOk;
    }
    // Thrown inside the try so that it gets the same hint and status as a bad option found by a
    // command.
    throw UsageError("unknown command '" + command + "'");
  } catch (const UsageError& e) {
    // UsageError is itself a std::exception, so its handler has to stay ahead of the general one,
    // or bad command lines would exit with 1.
    std::fprintf(stderr, "zentik-hub: %s\n(zentik-hub help shows the commands)\n", e.what());
    return exitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentik-hub: %s\n", e.what());
    return exitFailure;
  }
}
