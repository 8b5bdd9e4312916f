#pragma once
// windows.h without its min/max macros, and SetupAPI; the name of the
// configuration manager's library. Windows builds only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <string>

namespace zentik {

// The device interface that every COM port exposes (GUID_DEVINTERFACE_COMPORT),
// spelt out so that no extra header or import library is needed.
inline constexpr GUID comPortInterfaceGuid = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// The library that the parent-device lookup loads, by name, in each thread
// that needs it: "cfgmgr32.dll". Tests name a stand-in with the same entry
// points; a thread that loaded another library loads the new one on its
// next lookup.
std::wstring configManagerLibrary();
void setConfigManagerLibrary(std::wstring name);

// UTF-16 text of the system (`length` units, NULs included) as UTF-8.
std::string toUtf8(const wchar_t* text, std::size_t length);

}  // namespace zentik
