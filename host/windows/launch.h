#pragma once
// What the entry function prepares before the main window opens: the
// console, the engine's launch settings and the module's arguments.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace zentik::host {

// Where the engine finds what is delivered beside the program.
struct LaunchSettings {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring modulePath;
  std::string entryPoint;  // empty: the module's default entry point
  std::vector<std::string> entryPointArguments;

  // The layout of the delivered `data` folder (all paths relative).
  static LaunchSettings fromDataFolder(const std::wstring& dataFolder, std::vector<std::string> arguments);
};

// The folder of the engine's asset bundle inside the data folder.
inline constexpr const wchar_t* assetFolderName = L"app_assets";

// A new console for a program started under a debugger without one, with
// the standard streams on it.
void attachDebugConsole();

// The program's arguments after its own name, as UTF-8; an argument that is
// not valid UTF-16 arrives as an empty string in its place.
std::vector<std::string> commandLineArguments();
std::vector<std::string> commandLineArguments(const wchar_t* commandLine);

// At most 32 767 UTF-16 units of `text` as UTF-8; empty for null or for text
// that does not convert (an unpaired surrogate).
std::string toUtf8(const wchar_t* text);
// UTF-8 as UTF-16; empty for null or for bytes that are not UTF-8.
std::wstring fromUtf8(const char* text);

}  // namespace zentik::host
