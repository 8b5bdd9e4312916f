#pragma once
// Reads a small regular file whole, for files a user may have replaced by
// anything: a folder, a FIFO or a device in the file's place is refused
// without being waited on (opening a FIFO for reading would wait for a
// writer, for ever), and a file larger than the limit is refused without
// being read (a stray multi-gigabyte file would cost that much memory).
// Symbolic links are followed: what counts is the file they lead to.

#include <cstddef>
#include <filesystem>
#include <string>

namespace zentik {

struct RegularFileRead {
  enum class Outcome { read, missing, refused };
  Outcome outcome = Outcome::missing;
  std::string bytes;   // read: the whole file
  std::string reason;  // refused: why, to follow "cannot read ... (" in a message

  static RegularFileRead refused(std::string reason);
  static RegularFileRead tooLarge(std::size_t maxBytes);  // "it is larger than 1 MiB"
};

// Missing: nothing at the path, or a folder on the way to it is missing.
RegularFileRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// "1 MiB", "64 KiB", "1000 bytes": a limit as a person reads it.
std::string byteCountText(std::size_t bytes);

}  // namespace zentik
