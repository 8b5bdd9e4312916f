// Speed as a user feels it, measured from outside the program, side by side
// with the floor of our own stack (floor_window: a bare Qt window that reads
// the port with a socket notifier and paints a count).
//
//   screen_latency_bench shot [rounds=6] [program]
//       Both programs run at once, each on a pseudo-terminal Hub of its own,
//       their windows side by side. Each round shoots every zone code, 0 to
//       24 (the centre, the four quarters of rings 1 to 3, the whole rings 4
//       to 15), in an order of its own; each of the scoreboard's shots is
//       paired with one of the floor's, in turns (ABBAAB...), each once both
//       windows are still. A shot's time runs from the moment the frame's
//       last byte has been written to the port until the X server's copy of
//       the window holds different pixels: the server reports each change of
//       the window (DAMAGE), and the window's pixels are then read back and
//       compared with those before the shot. One row per ring, beside the
//       floor's shots paired with that ring's.
//   screen_latency_bench first [runs=10] [program]
//       The first shot after a connection. Each run starts both programs
//       afresh; the scoreboard's Hub is not there yet. Once the windows are
//       still the Hub appears (its port's link is made) and, once the
//       scoreboard has opened the port and the windows are still again, it
//       sends its first frame; then the Hub is unplugged, appears again
//       and sends one more. The floor's figure is its own first shot after
//       its start, and its shots at rest.
//   screen_latency_bench start [runs=20] [program]
//       Each run starts one program afresh, the two in turns: from just
//       before the process is created until its window is mapped, and until
//       the window's first content (not one flat colour, not what lay under
//       it, judged on rows across the window) is in the X server.
//   screen_latency_bench lanes [N=8] [seconds=30] [program]
//       The range's grid beside one lane. One program runs one lane on its
//       Hub (the one lane, at the left); another runs N lanes, each on a Hub
//       of its own, with a settings file of N lanes so that the grid shows
//       from the start (at the right). Every Hub sends a keep-alive frame
//       once a second, as a real one does. In three rounds: nine shots on
//       the one lane, each once the windows are still (its shot to pixels
//       as `shot` measures it: the floor of this mode); then for a third of
//       `seconds` each of the N Hubs shoots once a second, lane k a k-th of
//       the second after lane 1, so that the lanes' shots interleave, each
//       timed from its frame's last byte until the X server reports damage
//       over the tile of the lane that shot and its pixels differ from those
//       before. The tiles' rectangles come from the grid's own layout
//       (laneTileRects over the window's area below the top bar, less the
//       grid's inset), and are checked before: a shot on each lane alone,
//       the others at rest, must draw inside its tile only (what it draws
//       elsewhere is printed). Last the resident memory (VmRSS) of the one
//       lane and of the N lanes, and of a program of 2 lanes started then
//       in the one lane's place: the growth per lane beyond the first.
//       Goals: a tile's shot to pixels within 2 x the one lane's, at most
//       6 MB more per extra lane.
//
// `program` is the scoreboard to measure (a copy of an earlier build, with
// its data folder beside it), by default the one built beside this bench.
//
// Prints medians and 90th percentiles of both and their ratios (also the
// median of the ratios of runs taken next to each other), and the
// machine's load before and after (a busy machine stretches both; the
// ratio is what to compare). Run it under Xvfb with room for two windows:
//
//   xvfb-run -a -s "-screen 0 2560x1024x24" build/default/bin/screen_latency_bench shot
//
// Every process it starts ends with it, also when it fails.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "app/ui/scoreboard_screen.h"
#include "app/ui/widgets/lane_grid.h"
#include "app/ui/widgets/top_bar.h"
#include "core/protocol/target_zone.h"
#include "platform/system/pseudo_terminal.h"

using namespace zentik;
using Clock = std::chrono::steady_clock;

namespace {

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

// --- child processes ----------------------------------------------------------

// The priority the bench was started with, which the programs it measures
// get back (the bench itself waits at a higher one when it may: see main).
int startNice = 0;

// A program started for the measurement; it ends with this object: asked
// politely (SIGTERM, which closes the scoreboard's window as a user would),
// then killed if it lingers. It also dies with the bench (PDEATHSIG).
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& arguments,
        const std::map<std::string, std::string>& environment) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    _pid = ::fork();
    if (_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::setpriority(PRIO_PROCESS, 0, startNice);
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      // Qt's warnings would garble the table.
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDERR_FILENO);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Child() { end(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return _pid; }

  void end() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(_pid, nullptr, WNOHANG) == _pid) {
        _pid = -1;
        return;
      }
      ::usleep(10'000);
    }
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
    _pid = -1;
  }

 private:
  pid_t _pid = -1;
};

// --- the X server's side ------------------------------------------------------

struct Image {
  std::vector<std::uint8_t> pixels;
  bool operator==(const Image&) const = default;
  // One colour everywhere (the padding byte of each pixel aside).
  bool flat() const {
    for (std::size_t i = 4; i + 3 < pixels.size(); i += 4) {
      if (std::memcmp(&pixels[i], &pixels[0], 3) != 0) return false;
    }
    return true;
  }
};

class Display {
 public:
  Display() {
    _c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(_c)) throw std::runtime_error("no X server (run under xvfb-run)");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_c)).data;
    _root = screen->root;
    _rootWidth = screen->width_in_pixels;
    _rootHeight = screen->height_in_pixels;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(_c, &xcb_damage_id);
    if (!damage || !damage->present) throw std::runtime_error("the X server has no DAMAGE extension");
    _damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(_c, xcb_damage_query_version(_c, 1, 1), nullptr));
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(_c, _root, XCB_CW_EVENT_MASK, &mask);
    auto* atom = xcb_intern_atom_reply(_c, xcb_intern_atom(_c, 0, 11, "_NET_WM_PID"), nullptr);
    _pidAtom = atom ? atom->atom : XCB_NONE;
    free(atom);
    xcb_flush(_c);
  }
  ~Display() { xcb_disconnect(_c); }

  struct Event {
    enum Kind { created, mapped, damaged, other } kind = other;
    xcb_window_t window = XCB_NONE;
    Clock::time_point at;
    // What changed, in the window's coordinates: with watch(.., true) each
    // rectangle drawn, otherwise the whole window.
    xcb_rectangle_t area{};
  };

  // The next event, or none when `until` passes first.
  std::optional<Event> next(Clock::time_point until) {
    for (;;) {
      xcb_generic_event_t* e = xcb_poll_for_event(_c);
      if (!e) {
        if (xcb_connection_has_error(_c)) throw std::runtime_error("lost the X server");
        const double left = msBetween(Clock::now(), until);
        if (left <= 0) return std::nullopt;
        pollfd p{xcb_get_file_descriptor(_c), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left) + 1);
        continue;
      }
      Event out;
      out.at = Clock::now();
      const int type = e->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
        if (c->parent == _root && !c->override_redirect) out = {Event::created, c->window, out.at};
      } else if (type == XCB_MAP_NOTIFY) {
        auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (m->event == _root && !m->override_redirect) out = {Event::mapped, m->window, out.at};
      } else if (type == _damageEvent) {
        auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
        // Re-armed at once: the next change of the window reports again
        // (rectangles are reported each, with nothing to re-arm).
        if ((d->level & 0x7f) != XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES) {
          xcb_damage_subtract(_c, d->damage, XCB_NONE, XCB_NONE);
          xcb_flush(_c);
        }
        out = {Event::damaged, d->drawable, out.at, d->area};
      }
      free(e);
      return out;
    }
  }

  // Reports every change of `window`'s pixels from now on; with
  // `rectangles`, every rectangle drawn, where it is.
  void watch(xcb_window_t window, bool rectangles = false) {
    const xcb_damage_damage_t d = xcb_generate_id(_c);
    xcb_damage_create(_c, d, window,
                      rectangles ? XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES : XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(_c);
  }

  std::optional<pid_t> pidOf(xcb_window_t window) {
    auto* r = xcb_get_property_reply(_c, xcb_get_property(_c, 0, window, _pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<pid_t> pid;
    if (r && xcb_get_property_value_length(r) == 4) pid = *static_cast<uint32_t*>(xcb_get_property_value(r));
    free(r);
    return pid;
  }

  Image image(xcb_drawable_t drawable, int x, int y, int width, int height) {
    auto* r = xcb_get_image_reply(
        _c, xcb_get_image(_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u), nullptr);
    Image out;
    if (r) {
      const auto* data = xcb_get_image_data(r);
      out.pixels.assign(data, data + xcb_get_image_data_length(r));
    }
    free(r);
    return out;
  }
  Image image(xcb_window_t window, const QRect& r) { return image(window, r.x(), r.y(), r.width(), r.height()); }
  QSize size(xcb_window_t window) {
    auto* g = xcb_get_geometry_reply(_c, xcb_get_geometry(_c, window), nullptr);
    if (!g) return {};
    const QSize out(g->width, g->height);
    free(g);
    return out;
  }
  Image image(xcb_window_t window) {
    auto* g = xcb_get_geometry_reply(_c, xcb_get_geometry(_c, window), nullptr);
    if (!g) return {};
    const int width = g->width, height = g->height;
    free(g);
    return image(window, 0, 0, width, height);
  }
  // Eight rows across a window-sized area at (x, y) of `drawable`: enough to
  // tell content from a flat colour, and read in well under a millisecond,
  // so that reading them does not hold up the next event.
  Image rows(xcb_drawable_t drawable, int x = 0, int y = 0) {
    constexpr int count = 8;
    xcb_get_image_cookie_t cookies[count];
    for (int i = 0; i < count; ++i) {
      const int row = y + windowHeight * (2 * i + 1) / (2 * count);
      cookies[i] = xcb_get_image(_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, row, windowWidth, 1, ~0u);
    }
    Image out;
    for (auto cookie : cookies) {
      auto* r = xcb_get_image_reply(_c, cookie, nullptr);
      if (r) {
        const auto* data = xcb_get_image_data(r);
        out.pixels.insert(out.pixels.end(), data, data + xcb_get_image_data_length(r));
      }
      free(r);
    }
    return out;
  }

  static constexpr int windowWidth = 1200, windowHeight = 760;
  xcb_window_t root() const { return _root; }
  // Whether windows reaching `right` fit: an obscured or off-screen
  // window's pixels cannot be read back.
  bool roomFor(int right) const {
    if (_rootWidth >= right && _rootHeight >= 10 + windowHeight) return true;
    std::fprintf(stderr, "the screen is too small for the windows: run under xvfb-run -s \"-screen 0 2560x1024x24\"\n");
    return false;
  }

 private:
  xcb_connection_t* _c;
  xcb_window_t _root;
  int _rootWidth, _rootHeight;
  xcb_atom_t _pidAtom;
  int _damageEvent;
};

// --- figures ------------------------------------------------------------------

struct Figures {
  std::vector<double> values;
  double at(double q) const {
    auto v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  }
  double median() const { return at(0.5); }
  double p90() const { return at(0.9); }
};

void report(const char* what, const Figures& ours, const Figures& floor) {
  std::printf("%s\n", what);
  std::printf("  %-12s %4s %9s %9s %9s %9s\n", "", "n", "median", "p90", "min", "max");
  for (const auto& [name, f] : {std::pair{"scoreboard", &ours}, std::pair{"floor", &floor}}) {
    std::printf("  %-12s %4zu %6.2f ms %6.2f ms %6.2f ms %6.2f ms\n", name, f->values.size(), f->median(), f->p90(),
                f->at(0), f->at(1));
  }
  std::printf("  ratio to the floor: median %.2f, p90 %.2f\n", ours.median() / floor.median(), ours.p90() / floor.p90());
  // Each of ours against the floor's taken next to it in time: a load that
  // comes and goes during the run moves both of a pair alike.
  Figures pairs;
  for (std::size_t i = 0; i < std::min(ours.values.size(), floor.values.size()); ++i) {
    if (floor.values[i] > 0) pairs.values.push_back(ours.values[i] / floor.values[i]);
  }
  std::printf("  median of the ratios of neighbouring runs: %.2f\n", pairs.median());
}

// One row of a table of cases, each beside the floor's figures from the
// same run: medians, their ratio, the 90th percentiles and theirs.
void tableHeader(const char* what) {
  std::printf("%-30s %3s %9s %9s %6s   %9s %9s %6s\n", what, "n", "floor", "program", "ratio", "floor p90",
              "prog. p90", "ratio");
}
void tableRow(const std::string& name, const Figures& ours, const Figures& floor) {
  std::printf("%-30s %3zu %6.2f ms %6.2f ms %6.2f   %6.2f ms %6.2f ms %6.2f\n", name.c_str(), ours.values.size(),
              floor.median(), ours.median(), ours.median() / floor.median(), floor.p90(), ours.p90(),
              ours.p90() / floor.p90());
}

// --- the programs -------------------------------------------------------------

std::string binDir() { return ZENTIK_BIN_DIR; }

struct Program {
  const char* name = "";
  std::unique_ptr<Child> child;
  xcb_window_t window = XCB_NONE;
  bool rectangles = false;  // watched rectangle by rectangle (Display::watch)
  std::unique_ptr<PseudoTerminal> hub;
  std::uint32_t count = 0;
  Clock::time_point lastShot{};
};

// Waits until each program's window is mapped; watches their changes.
bool waitForWindows(Display& display, std::vector<Program*> programs) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  auto missing = [&] {
    return std::any_of(programs.begin(), programs.end(), [](Program* p) { return p->window == XCB_NONE; });
  };
  while (missing()) {
    auto e = display.next(until);
    if (!e) return false;
    if (e->kind != Display::Event::mapped) continue;
    const auto pid = display.pidOf(e->window);
    for (Program* p : programs) {
      if (pid && *pid == p->child->pid()) {
        p->window = e->window;
        display.watch(e->window, p->rectangles);
      }
    }
  }
  return true;
}

// Lets the windows come to rest: no change to either for `still`.
void waitStill(Display& display, std::chrono::milliseconds still) {
  auto until = Clock::now() + still;
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < limit) {
    auto e = display.next(until);
    if (!e) return;
    if (e->kind == Display::Event::damaged) until = Clock::now() + still;
  }
}

// One shot at zone code `raw` (for the floor, any: it shows a count): the
// time from its last byte written to the window's pixels changing, or none
// if they did not change within two seconds.
std::optional<double> shoot(Display& display, Program& p, int raw = 13) {
  const Image before = display.image(p.window);
  ++p.count;
  if (!p.hub->write(encodeHubFrame(p.count, raw))) return std::nullopt;
  const auto written = Clock::now();
  p.lastShot = written;
  const auto until = written + std::chrono::seconds(2);
  while (auto e = display.next(until)) {
    if (e->kind != Display::Event::damaged || e->window != p.window) continue;
    if (display.image(p.window) != before) return msBetween(written, e->at);
  }
  return std::nullopt;
}

// The scoreboard opens at (10, 10), 1200 wide; the floor goes to its right.
constexpr int floorX = 1300;

std::map<std::string, std::string> childEnvironment(const std::string& configDir) {
  return {{"XDG_CONFIG_HOME", configDir}, {"SDL_AUDIODRIVER", "dummy"}};
}

// Starts the scoreboard on the Hub at `hubPort` and the floor on its own, and
// waits for both windows.
bool startBoth(Display& display, Program& ours, Program& floor, const std::string& scoreboardProgram,
               const std::string& hubPort, const std::string& configDir) {
  ours.name = "scoreboard";
  floor.name = "floor";
  floor.hub = std::make_unique<PseudoTerminal>();
  ours.child = std::make_unique<Child>(scoreboardProgram, std::vector<std::string>{"--hub-port", hubPort + "=BENCH001"},
                                       childEnvironment(configDir));
  floor.child = std::make_unique<Child>(
      binDir() + "/floor_window", std::vector<std::string>{"--port", floor.hub->slavePath(), "--at", std::to_string(floorX) + ",10"},
      childEnvironment(configDir));
  if (waitForWindows(display, {&ours, &floor})) return true;
  std::fprintf(stderr, "the windows did not appear\n");
  return false;
}

// Waits until `p` is at rest after its last shot (the scoreboard's new-shot
// animation lasts a second) and both windows are still.
void waitForRest(Display& display, const Program& p) {
  while (msBetween(p.lastShot, Clock::now()) < 1100) waitStill(display, std::chrono::milliseconds(100));
  waitStill(display, std::chrono::milliseconds(250));
}

std::string ringName(int ring) {
  if (ring == 0) return "ring 0 (centre)";
  if (ring <= 3) return "ring " + std::to_string(ring) + " (its 4 quarters)";
  return "ring " + std::to_string(ring);
}

int shotMode(int rounds, const std::string& scoreboardProgram, const std::string& configDir) {
  Display display;
  if (!display.roomFor(floorX + Display::windowWidth)) return 1;
  Program ours, floor;
  ours.hub = std::make_unique<PseudoTerminal>();
  if (!startBoth(display, ours, floor, scoreboardProgram, ours.hub->slavePath(), configDir)) return 1;
  // Until each answers: the scoreboard has found its Hub and the pad is live.
  for (Program* p : {&ours, &floor}) {
    int answered = 0;
    for (int tries = 0; answered < 3; ++tries) {
      if (tries > 30) {
        std::fprintf(stderr, "%s does not show its shots\n", p->name);
        return 1;
      }
      waitStill(display, std::chrono::milliseconds(300));
      if (shoot(display, *p)) ++answered;
    }
  }
  const std::string loadBefore = loadAverage();
  std::map<int, Figures> oursByRing, floorByRing;
  Figures oursAll, floorAll;
  std::vector<int> codes(25);
  for (int raw = 0; raw < 25; ++raw) codes[static_cast<std::size_t>(raw)] = raw;
  // Each round in an order of its own, so that no zone always follows the
  // same one; the same orders in every run.
  std::mt19937 random(25);
  int turn = 0;
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(codes.begin(), codes.end(), random);
    for (int raw : codes) {
      Program* order[2] = {&ours, &floor};
      if (turn++ % 2) std::swap(order[0], order[1]);
      for (Program* p : order) {
        waitForRest(display, *p);
        const auto ms = shoot(display, *p, raw);
        if (!ms) {
          std::fprintf(stderr, "%s did not show shot %u (zone code %d)\n", p->name, p->count, raw);
          return 1;
        }
        const int ring = TargetZone::fromRaw(raw).ring;
        (p == &ours ? oursByRing : floorByRing)[ring].values.push_back(*ms);
        (p == &ours ? oursAll : floorAll).values.push_back(*ms);
      }
    }
  }
  std::printf("load average before: %s; after: %s\n", loadBefore.c_str(), loadAverage().c_str());
  std::printf("shot to pixels in the X server (frame's last byte written -> window's pixels changed),\n"
              "each ring beside the floor's shots paired with its own\n");
  tableHeader("");
  for (const auto& [ring, figures] : oursByRing) tableRow(ringName(ring), figures, floorByRing[ring]);
  tableRow("every zone", oursAll, floorAll);
  return 0;
}

// Whether the program has the device side of `hub` open: once the device
// side has been opened and closed, the controlling side reads as hung up
// while nobody has it open.
bool portOpened(const PseudoTerminal& hub) {
  pollfd p{hub.masterFd(), POLLIN, 0};
  return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

// The Hub appears at `link`: waits until the scoreboard has opened its port
// and the windows are still.
bool hubAppears(Display& display, Program& ours, const std::filesystem::path& link) {
  ours.hub = std::make_unique<PseudoTerminal>();
  // A device side never opened does not read as hung up.
  ::close(::open(ours.hub->slavePath().c_str(), O_RDWR | O_NOCTTY));
  if (portOpened(*ours.hub)) throw std::runtime_error("cannot tell when the port is opened");
  std::filesystem::create_symlink(ours.hub->slavePath(), link);
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (!portOpened(*ours.hub)) {
    if (Clock::now() > limit) return false;
    display.next(Clock::now() + std::chrono::milliseconds(5));
  }
  waitStill(display, std::chrono::milliseconds(300));
  return true;
}

int firstMode(int runs, const std::string& scoreboardProgram, const std::string& configDir) {
  Display display;
  if (!display.roomFor(floorX + Display::windowWidth)) return 1;
  const std::filesystem::path link = configDir + "/hub";
  const std::string loadBefore = loadAverage();
  Figures first, again, floorFirst, floorWarm;
  for (int run = 0; run < runs; ++run) {
    std::filesystem::remove(link);
    Program ours, floor;
    if (!startBoth(display, ours, floor, scoreboardProgram, link.string(), configDir)) return 1;
    waitStill(display, std::chrono::milliseconds(500));
    auto measured = [&](Figures& into, Program& p, int raw) {
      const auto ms = shoot(display, p, raw);
      if (!ms) std::fprintf(stderr, "run %d: %s did not show its shot\n", run, p.name);
      if (ms) into.values.push_back(*ms);
      return ms.has_value();
    };
    // Zones from all over the target, another in each run.
    const int raw = (run * 7) % 25, rawAgain = (run * 7 + 12) % 25;
    if (!measured(floorFirst, floor, raw)) return 1;
    if (!hubAppears(display, ours, link)) {
      std::fprintf(stderr, "run %d: the scoreboard did not open its Hub's port\n", run);
      return 1;
    }
    if (!measured(first, ours, raw)) return 1;
    waitForRest(display, floor);
    if (!measured(floorWarm, floor, raw)) return 1;
    // Unplugged, and back.
    ours.hub->hangUp();
    std::filesystem::remove(link);
    waitForRest(display, ours);
    waitStill(display, std::chrono::milliseconds(500));
    if (!hubAppears(display, ours, link)) {
      std::fprintf(stderr, "run %d: the scoreboard did not open its Hub's port again\n", run);
      return 1;
    }
    if (!measured(again, ours, rawAgain)) return 1;
    waitForRest(display, ours);
    if (!measured(floorWarm, floor, raw)) return 1;
    ours.child->end();
    floor.child->end();
    waitStill(display, std::chrono::milliseconds(200));
  }
  std::filesystem::remove(link);
  std::printf("load average before: %s; after: %s\n", loadBefore.c_str(), loadAverage().c_str());
  std::printf("the first shot after a connection to pixels in the X server, beside the floor's first shot\n"
              "after its start (the lines marked \"at rest\": beside its shots at rest)\n");
  tableHeader("");
  tableRow("first shot after the start", first, floorFirst);
  tableRow("  at rest", first, floorWarm);
  tableRow("first shot after a reconnection", again, floorFirst);
  tableRow("  at rest", again, floorWarm);
  return 0;
}

// One start: {ms to mapped, ms to first content}, or none.
std::optional<std::pair<double, double>> startOnce(Display& display, const std::string& program,
                                                   const std::string& configDir, const Image& under) {
  const auto started = Clock::now();
  Child child(program, {}, childEnvironment(configDir));
  const auto until = started + std::chrono::seconds(20);
  xcb_window_t window = XCB_NONE;
  std::optional<double> mapped;
  auto hasContent = [&] {
    const Image now = display.rows(window);
    return !now.flat() && now != under;
  };
  while (auto e = display.next(until)) {
    if (e->kind == Display::Event::created) {
      // Watched from its creation, so that no change can slip by.
      display.watch(e->window);
    } else if (e->kind == Display::Event::mapped && display.pidOf(e->window) == child.pid()) {
      window = e->window;
      mapped = msBetween(started, e->at);
      if (hasContent()) return std::pair{*mapped, msBetween(started, Clock::now())};
    } else if (e->kind == Display::Event::damaged && e->window == window && window != XCB_NONE) {
      if (hasContent()) return std::pair{*mapped, msBetween(started, e->at)};
    }
  }
  return std::nullopt;
}

int startMode(int runs, const std::string& scoreboardProgram, const std::string& configDir) {
  Display display;
  if (!display.roomFor(10 + Display::windowWidth)) return 1;
  // What the windows will cover, at the place both open (nothing else is shown).
  const Image under = display.rows(display.root(), 10, 10);
  const std::string loadBefore = loadAverage();
  Figures oursMapped, oursContent, floorMapped, floorContent;
  for (int i = 0; i < 2 * runs; ++i) {
    const bool isOurs = (i % 4 == 0 || i % 4 == 3);  // ABBA ...
    const auto times = startOnce(display, isOurs ? scoreboardProgram : binDir() + "/floor_window", configDir, under);
    if (!times) {
      std::fprintf(stderr, "run %d: the window did not show\n", i);
      return 1;
    }
    (isOurs ? oursMapped : floorMapped).values.push_back(times->first);
    (isOurs ? oursContent : floorContent).values.push_back(times->second);
    waitStill(display, std::chrono::milliseconds(300));
  }
  std::printf("load average before: %s; after: %s\n", loadBefore.c_str(), loadAverage().c_str());
  report("start to the window mapped (process created -> MapNotify)", oursMapped, floorMapped);
  report("start to the first content in the X server (process created -> first content)", oursContent, floorContent);
  return 0;
}


// --- the range: one lane beside a grid of many --------------------------------

// One lane of the grid: its Hub, and its tile's place in the window.
struct RangeLane {
  std::unique_ptr<PseudoTerminal> hub;
  QRect tile;
  std::uint32_t count = 0;
  Clock::time_point due{}, lastDamage{};
  // The shot written and not yet seen, and the tile's pixels before it.
  std::optional<Clock::time_point> written;
  Image before;
};

// What a Hub sends between shots: a counter-0 frame once a second, each
// Hub at its own moment of the second. Without it a lane's pad reads as
// gone after a few quiet seconds, and its next shot would bring that news
// too. From a thread of its own, so that every wait of the bench goes on as
// it is; a frame is one write of 8 bytes, never cut by a shot's.
class KeepAlive {
 public:
  explicit KeepAlive(std::vector<PseudoTerminal*> hubs)
      : _thread([this, hubs = std::move(hubs)](std::stop_token stop) {
          const auto start = Clock::now();
          const auto count = static_cast<long>(hubs.size());
          std::mutex mutex;
          std::unique_lock lock(mutex);
          std::condition_variable_any never;
          for (long beat = 0; !stop.stop_requested(); ++beat) {
            for (long k = 0; k < count; ++k) {
              const auto at = start + std::chrono::seconds(beat) + std::chrono::milliseconds((1000 * k + 500) / count);
              if (never.wait_until(lock, stop, at, [] { return false; }) || stop.stop_requested()) return;
              hubs[static_cast<std::size_t>(k)]->write(encodeHubFrame(0, 0));
            }
          }
        }) {}

 private:
  std::jthread _thread;
};

std::string hubSerial(int lane) { return "RANGE" + std::to_string(100 + lane).substr(1); }

// A settings file of `count` lanes, lane k on Hub RANGEk, so that the grid
// shows from the start.
void prepareLanes(const std::string& configDir, int count) {
  std::filesystem::create_directories(configDir + "/zentik-scoreboard");
  std::string lanes = "[";
  for (int k = 1; k <= count; ++k) {
    const std::string n = std::to_string(k);
    lanes += (k > 1 ? "," : "") + std::string(R"({\"lane\":)") + n + R"(,\"name\":\"Lane )" + n +
             R"(\",\"shooter\":\"\",\"hub\":\")" + hubSerial(k) + R"(\",\"sound\":false})";
  }
  lanes += "]";
  std::ofstream(configDir + "/zentik-scoreboard/settings.json")
      << R"({"preferredHubSerial": ")" << hubSerial(1) << R"(", "lanes": ")" << lanes << "\"}\n";
}

// The tiles' rectangles in a window of `size`, as the screen lays them out:
// the grid reaches from the top bar's bottom less the screen's inset to the
// window's edges, and lays its tiles in its own inset (lane_grid.h).
QRect tilesArea(QSize size) {
  const int top = TopBar::barHeight - ScoreboardScreen::inset;
  const QRect grid(0, top, size.width(), size.height() - top);
  const int in = LaneGrid::inset;
  return grid.marginsRemoved(QMargins(in, in, in, in));
}

QRect areaOf(const Display::Event& e) { return {e.area.x, e.area.y, e.area.width, e.area.height}; }

std::optional<long> residentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return std::nullopt;
}

bool writeShot(RangeLane& lane, int raw) {
  ++lane.count;
  if (!lane.hub->write(encodeHubFrame(lane.count, raw))) return false;
  lane.written = Clock::now();
  return true;
}

// A damage report over `lane`'s tile: the shot waited for is seen once the
// tile's pixels differ from those before it. Its time, or none.
std::optional<double> seen(Display& display, xcb_window_t window, RangeLane& lane, const Display::Event& e) {
  lane.lastDamage = e.at;
  if (!lane.written || display.image(window, lane.tile) == lane.before) return std::nullopt;
  const double ms = msBetween(*lane.written, e.at);
  lane.written.reset();
  return ms;
}

// One shot on `lane` alone: the time to its tile's pixels, or none within
// two seconds. With `outside`, collects for a second and a half after the
// shot whatever of the window was drawn outside the tile.
std::optional<double> shootTile(Display& display, const Program& grid, RangeLane& lane, int raw,
                                std::vector<QRect>* outside = nullptr) {
  lane.before = display.image(grid.window, lane.tile);
  if (!writeShot(lane, raw)) return std::nullopt;
  const auto written = *lane.written;
  std::optional<double> ms;
  const auto until = written + std::chrono::milliseconds(outside ? 1500 : 2000);
  while (auto e = display.next(until)) {
    if (e->kind != Display::Event::damaged || e->window != grid.window) continue;
    const QRect area = areaOf(*e);
    if (outside && !lane.tile.contains(area)) outside->push_back(area);
    if (!ms && area.intersects(lane.tile)) ms = seen(display, grid.window, lane, *e);
    if (ms && !outside) break;
  }
  lane.written.reset();
  return ms;
}

// Every lane shoots once a `period`, lane k a k-th of it after the first,
// for `length`: the time from each shot's frame to its tile's pixels. A
// lane's shot waits until its tile has been still for a moment (its last
// shot's animation lasts as long as the period), so that the last frame of
// the one before is not taken for it; `waited` sums those waits, each
// beyond a period after the lane's shot before.
void shootTogether(Display& display, const Program& grid, std::vector<RangeLane>& lanes, Clock::duration length,
                   Figures& into, int& missed, double& waited) {
  constexpr auto period = std::chrono::seconds(1);
  constexpr auto still = std::chrono::milliseconds(50);
  const auto start = Clock::now();
  const auto end = start + length;
  const auto count = static_cast<long>(lanes.size());
  for (long k = 0; k < count; ++k) lanes[static_cast<std::size_t>(k)].due = start + period * k / count;
  for (;;) {
    const auto now = Clock::now();
    auto wake = now + std::chrono::milliseconds(5);
    bool busy = false;
    for (std::size_t k = 0; k < lanes.size(); ++k) {
      RangeLane& lane = lanes[k];
      if (lane.written) {
        busy = true;
        if (now - *lane.written < std::chrono::seconds(2)) continue;
        ++missed;
        lane.written.reset();
      }
      if (lane.due >= end) continue;
      busy = true;
      if (lane.due > now) {
        wake = std::min(wake, lane.due);
        continue;
      }
      if (now - lane.lastDamage < still) continue;
      lane.before = display.image(grid.window, lane.tile);
      const int raw = static_cast<int>((lane.count * 7 + k * 3) % 25);
      if (!writeShot(lane, raw)) {
        ++missed;
        lane.written.reset();
      }
      // A shot that waited keeps its late place: the next comes a period after it.
      waited += msBetween(lane.due, now);
      lane.due = now + period;
    }
    if (!busy) return;
    auto e = display.next(wake);
    if (!e || e->kind != Display::Event::damaged || e->window != grid.window) continue;
    const QRect area = areaOf(*e);
    for (RangeLane& lane : lanes) {
      if (!area.intersects(lane.tile)) continue;
      if (const auto ms = seen(display, grid.window, lane, *e)) into.values.push_back(*ms);
    }
  }
}

std::string windowGeometry(int x) {
  return std::to_string(Display::windowWidth) + "x" + std::to_string(Display::windowHeight) + "+" +
         std::to_string(x) + "+10";
}

// Settings and data folders of the program's own under `dir`.
std::map<std::string, std::string> laneEnvironment(const std::string& dir) {
  auto e = childEnvironment(dir);
  e["XDG_DATA_HOME"] = dir + "/data";
  return e;
}

// Starts a program of `lanes.size()` lanes, each on a Hub of its own, with
// its window at (x, 10) and the grid shown from the start.
void startRange(Program& grid, std::vector<RangeLane>& lanes, const std::string& scoreboardProgram, int x,
                const std::string& dir) {
  grid.rectangles = true;
  std::vector<std::string> arguments{"-geometry", windowGeometry(x)};
  for (std::size_t k = 0; k < lanes.size(); ++k) {
    if (!lanes[k].hub) lanes[k].hub = std::make_unique<PseudoTerminal>();
    arguments.insert(arguments.end(),
                     {"--hub-port", lanes[k].hub->slavePath() + "=" + hubSerial(static_cast<int>(k) + 1)});
  }
  prepareLanes(dir, static_cast<int>(lanes.size()));
  grid.child = std::make_unique<Child>(scoreboardProgram, arguments, laneEnvironment(dir));
}

// Once the window is there: each tile's place, then shots on each lane in
// turn until each has shown two, so that every Hub is found and its pad live.
bool warmUp(Display& display, const Program& grid, std::vector<RangeLane>& lanes) {
  const std::vector<QRect> tiles = laneTileRects(static_cast<int>(lanes.size()), tilesArea(display.size(grid.window)));
  for (std::size_t k = 0; k < lanes.size(); ++k) lanes[k].tile = tiles[k];
  for (std::size_t k = 0; k < lanes.size(); ++k) {
    for (int answered = 0, tries = 0; answered < 2; ++tries) {
      if (tries > 30) {
        std::fprintf(stderr, "lane %zu of %zu does not show its shots\n", k + 1, lanes.size());
        return false;
      }
      waitStill(display, std::chrono::milliseconds(300));
      if (shootTile(display, grid, lanes[k], 13)) ++answered;
    }
  }
  return true;
}

double megabytes(long kb) { return static_cast<double>(kb) / 1024.0; }

int lanesMode(int laneCount, int seconds, const std::string& scoreboardProgram, const std::string& configDir) {
  if (laneCount < 3) {
    std::fprintf(stderr, "lanes: 3 lanes or more (the memory's growth is measured from a grid of 2)\n");
    return 2;
  }
  Display display;
  if (!display.roomFor(floorX + Display::windowWidth)) return 1;
  // One lane at (10, 10), as the shot mode measures it; the grid to its right.
  Program one, grid;
  one.name = "one lane";
  grid.name = "grid";
  one.hub = std::make_unique<PseudoTerminal>();
  std::vector<RangeLane> lanes(static_cast<std::size_t>(laneCount)), two(2);
  for (auto* range : {&lanes, &two}) {
    for (RangeLane& lane : *range) lane.hub = std::make_unique<PseudoTerminal>();
  }
  std::vector<PseudoTerminal*> hubs{one.hub.get()};
  for (auto* range : {&lanes, &two}) {
    for (RangeLane& lane : *range) hubs.push_back(lane.hub.get());
  }
  const KeepAlive keepAlive(hubs);
  one.child = std::make_unique<Child>(
      scoreboardProgram,
      std::vector<std::string>{"--hub-port", one.hub->slavePath() + "=" + hubSerial(1), "-geometry", windowGeometry(10)},
      laneEnvironment(configDir + "/one"));
  startRange(grid, lanes, scoreboardProgram, floorX, configDir + "/range");
  if (!waitForWindows(display, {&one, &grid})) {
    std::fprintf(stderr, "the windows did not appear\n");
    return 1;
  }
  for (int answered = 0, tries = 0; answered < 3; ++tries) {
    if (tries > 30) {
      std::fprintf(stderr, "the one lane does not show its shots\n");
      return 1;
    }
    waitStill(display, std::chrono::milliseconds(300));
    if (shoot(display, one)) ++answered;
  }
  if (!warmUp(display, grid, lanes)) return 1;
  // The tiles' rectangles, checked, and what else a shot draws: a shot on
  // one lane, the others at rest, should draw inside its own tile alone.
  std::vector<std::pair<std::size_t, std::vector<QRect>>> spills;
  Figures alone;
  for (std::size_t k = 0; k < lanes.size(); ++k) {
    waitForRest(display, one);
    waitStill(display, std::chrono::milliseconds(300));
    std::vector<QRect> outside;
    const auto ms = shootTile(display, grid, lanes[k], static_cast<int>(k * 5 % 25), &outside);
    if (!ms) {
      std::fprintf(stderr, "lane %zu of the grid did not show its shot\n", k + 1);
      return 1;
    }
    alone.values.push_back(*ms);
    if (!outside.empty()) spills.emplace_back(k, std::move(outside));
  }

  const std::string loadBefore = loadAverage();
  Figures single, together;
  int missed = 0;
  double waited = 0;
  std::vector<int> codes(25);
  for (int raw = 0; raw < 25; ++raw) codes[static_cast<std::size_t>(raw)] = raw;
  std::mt19937 random(25);
  std::shuffle(codes.begin(), codes.end(), random);
  // In turns, so that a load that comes and goes meets both: a few shots on
  // the one lane (the grid at rest), then the grid's lanes together (the one
  // lane at rest).
  constexpr int rounds = 3, singleShots = 9;
  const auto gridLength = std::chrono::milliseconds(1000L * seconds / rounds);
  std::size_t next = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < singleShots; ++i) {
      waitForRest(display, one);
      const int raw = codes[next++ % codes.size()];
      const auto ms = shoot(display, one, raw);
      if (!ms) {
        std::fprintf(stderr, "the one lane did not show shot %u (zone code %d)\n", one.count, raw);
        return 1;
      }
      single.values.push_back(*ms);
    }
    waitForRest(display, one);
    waitStill(display, std::chrono::milliseconds(300));
    shootTogether(display, grid, lanes, gridLength, together, missed, waited);
    waitStill(display, std::chrono::milliseconds(1200));
  }
  const std::string loadAfter = loadAverage();
  const auto oneKb = residentKb(one.child->pid()), gridKb = residentKb(grid.child->pid());

  // Memory grows with the lanes from a grid of two, in the one lane's place:
  // the one lane's screen is another screen, with buffers of its own.
  one.child->end();
  Program pair;
  pair.name = "two lanes";
  startRange(pair, two, scoreboardProgram, 10, configDir + "/two");
  if (!waitForWindows(display, {&pair}) || !warmUp(display, pair, two)) return 1;
  waitStill(display, std::chrono::milliseconds(1200));
  const auto twoKb = residentKb(pair.child->pid());

  std::printf("load average before: %s; after: %s\n", loadBefore.c_str(), loadAfter.c_str());
  const QSize size = display.size(grid.window);
  const GridShape shape = laneGridShape(laneCount, tilesArea(size).size());
  std::printf("window %dx%d, %d lanes as %d x %d tiles of %dx%d (rectangles from the grid's layout)\n", size.width(),
              size.height(), laneCount, shape.columns, shape.rows, lanes[0].tile.width(), lanes[0].tile.height());
  if (spills.empty()) std::printf("a shot on one lane alone drew inside its own tile only (every lane checked)\n");
  for (const auto& [k, outside] : spills) {
    std::map<std::tuple<int, int, int, int>, int> drawn;
    for (const QRect& r : outside) ++drawn[{r.x(), r.y(), r.width(), r.height()}];
    const QRect& tile = lanes[k].tile;
    std::printf("a shot on lane %zu alone (its tile %dx%d+%d+%d) drew outside it:", k + 1, tile.width(), tile.height(),
                tile.x(), tile.y());
    for (const auto& [r, times] : drawn)
      std::printf(" %dx%d+%d+%d (%d x)", std::get<2>(r), std::get<3>(r), std::get<0>(r), std::get<1>(r), times);
    std::printf("\n");
  }
  const double shots = static_cast<double>(together.values.size() + static_cast<std::size_t>(missed));
  std::printf("shot to pixels in the X server (frame's last byte written -> pixels changed): the one lane's\n"
              "window; the tile of the lane that shot, alone (the other lanes at rest) and while %d lanes shoot\n"
              "once a second each, interleaved (%.0f shots, %d not seen within 2 s; each lane shot every\n"
              "%.0f ms on average, waiting for its tile to be still after the last shot's animation)\n",
              laneCount, shots, missed, 1000 + (shots > 0 ? waited / shots : 0.0));
  std::printf("%-30s %3s %9s %9s %6s   %9s %9s %6s\n", "", "n", "one lane", "tile", "ratio", "one p90", "tile p90",
              "ratio");
  auto row = [&](const std::string& name, const Figures& tile) {
    std::printf("%-30s %3zu %6.2f ms %6.2f ms %6.2f   %6.2f ms %6.2f ms %6.2f\n", name.c_str(), tile.values.size(),
                single.median(), tile.median(), tile.median() / single.median(), single.p90(), tile.p90(),
                tile.p90() / single.p90());
  };
  row("a tile alone", alone);
  row(std::to_string(laneCount) + " lanes shooting (goal: 2)", together);
  if (oneKb && gridKb && twoKb) {
    std::printf("resident memory (VmRSS) once the Hubs have shot: one lane %.1f MB, 2 lanes %.1f MB, %d lanes %.1f MB\n"
                "  (%.2f x one lane); per extra lane %.2f MB from one lane, %.2f MB from 2 lanes (goal: at most 6)\n",
                megabytes(*oneKb), megabytes(*twoKb), laneCount, megabytes(*gridKb),
                static_cast<double>(*gridKb) / static_cast<double>(*oneKb),
                megabytes(*gridKb - *oneKb) / (laneCount - 1), megabytes(*gridKb - *twoKb) / (laneCount - 2));
  }
  return missed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "shot" && mode != "first" && mode != "start" && mode != "lanes") {
    std::fprintf(stderr,
                 "usage: screen_latency_bench shot [rounds=6] [program] | first [runs=10] [program]"
                 " | start [runs=20] [program] | lanes [N=8] [seconds=30] [program]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // The bench only waits, stamps and reads pixels back; a machine busy with
  // other work should not make it late to see what it measures. Where it
  // may, it runs ahead of that work; the programs it starts do not.
  startNice = ::getpriority(PRIO_PROCESS, 0);
  ::setpriority(PRIO_PROCESS, 0, startNice - 10);
  // A settings folder of the run's own, gone with it.
  char pattern[] = "/tmp/zentik-latency-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) return 1;
  const std::string configDir = dir;
  int status = 1;
  try {
    const int programAt = mode == "lanes" ? 4 : 3;
    const std::string program = argc > programAt ? argv[programAt] : binDir() + "/zentik_scoreboard";
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "shot") status = shotMode(count > 0 ? count : 6, program, configDir);
    if (mode == "first") status = firstMode(count > 0 ? count : 10, program, configDir);
    if (mode == "start") status = startMode(count > 0 ? count : 20, program, configDir);
    if (mode == "lanes") {
      const int seconds = argc > 3 ? std::atoi(argv[3]) : 0;
      status = lanesMode(count > 0 ? count : 8, seconds > 0 ? seconds : 30, program, configDir);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screen_latency_bench: %s\n", e.what());
  }
  std::filesystem::remove_all(configDir);
  return status;
}
