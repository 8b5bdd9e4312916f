#include "core/transport/port_presence.h"

#include <windows.h>

#include <vector>

namespace zentik {

std::optional<std::string> devicePresentAt(const std::string& port) {
  // "COM7", also when given as the device path "\\.\COM7".
  std::string name = port.rfind("\\\\.\\", 0) == 0 ? port.substr(4) : port;
  if (name.empty()) return std::nullopt;
  const std::wstring wide(name.begin(), name.end());  // port names are ASCII
  // The kernel object the name leads to, e.g. \Device\USBSER000; present
  // exactly while the port's driver has the name.
  std::vector<wchar_t> target(1024);
  const DWORD n = QueryDosDeviceW(wide.c_str(), target.data(), static_cast<DWORD>(target.size()));
  if (n == 0) return std::nullopt;
  std::string token;
  for (DWORD i = 0; i < n && target[i] != L'\0'; ++i) token += static_cast<char>(target[i] < 0x80 ? target[i] : '?');
  return token;
}

}  // namespace zentik
