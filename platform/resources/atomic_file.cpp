#include "platform/resources/atomic_file.h"

#include <system_error>

namespace zentik {

std::optional<WriteFailure> replaceFile(const std::filesystem::path& path, std::string_view bytes) {
  // Through a symbolic link to the file it leads to, so that the link stays.
  std::error_code ec;
  std::filesystem::path file = path;
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) file = std::move(resolved);
  }
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    const auto shown = folder.u8string();
    return WriteFailure{"cannot make the folder " + std::string(shown.begin(), shown.end()) + ": " + ec.message(),
                        ec == std::errc::no_space_on_device};
  }
  return detail::replaceFileIn(folder, file, bytes);
}

}  // namespace zentik
