#pragma once
// A pseudo-terminal pair for tests and the Hub simulator: the program under
// test opens the device side (slavePath()) as its serial port, the test plays
// the device through the controlling side. Linux only.

#ifndef _WIN32

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zentik::testing {

class PseudoTerminal {
 public:
  // Opens a new pair with the device side in raw mode, so that every byte
  // passes unchanged in both directions. Throws std::system_error on failure.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The device path the program opens, e.g. /dev/pts/7.
  const std::string& slavePath() const { return slavePath_; }
  // The controlling side's descriptor (non-blocking, close-on-exec); -1 after hangUp().
  int masterFd() const { return master_; }
  bool isOpen() const { return master_ >= 0; }

  // Sends bytes as the device would; blocks until all are written.
  void write(const std::vector<std::uint8_t>& bytes);
  void write(const std::string& text);
  // What the program wrote to the port since the last call, waiting at most
  // `wait` for the first byte.
  std::vector<std::uint8_t> read(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // The device goes away: closes the controlling side, so the program sees
  // the line hang up.
  void hangUp();

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace zentik::testing

#endif  // _WIN32
