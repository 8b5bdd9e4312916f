/*
 * Builds the launch settings from a data folder, gives the program a console when asked, and
 * converts text between the system's UTF-16 and UTF-8. The command line is split by the shell's
 * own rules and its arguments pass through toUtf8 on their way to the settings. Both converters
 * call the system twice, first to measure and then to fill a string of that size, and give an
 * empty string when either call fails.
 */
#include "host/windows/launch.h"

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

#include "platform/engine/desktop_embedding.h"

namespace zentik::host {

LaunchSettings LaunchSettings::fromDataFolder(const std::wstring& dataFolder, std::vector<std::string> arguments) {
  LaunchSettings settings;
  settings.assetsPath = dataFolder + L"\\" + assetFolderName;
  settings.icuDataPath = dataFolder + L"\\icudtl.dat";
  settings.modulePath = dataFolder + L"\\app.so";
  settings.entryPointArguments = std::move(arguments);
  return settings;
}

namespace {

// Reopens one standard stream on the new console, or failing that makes its
// descriptor share standard output's.
void reopen(FILE* stream, int descriptor) {
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
    _dup2(_fileno(stdout), descriptor);
  }
}

}  // namespace

void attachDebugConsole() {
  // Fails when the process already has a console; the streams are then left as they are.
  if (!AllocConsole()) return;
  reopen(stdout, 1);
  reopen(stderr, 2);
  std::ios::sync_with_stdio(true);
  ZentikResyncOutputStreams();
}

std::vector<std::string> commandLineArguments() { return commandLineArguments(GetCommandLineW()); }

std::vector<std::string> commandLineArguments(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
  if (!arguments) return {};
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i) result.push_back(toUtf8(arguments[i]));
  LocalFree(arguments);
  return result;
}

std::string toUtf8(const wchar_t* text) {
  if (!text) return {};
  // The bound keeps the length within int; since the terminator is not counted, the result needs
  // no trimming.
  const int length = static_cast<int>(wcsnlen(text, 32767));
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::string result(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, result.data(), needed, nullptr, nullptr) == 0) {
    return {};
  }
  return result;
}

std::wstring fromUtf8(const char* text) {
  if (!text || !*text) return {};
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  // The measured size includes the terminator: "ab" gives 3 and is cut to 2 below, so 1 means no
  // text.
  if (needed <= 1) return {};
  std::wstring result(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, result.data(), needed) == 0) return {};
  result.resize(static_cast<std::size_t>(needed - 1));  // without the terminator
  return result;
}

}  // namespace zentik::host
