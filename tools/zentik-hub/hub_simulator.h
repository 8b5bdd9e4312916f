#pragma once
// Plays a Zentik Hub: keep-alive frames with counter 0, shots with a rising
// counter, garbage bursts, silence. Writes through a function so that the
// command-line tool can feed a pseudo-terminal and tests can look at bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "core/protocol/target_zone.h"
#include "core/transport/link_transport.h"
#include "platform/runtime/scheduler.h"

namespace zentik {

// The zone code of a ring (0 to 15) and quarter (rings 1 to 3 only), or none
// when the two do not name a zone.
std::optional<int> rawZoneOf(int ring, std::optional<TargetQuarter> quarter);
std::optional<TargetQuarter> parseQuarter(const std::string& text);  // "top", "t", "left", ...

// One step of a simulation script.
struct ScriptShot {
  int raw;
};
struct ScriptWait {
  Duration duration;
};
struct ScriptGarbage {};
using ScriptStep = std::variant<ScriptShot, ScriptWait, ScriptGarbage>;

// Parses a script: one step per line, '#' starts a comment.
//   3 left      a shot: ring and, for rings 1 to 3, the quarter
//   0           a centre hit
//   wait 1500   a pause in milliseconds
//   garbage     a burst of bytes that are not frames
// Throws std::invalid_argument naming the line of the first bad step.
std::vector<ScriptStep> parseScript(const std::string& text);

class HubSimulator {
 public:
  using Write = std::function<bool(const Bytes&)>;

  struct Options {
    Duration keepAlive = std::chrono::seconds(1);  // zero: none
    std::uint32_t firstCount = 1;
    Duration shotInterval = std::chrono::seconds(1);  // between script shots
    std::uint32_t seed = 1;
  };

  HubSimulator(Write write, Options options);
  ~HubSimulator();

  // Starts the keep-alive frames.
  void start();
  void stop();

  // Sends one shot now; returns its counter.
  std::uint32_t shoot(int raw);
  void sendGarbage();
  // A silent Hub sends nothing at all, keep-alives included.
  void setSilent(bool silent) { _silent = silent; }
  bool silent() const { return _silent; }

  // Plays the steps one after another; `done` runs after the last.
  void playScript(std::vector<ScriptStep> steps, std::function<void()> done);
  // Random shots at a mean rate per minute.
  void startRandom(double shotsPerMinute);

 private:
  void send(const Bytes& b);
  void nextStep();

  Write _write;
  Options _options;
  std::uint32_t _count;
  bool _silent = false;
  Timer _keepAlive, _script, _random;
  std::vector<ScriptStep> _steps;
  std::size_t _stepIndex = 0;
  std::function<void()> _scriptDone;
  std::mt19937 _rng;
};

}  // namespace zentik
