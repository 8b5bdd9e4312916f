#include "core/transport/port_presence.h"

#include <sys/stat.h>

namespace zentik {

namespace {

std::string identity(const struct stat& st) {
  // Device and inode name the node; the change time tells a node made anew
  // under a number that was free again (pseudo-terminals reuse theirs).
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_rdev) + "@" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

}  // namespace

std::optional<std::string> devicePresentAt(const std::string& port) {
  struct stat target {};
  if (::stat(port.c_str(), &target) != 0) return std::nullopt;
  struct stat link {};
  if (::lstat(port.c_str(), &link) != 0) return std::nullopt;
  std::string token = identity(target);
  // The link, if it is one: pointed anew, it may lead to a device that
  // happens to have the old one's number.
  if (S_ISLNK(link.st_mode)) token += " via " + identity(link);
  return token;
}

}  // namespace zentik
