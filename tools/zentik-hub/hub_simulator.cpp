/*
 * Plays the sending side of a Hub: script text becomes steps, and steps, direct calls or random
 * draws become frames. Whatever is sent goes through send, which drops it while the simulator is
 * silent. Keep-alives, scripts and random shots each have a timer on the current Scheduler, so one
 * must be in place before they start. The callbacks hold this, which is why the destructor calls
 * stop.
 */
#include "tools/zentik-hub/hub_simulator.h"

#include <sstream>
#include <stdexcept>

namespace zentik {

// Code 0 is the centre, 1 to 12 are the quarters of rings 1 to 3, and 13 to 24 are the whole rings
// 4 to 15. Ring 3 starts at (3 - 1) * 4 + 1 = 9, to which the quarter's value is added; ring 15
// gives 15 + 9 = 24. A missing or superfluous quarter gives none.
std::optional<int> rawZoneOf(int ring, std::optional<TargetQuarter> quarter) {
  if (ring == 0) return quarter ? std::nullopt : std::optional<int>(0);
  if (ring >= 1 && ring <= 3) {
    if (!quarter) return std::nullopt;
    return (ring - 1) * 4 + static_cast<int>(*quarter) + 1;
  }
  if (ring >= 4 && ring <= 15) return quarter ? std::nullopt : std::optional<int>(ring + 9);
  return std::nullopt;
}

std::optional<TargetQuarter> parseQuarter(const std::string& text) {
  if (text == "top" || text == "t") return TargetQuarter::top;
  if (text == "left" || text == "l") return TargetQuarter::left;
  if (text == "bottom" || text == "b") return TargetQuarter::bottom;
  if (text == "right" || text == "r") return TargetQuarter::right;
  return std::nullopt;
}

std::vector<ScriptStep> parseScript(const std::string& text) {
  std::vector<ScriptStep> steps;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so that an error names the line as an
    // editor shows it.
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    auto bad = [&](const std::string& why) {
      return std::invalid_argument("line " + std::to_string(number) + ": " + why);
    };
    if (w[0] == "garbage" && w.size() == 1) {
      steps.push_back(ScriptGarbage{});
    } else if (w[0] == "wait" && w.size() == 2) {
      char* end = nullptr;
      const long ms = std::strtol(w[1].c_str(), &end, 10);
      // "1.5" leaves end on the dot and is refused; a number too large for long comes back as the
      // largest long and fails the upper bound.
      if (*end != '\0' || ms < 0 || ms > 3600000) throw bad("wait takes milliseconds, 0 to 3600000");
      steps.push_back(ScriptWait{std::chrono::milliseconds(ms)});
    } else if (w.size() <= 2) {
      // A "wait" without its time also lands here and fails as a ring, since strtol reads no
      // digits from it.
      char* end = nullptr;
      const long ring = std::strtol(w[0].c_str(), &end, 10);
      if (*end != '\0' || w[0].empty()) throw bad("expected a ring, 'wait MS' or 'garbage', not '" + w[0] + "'");
      std::optional<TargetQuarter> quarter;
      if (w.size() == 2) {
        quarter = parseQuarter(w[1]);
        if (!quarter) throw bad("unknown quarter '" + w[1] + "' (top, left, bottom, right)");
      }
      auto raw = rawZoneOf(static_cast<int>(ring), quarter);
      if (!raw) throw bad("no such zone: rings 1 to 3 need a quarter, ring 0 and rings 4 to 15 have none");
      steps.push_back(ScriptShot{*raw});
    } else {
      throw bad("too many words");
    }
  }
  return steps;
}

HubSimulator::HubSimulator(Write write, Options options)
    : _write(std::move(write)), _options(options), _count(options.firstCount), _rng(options.seed) {}

HubSimulator::~HubSimulator() { stop(); }

void HubSimulator::start() {
  if (_options.keepAlive.count() > 0) {
    _keepAlive = Scheduler::current().periodic(_options.keepAlive, [this] { send(encodeHubFrame(0, 0)); });
  }
}

void HubSimulator::stop() {
  _keepAlive.cancel();
  _script.cancel();
  _random.cancel();
}

void HubSimulator::send(const Bytes& b) {
  if (!_silent) _write(b);
}

std::uint32_t HubSimulator::shoot(int raw) {
  // The counter moves on even when send drops the frame, so shots fired in silence show up later
  // as a gap. After 4294967295 the next counter is 1.
  const std::uint32_t count = _count++;
  if (_count == 0) _count = 1;  // 0 is the keep-alive's counter
  send(encodeHubFrame(count, raw));
  return count;
}

void HubSimulator::sendGarbage() {
  // Eleven bytes with reserved bytes set: never a whole number of frames.
  Bytes junk(11);
  // Setting the top bit puts each byte in 0x80 to 0xFF. The draws come from the generator
  // startRandom uses, so garbage changes the random shots that follow for a given seed.
  for (auto& b : junk) b = static_cast<std::uint8_t>(_rng() | 0x80);
  send(junk);
}

void HubSimulator::playScript(std::vector<ScriptStep> steps, std::function<void()> done) {
  _steps = std::move(steps);
  _stepIndex = 0;
  _scriptDone = std::move(done);
  nextStep();
}

void HubSimulator::nextStep() {
  if (_stepIndex >= _steps.size()) {
    // Moved into a local first, so that done may call playScript, which assigns _scriptDone,
    // without replacing the function that is running. With no steps at all, done runs before
    // playScript returns.
    if (auto done = std::move(_scriptDone)) done();
    return;
  }
  const ScriptStep step = _steps[_stepIndex++];
  Duration pause{0};
  if (const auto* shot = std::get_if<ScriptShot>(&step)) {
    shoot(shot->raw);
    pause = _options.shotInterval;
  } else if (const auto* wait = std::get_if<ScriptWait>(&step)) {
    pause = wait->duration;
  } else {
    sendGarbage();
    pause = _options.shotInterval;
  }
  // The last step has its pause too: with a 1 s interval, "3 left" then "wait 1500" calls done
  // after 2.5 s.
  _script = Scheduler::current().oneShot(pause, [this] { nextStep(); });
}

void HubSimulator::startRandom(double shotsPerMinute) {
  // The distribution takes a rate per second: 30 shots a minute is 0.5, a mean gap of 2 s. The
  // rate must be above zero.
  std::exponential_distribution<double> gap(shotsPerMinute / 60.0);
  const auto next = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(gap(_rng)));
  _random = Scheduler::current().oneShot(next, [this, shotsPerMinute] {
    // Rings weighted towards the centre, as a decent shooter's would be.
    std::uniform_int_distribution<int> zone(0, 24);
    // The lower of two draws favours small codes: 0 comes up in 49 of 625 cases instead of 1 in
    // 25, and 24 in just 1 of 625.
    shoot(std::min(zone(_rng), zone(_rng)));
    startRandom(shotsPerMinute);
  });
}

}  // namespace zentik
