#pragma once
// A pseudo-terminal pair: the master side is ours, the slave side's path is
// what a serial-port program opens as if it were a USB serial device.

#include <cstdint>
#include <span>
#include <string>

namespace zentik {

class PseudoTerminal {
 public:
  // Opens a new pair in raw mode, so bytes pass unchanged. Throws
  // std::runtime_error when the system has no pseudo-terminals to give.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The slave side, e.g. /dev/pts/3.
  const std::string& path() const { return path_; }
  int masterFd() const { return master_; }
  bool isOpen() const { return master_ >= 0; }

  // Writes all bytes to the master; false when the pair is hung up.
  bool write(std::span<const std::uint8_t> bytes);
  // Closes the master: the other side sees a hang-up, as on an unplug.
  void hangUp();

 private:
  int master_ = -1;
  std::string path_;
};

}  // namespace zentik
