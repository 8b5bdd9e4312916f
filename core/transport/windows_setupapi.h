#pragma once
// windows.h without its min/max macros, and SetupAPI. Windows builds only.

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

namespace zentik {

// The device interface that every COM port exposes (GUID_DEVINTERFACE_COMPORT),
// spelt out so that no extra header or import library is needed.
inline constexpr GUID comPortInterfaceGuid = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

}  // namespace zentik
