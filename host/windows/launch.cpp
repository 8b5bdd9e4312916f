#include "host/windows/launch.h"

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

#include "platform/engine/desktop_embedding.h"

namespace zentik::host {

LaunchSettings LaunchSettings::FromDataFolder(const std::wstring& dataFolder, std::vector<std::string> arguments) {
  LaunchSettings settings;
  settings.assetsPath = dataFolder + L"\\" + assetFolderName;
  settings.icuDataPath = dataFolder + L"\\icudtl.dat";
  settings.aotLibraryPath = dataFolder + L"\\app.so";
  settings.entryPointArguments = std::move(arguments);
  return settings;
}

namespace {

// Reopens one standard stream on the new console, or failing that makes its
// descriptor share standard output's.
void Reopen(FILE* stream, int descriptor) {
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
    _dup2(_fileno(stdout), descriptor);
  }
}

}  // namespace

void AttachDebugConsole() {
  if (!AllocConsole()) return;
  Reopen(stdout, 1);
  Reopen(stderr, 2);
  std::ios::sync_with_stdio(true);
  ZentikResyncOutputStreams();
}

std::vector<std::string> CommandLineArguments() { return CommandLineArguments(GetCommandLineW()); }

std::vector<std::string> CommandLineArguments(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
  if (!arguments) return {};
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i) result.push_back(ToUtf8(arguments[i]));
  LocalFree(arguments);
  return result;
}

std::string ToUtf8(const wchar_t* text) {
  if (!text) return {};
  const int length = static_cast<int>(wcsnlen(text, 32767));
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::string result(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, result.data(), needed, nullptr, nullptr) == 0) {
    return {};
  }
  return result;
}

}  // namespace zentik::host
