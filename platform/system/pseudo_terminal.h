#pragma once
// A pseudo-terminal pair: the program under test (or the scoreboard, when a
// Hub is simulated) opens the device side, slavePath(), as its serial port;
// we play the device through the controlling side. Linux only.

#ifndef _WIN32

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zentik {

class PseudoTerminal {
 public:
  // Opens a new pair with the device side in raw mode, so that every byte
  // passes unchanged in both directions. Throws std::system_error on failure.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The device path the program opens, e.g. /dev/pts/7.
  const std::string& slavePath() const { return _slavePath; }
  // The controlling side's descriptor (non-blocking, close-on-exec); -1 after hangUp().
  int masterFd() const { return _master; }
  bool isOpen() const { return _master >= 0; }

  // Sends bytes as the device would. Waits while the line's buffer is full,
  // but drops what is left after a second without room: with nobody reading
  // the other side, as on a real serial line, bytes are lost rather than the
  // device stuck. False once the pair is hung up.
  bool write(const std::vector<std::uint8_t>& bytes);
  bool write(const std::string& text);
  // What the program wrote to the port since the last call, waiting at most
  // `wait` for the first byte.
  std::vector<std::uint8_t> read(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // The device goes away: closes the controlling side, so the program sees
  // the line hang up, as on an unplug.
  void hangUp();

 private:
  int _master = -1;
  std::string _slavePath;
};

}  // namespace zentik

#endif  // _WIN32
