#pragma once
// Where the built program lies: in bin/, beside the test programs.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace zentik::host::testing {

inline std::wstring BuiltProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring self(path, n);
  return self.substr(0, self.find_last_of(L"\\/"));
}

inline std::wstring BuiltProgramPath() { return BuiltProgramFolder() + L"\\zentik_scoreboard.exe"; }

}  // namespace zentik::host::testing
