#pragma once
// A folder nobody may write into, for as long as this lives: its write
// permission is taken away, and when the tests run as root (as on a fresh CI
// machine), this thread also lowers its power to override file permissions,
// which root otherwise has. Linux only.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

namespace zentik::testing {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path path) : _path(std::move(path)) {
    std::filesystem::permissions(_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                            std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
    if (::geteuid() == 0 && capabilities(false)) _lowered = true;
  }
  ~ReadOnlyFolder() {
    if (_lowered) capabilities(true);
    std::filesystem::permissions(_path, std::filesystem::perms::owner_all);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  // Capabilities are per thread on Linux: this changes the calling thread's
  // effective set only, and what stays permitted can be raised again.
  static bool capabilities(bool overrideOn) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;
    if (overrideOn) {
      data[0].effective |= bit & data[0].permitted;
    } else {
      data[0].effective &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
  }

  std::filesystem::path _path;
  bool _lowered = false;
};

}  // namespace zentik::testing
