#pragma once
// The program's read-only assets: files below one root folder, named by
// '/'-separated relative paths such as "assets/sounds/centre.wav".

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentik {

// An asset that could not be read; the message names it.
class AssetError : public std::runtime_error {
 public:
  AssetError(const std::string& name, const std::string& why);
  const std::string& name() const { return _name; }

 private:
  std::string _name;
};

class AssetBundle {
 public:
  explicit AssetBundle(std::filesystem::path root) : _root(std::move(root)) {}

  const std::filesystem::path& root() const { return _root; }

  // The whole content of `<root>/<name>`. Throws AssetError for a missing or
  // unreadable asset and for a name that would leave the root (absolute, or
  // with a ".." segment).
  std::vector<std::uint8_t> loadBytes(const std::string& name) const;
  // The same, as UTF-8 text.
  std::string loadString(const std::string& name) const;

 private:
  std::filesystem::path _pathOf(const std::string& name) const;

  std::filesystem::path _root;
};

// Where the assets of an installation live, relative to the program: the
// program's "data" folder holds the application module (app.so) and this
// asset folder.
inline constexpr const char* defaultAssetFolder = "data/app_assets";

// The assets of this installation: the folder named by ZENTIK_DATA_DIR when
// that is set (tests), otherwise the folder the engine gave the module, or
// else `defaultAssetFolder` beside the program.
AssetBundle defaultAssetBundle();

// The engine's word on where the module's assets are (empty: no word).
void setDefaultAssetRoot(std::filesystem::path root);

}  // namespace zentik
