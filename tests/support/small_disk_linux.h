#pragma once
// A real filesystem of 64 KiB for tests of a full disk: a tmpfs mounted on a
// fresh temporary folder (which needs root), filled up and freed again at
// the test's word, and unmounted when the fixture goes, also when the test
// fails. Without the right to mount, mounted() is false and the test skips.
//
// Files on it keep the room left in their last page: a file that is open
// may still take a few lines when the disk is "full", as on any filesystem
// with blocks; a new file takes nothing.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zentik::testing {

class SmallDisk {
 public:
  SmallDisk() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zentik-small-disk-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    _path = pattern;
    _mounted = ::mount("tmpfs", _path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (_mounted) ::umount2(_path.c_str(), MNT_DETACH);  // files still open do not hold it
    if (!_path.empty()) ::rmdir(_path.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return _mounted; }
  const std::filesystem::path& path() const { return _path; }

  // Takes every free byte, with a file of its own.
  void fill() {
    const int fd = ::open((_path / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const std::string page(4096, 'x');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    while (::write(fd, page.data(), 1) > 0) {
    }
    ::close(fd);
  }
  // Gives it all back.
  void free() { ::unlink((_path / ".filler").c_str()); }

 private:
  std::filesystem::path _path;
  bool _mounted = false;
};

}  // namespace zentik::testing
