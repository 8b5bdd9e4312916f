// The COM ports of a Windows system, read through SetupAPI, and the parent
// device lookup through the configuration manager (cfgmgr32), which each
// enumeration loads by name for itself and lets go when it is done.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/transport/port_discovery_internal.h"
#include "core/transport/windows_setupapi.h"

namespace zentik {

std::string toUtf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
  return out;
}

namespace {

// Up to the first NUL, or the whole buffer when there is none.
std::string toUtf8(const std::vector<wchar_t>& buffer) {
  std::size_t length = 0;
  while (length < buffer.size() && buffer[length] != L'\0') ++length;
  return zentik::toUtf8(buffer.data(), length);
}

std::wstring toUtf16(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::runtime_error enumerationError(const char* call) {
  return std::runtime_error(std::string(call) + " failed (error " + std::to_string(GetLastError()) + ")");
}

struct DeviceInfoListCloser {
  void operator()(void* list) const { SetupDiDestroyDeviceInfoList(static_cast<HDEVINFO>(list)); }
};
using DeviceInfoList = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceInfoListCloser>;

struct RegistryKeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

// The "PortName" value of the device's hardware key; empty when it has none.
std::string portNameOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
  HKEY raw = SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (raw == nullptr || raw == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) return {};
  const RegistryKey key(raw);
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.get(), L"PortName", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) return {};
  // One unit more than asked for, so that a value stored without its NUL ends.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key.get(), L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  return toUtf8(buffer);
}

// The first string of the device's hardware ids; empty when it has none.
std::string hardwareIdOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
  DWORD type = 0;
  DWORD bytes = 0;
  SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_HARDWAREID, &type, nullptr, 0, &bytes);
  if (bytes == 0) return {};
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
  if (!SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                         bytes, nullptr)) {
    return {};
  }
  return toUtf8(buffer);  // a multi-string: the first one ends at the first NUL
}

std::string instanceIdOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
  DWORD units = 0;
  SetupDiGetDeviceInstanceIdW(list, &device, nullptr, 0, &units);
  if (units == 0) return {};
  std::vector<wchar_t> buffer(units + 1, L'\0');
  if (!SetupDiGetDeviceInstanceIdW(list, &device, buffer.data(), units, nullptr)) return {};
  return toUtf8(buffer);
}

// --- the configuration manager --------------------------------------------------

using LocateDevNode = DWORD(WINAPI*)(DWORD* node, wchar_t* instanceId, ULONG flags);
using GetParent = DWORD(WINAPI*)(DWORD* parent, DWORD node, ULONG flags);
using GetDeviceId = DWORD(WINAPI*)(DWORD node, wchar_t* buffer, ULONG length, ULONG flags);

constexpr ULONG deviceIdUnits = 201;

// cfgmgr32 (or the library named instead), loaded for as long as one
// lookup or one enumeration needs it.
class ConfigManager {
 public:
  explicit ConfigManager(const std::wstring& library) : _module(LoadLibraryW(library.c_str())) {
    if (!_module) return;
    _locate = reinterpret_cast<LocateDevNode>(reinterpret_cast<void*>(GetProcAddress(_module, "CM_Locate_DevNodeW")));
    _parent = reinterpret_cast<GetParent>(reinterpret_cast<void*>(GetProcAddress(_module, "CM_Get_Parent")));
    _deviceId = reinterpret_cast<GetDeviceId>(reinterpret_cast<void*>(GetProcAddress(_module, "CM_Get_Device_IDW")));
  }
  ~ConfigManager() {
    if (_module) FreeLibrary(_module);
  }
  ConfigManager(const ConfigManager&) = delete;
  ConfigManager& operator=(const ConfigManager&) = delete;

  // None when the id is empty, the library lacks an entry point or any step fails.
  std::optional<std::string> parentOf(const std::string& instanceId) const {
    if (instanceId.empty() || !usable()) return std::nullopt;
    std::wstring id = toUtf16(instanceId);  // NUL-terminated by std::wstring
    DWORD node = 0;
    DWORD parent = 0;
    if (_locate(&node, id.data(), 0) != 0) return std::nullopt;
    if (_parent(&parent, node, 0) != 0) return std::nullopt;
    std::vector<wchar_t> buffer(deviceIdUnits, L'\0');
    if (_deviceId(parent, buffer.data(), deviceIdUnits, 0) != 0) return std::nullopt;
    buffer.back() = L'\0';
    return toUtf8(buffer);
  }

 private:
  bool usable() const { return _locate && _parent && _deviceId; }

  HMODULE _module;
  LocateDevNode _locate = nullptr;
  GetParent _parent = nullptr;
  GetDeviceId _deviceId = nullptr;
};

std::mutex configManagerLibraryMutex;
std::wstring configManagerLibraryName = L"cfgmgr32.dll";

}  // namespace

std::wstring configManagerLibrary() {
  std::lock_guard lock(configManagerLibraryMutex);
  return configManagerLibraryName;
}

void setConfigManagerLibrary(std::wstring name) {
  std::lock_guard lock(configManagerLibraryMutex);
  configManagerLibraryName = std::move(name);
}

std::optional<std::string> parentInstanceIdOf(const std::string& instanceId) {
  if (instanceId.empty()) return std::nullopt;
  return ConfigManager(configManagerLibrary()).parentOf(instanceId);
}

std::vector<PortInfo> enumerateSystemPorts() {
  const HDEVINFO raw = SetupDiGetClassDevsW(&comPortInterfaceGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (raw == INVALID_HANDLE_VALUE) throw enumerationError("SetupDiGetClassDevsW");
  const DeviceInfoList list(raw);
  // One load for the whole list; the discovery worker runs one enumeration.
  const ConfigManager configManager(configManagerLibrary());

  std::vector<PortInfo> ports;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(list.get(), index, &device)) break;
    std::string portName = portNameOf(list.get(), device);
    // A port without a name cannot be opened; it is no port to offer.
    if (portName.empty()) continue;
    const std::string hardwareId = hardwareIdOf(list.get(), device);
    const std::string instanceId = instanceIdOf(list.get(), device);
    ports.push_back(parseUsbPortInfo(instanceId, hardwareId, portName, configManager.parentOf(instanceId)));
  }
  return ports;
}

}  // namespace zentik
