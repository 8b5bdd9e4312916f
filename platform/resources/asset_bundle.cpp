/*
 * Maps asset names to paths below a root and reads the files whole, reporting a refused name or a
 * failed open as AssetError. The default bundle chooses its root on each call, so
 * setDefaultAssetRoot affects only bundles made after it.
 */
#include "platform/resources/asset_bundle.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zentik {

namespace {

// Whether a relative name stays below the root: not absolute, no drive, no
// ".." segment, no NUL.
bool staysBelowRoot(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  // Segments are compared whole: "a/../b" is refused, "a..b" passes. The <= lets an empty last
  // segment through the loop as well.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::filesystem::path programDirectory() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit is cut off and the buffer size returned, so only a smaller result
    // is complete; otherwise the buffer doubles.
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::filesystem::current_path();
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
#else
  std::error_code ec;
  // This link leads to the running executable whatever the working directory is.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
#endif
}

}  // namespace

AssetError::AssetError(const std::string& name, const std::string& why)
    : std::runtime_error("asset \"" + name + "\": " + why), _name(name) {}

std::filesystem::path AssetBundle::_pathOf(const std::string& name) const {
  if (!staysBelowRoot(name)) throw AssetError(name, "not a name below the asset folder");
  // Through char8_t the bytes are taken as UTF-8; a plain string would be read in the ANSI code
  // page on Windows.
  return _root / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::vector<std::uint8_t> AssetBundle::loadBytes(const std::string& name) const {
  const std::filesystem::path path = _pathOf(name);
  std::error_code ec;
  // With the error code a failed check gives false instead of throwing filesystem_error, so the
  // caller gets an AssetError. Folders stop here too.
  if (!std::filesystem::is_regular_file(path, ec)) throw AssetError(name, "no such file in " + _root.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetError(name, "cannot be opened");
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw AssetError(name, "cannot be read");
  return bytes;
}

std::string AssetBundle::loadString(const std::string& name) const {
  auto bytes = loadBytes(name);
  return std::string(bytes.begin(), bytes.end());
}

namespace {
// Built on first use, so it does not depend on the initialization order of other statics.
std::filesystem::path& engineAssetRoot() {
  static std::filesystem::path root;
  return root;
}
}  // namespace

void setDefaultAssetRoot(std::filesystem::path root) { engineAssetRoot() = std::move(root); }

AssetBundle defaultAssetBundle() {
  // A variable set to nothing counts as not set.
  if (const char* dir = std::getenv("ZENTIK_DATA_DIR"); dir && *dir) return AssetBundle(dir);
  if (!engineAssetRoot().empty()) return AssetBundle(engineAssetRoot());
  return AssetBundle(programDirectory() / defaultAssetFolder);
}

}  // namespace zentik
