#pragma once
// Replaces a file's contents as one step that either happens wholly or not
// at all: the bytes go to a new file beside it (checked write by write, no
// buffer that could swallow a full disk), reach the disk (fsync), and only
// then take the file's name (rename, then fsync of the folder so that the
// rename itself survives a power cut). On any failure the new file is
// removed and the old one, if any, is left whole; nothing is left under the
// name that was not written in full.
//
// A symbolic link at the path is written through: the file it leads to is
// replaced and the link stays. Makes the folder when it is missing.
//
// Also the one place that tells a full disk from other failures, for the
// journal's own writes too.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zentik {

// Why a write did not reach the disk, with the system's own words.
struct WriteFailure {
  std::string reason;
  // The disk (or the user's share of it) is full: it may pass on its own
  // once something is deleted.
  bool diskFull = false;
  bool operator==(const WriteFailure&) const = default;
};

// None when every byte is in the file, on the disk, under its name.
std::optional<WriteFailure> replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Makes a folder's entries durable: a file just made (or renamed) in it
// survives a power cut under its name. POSIX: fsync of the folder; Windows
// keeps its folders' entries in the file system's own journal (nothing to do).
bool syncFolder(const std::filesystem::path& folder);

// The failure the system's last error stands for (errno, or GetLastError()
// on Windows), read at once after the failed call.
WriteFailure lastWriteFailure();

namespace detail {
// The system's part of replaceFile(): `file` (no link) in `folder`, which is there.
std::optional<WriteFailure> replaceFileIn(const std::filesystem::path& folder, const std::filesystem::path& file,
                                          std::string_view bytes);
}  // namespace detail

}  // namespace zentik
