// The Windows enumeration against the system it runs on (Wine in the
// project's test runs): SetupAPI's COM-port list and cfgmgr32's parent lookup.
// COM-port devices of our own making are registered in the device database
// for the length of a test, so that the whole path from SetupAPI to a matched
// port is exercised without hardware. Wine's configuration manager does not
// know those devices' parents, so those tests load a stand-in library with
// the same three entry points over a device tree that they describe.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/port_discovery_internal.h"
#include "core/transport/serial_platform.h"
#include "core/transport/windows_setupapi.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::VirtualTimeTest;

// Instance ids of every present device, whatever its class.
std::vector<std::string> presentDeviceInstanceIds() {
  std::vector<std::string> ids;
  HDEVINFO list = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (list == INVALID_HANDLE_VALUE) return ids;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(list, i, &device); ++i) {
    wchar_t id[512];
    if (!SetupDiGetDeviceInstanceIdW(list, &device, id, 512, nullptr)) continue;
    char utf8[1024];
    if (WideCharToMultiByte(CP_UTF8, 0, id, -1, utf8, sizeof utf8, nullptr, nullptr) > 0) ids.emplace_back(utf8);
  }
  SetupDiDestroyDeviceInfoList(list);
  return ids;
}

void expectConsistent(const PortInfo& info) {
  EXPECT_FALSE(info.portName.empty()) << info;
  EXPECT_EQ(info.vendorId.has_value(), info.productId.has_value()) << info;
  if (!info.vendorId) {
    EXPECT_EQ(info, (PortInfo{info.portName, {}, {}, {}, {}}));
  } else {
    EXPECT_GE(*info.vendorId, 0);
    EXPECT_LE(*info.vendorId, 0xFFFF);
    EXPECT_LE(*info.productId, 0xFFFF);
  }
  if (info.serial) {
    EXPECT_FALSE(info.serial->empty()) << info;
  }
}

TEST(WindowsPorts, TheComPortListIsReadWithoutFailingAndEachRecordHoldsTogether) {
  std::vector<PortInfo> ports;
  ASSERT_NO_THROW(ports = enumerateSystemPorts());
  for (const auto& info : ports) expectConsistent(info);
  std::cout << "COM ports listed: " << ports.size() << "\n";
}

TEST(WindowsPorts, NoParentForAnEmptyOrUnknownInstanceId) {
  EXPECT_EQ(parentInstanceIdOf(""), std::nullopt);
  EXPECT_EQ(parentInstanceIdOf(R"(USB\VID_FFFF&PID_FFFF\NO-SUCH-DEVICE)"), std::nullopt);
  EXPECT_EQ(parentInstanceIdOf(std::string(300, 'X')), std::nullopt);
}

// A device registered for one test: a COM-port device interface with the
// given instance id, hardware ids and "PortName"; removed again at the end.
class RegisteredPorts {
 public:
  struct Device {
    std::wstring instanceId;
    std::wstring hardwareIds;             // a multi-string without its final NUL, or empty
    std::optional<std::wstring> portName;  // none: no "PortName" value
  };

  RegisteredPorts() : _list(SetupDiCreateDeviceInfoList(&portsClass, nullptr)) {}
  ~RegisteredPorts() {
    for (auto& device : _devices) SetupDiRemoveDevice(_list, &device);
    SetupDiDestroyDeviceInfoList(_list);
  }
  RegisteredPorts(const RegisteredPorts&) = delete;
  RegisteredPorts& operator=(const RegisteredPorts&) = delete;

  // Returns false (with the reason on stderr) when the system refuses.
  bool add(const Device& d) {
    removeLeftover(d.instanceId);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiCreateDeviceInfoW(_list, d.instanceId.c_str(), &portsClass, nullptr, nullptr, 0, &device)) {
      return fail("SetupDiCreateDeviceInfoW");
    }
    _devices.push_back(device);
    if (!d.hardwareIds.empty()) {
      std::wstring multi = d.hardwareIds;
      multi.push_back(L'\0');
      multi.push_back(L'\0');
      if (!SetupDiSetDeviceRegistryPropertyW(_list, &device, SPDRP_HARDWAREID,
                                             reinterpret_cast<const BYTE*>(multi.data()),
                                             static_cast<DWORD>(multi.size() * sizeof(wchar_t)))) {
        return fail("SetupDiSetDeviceRegistryPropertyW");
      }
    }
    if (!SetupDiRegisterDeviceInfo(_list, &device, 0, nullptr, nullptr, nullptr)) return fail("SetupDiRegisterDeviceInfo");
    if (d.portName) {
      HKEY key = SetupDiCreateDevRegKeyW(_list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
      if (key == INVALID_HANDLE_VALUE) return fail("SetupDiCreateDevRegKeyW");
      const auto bytes = static_cast<DWORD>((d.portName->size() + 1) * sizeof(wchar_t));
      const LSTATUS status =
          RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(d.portName->c_str()), bytes);
      RegCloseKey(key);
      if (status != ERROR_SUCCESS) return fail("RegSetValueExW");
    }
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!SetupDiCreateDeviceInterfaceW(_list, &device, &comPortInterfaceGuid, nullptr, 0, &iface)) {
      return fail("SetupDiCreateDeviceInterfaceW");
    }
    return true;
  }

 private:
  static constexpr GUID portsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

  // A device left behind by an earlier run that did not finish.
  void removeLeftover(const std::wstring& instanceId) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (SetupDiOpenDeviceInfoW(_list, instanceId.c_str(), nullptr, 0, &device)) SetupDiRemoveDevice(_list, &device);
  }

  static bool fail(const char* call) {
    std::cerr << call << " failed (error " << GetLastError() << ")\n";
    return false;
  }

  HDEVINFO _list;
  std::vector<SP_DEVINFO_DATA> _devices;
};

// Points the parent lookup at zentik_cfgmgr32_stand_in.dll (beside the test
// programs) for as long as it lives, with the given devices and parents.
class StandInConfigManager {
 public:
  struct Device {
    const wchar_t* instanceId;
    const wchar_t* parentInstanceId;
  };

  static constexpr const wchar_t* library = L"zentik_cfgmgr32_stand_in.dll";

  explicit StandInConfigManager(std::initializer_list<Device> devices) : _module(LoadLibraryW(library)) {
    if (!_module) return;
    using Add = void (*)(const wchar_t*, const wchar_t*);
    _add = reinterpret_cast<Add>(reinterpret_cast<void*>(GetProcAddress(_module, "zentikStandInAddDevice")));
    _clear = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(_module, "zentikStandInClear")));
    if (!_add || !_clear) return;
    for (const auto& d : devices) _add(d.instanceId, d.parentInstanceId);
    setConfigManagerLibrary(library);
  }
  ~StandInConfigManager() {
    setConfigManagerLibrary(L"cfgmgr32.dll");
    if (_clear) _clear();
    if (_module) FreeLibrary(_module);
  }
  StandInConfigManager(const StandInConfigManager&) = delete;
  StandInConfigManager& operator=(const StandInConfigManager&) = delete;

  bool loaded() const { return _add && _clear; }

 private:
  HMODULE _module;
  void (*_add)(const wchar_t*, const wchar_t*) = nullptr;
  void (*_clear)() = nullptr;
};

// The records among `ports` whose names are in `names`, in the system's order.
std::vector<PortInfo> onlyNamed(const std::vector<PortInfo>& ports, const std::vector<std::string>& names) {
  std::vector<PortInfo> kept;
  for (const auto& p : ports) {
    if (std::find(names.begin(), names.end(), p.portName) != names.end()) kept.push_back(p);
  }
  return kept;
}

class WindowsRegisteredPorts : public VirtualTimeTest {
 protected:
  void SetUp() override { ASSERT_TRUE(configManager.loaded()) << "zentik_cfgmgr32_stand_in.dll is not beside the test"; }

  // The Hub (plain and as one function of a composite device, with a second
  // function beside it), another vendor's adapter, an on-board port, a port
  // without any hardware id and a device without a port name.
  void registerTypicalMachine() {
    const RegisteredPorts::Device devices[] = {
        {LR"(USB\VID_1915&PID_0001\ZTEST0001)", LR"(USB\VID_1915&PID_0001&REV_0100)", L"COM201"},
        {LR"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)", LR"(USB\VID_1915&PID_0001&REV_0100&MI_00)", L"COM202"},
        {LR"(USB\VID_1915&PID_0001&MI_02\6&1A2B3C4D&0&0002)", LR"(usb\vid_1915&pid_0001&rev_0100&mi_02)", L"COM203"},
        {LR"(FTDIBUS\VID_0403+PID_6001+ZTEST4A\0000)", LR"(FTDIBUS\VID_0403+PID_6001+ZTEST4A)", L"COM204"},
        {LR"(ACPI\PNP0501\ZTEST5)", LR"(ACPI\PNP0501)", L"COM205"},
        {LR"(USB\VID_1915&PID_0001\ZTEST0006)", LR"(USB\VID_1915&PID_0001&REV_0100)", std::nullopt},
        {LR"(ROOT\PORTS\ZTEST7)", L"", L"COM207"},
    };
    for (const auto& d : devices) ASSERT_TRUE(registered.add(d));
  }

  const std::vector<std::string> ourNames = {"COM201", "COM202", "COM203", "COM204", "COM205", "COM207"};
  RegisteredPorts registered;
  // The composite device's two functions hang below the USB device that
  // carries the serial number; the plain Hub's parent is a hub port, whose
  // id is no serial number.
  StandInConfigManager configManager{
      {LR"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)", LR"(USB\VID_1915&PID_0001\ZPARENT02)"},
      {LR"(USB\VID_1915&PID_0001&MI_02\6&1A2B3C4D&0&0002)", LR"(USB\VID_1915&PID_0001\ZPARENT02)"},
      {LR"(USB\VID_1915&PID_0001\ZPARENT02)", LR"(USB\ROOT_HUB30\4&2F1B3A&0&0)"},
      {LR"(USB\VID_1915&PID_0001\ZTEST0001)", LR"(USB\ROOT_HUB30\4&2F1B3A&0&0)"},
  };
};

TEST_F(WindowsRegisteredPorts, TheParentLookupMakesTheThreeCallsOfTheNamedLibrary) {
  EXPECT_EQ(parentInstanceIdOf(R"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)"),
            R"(USB\VID_1915&PID_0001\ZPARENT02)");
  EXPECT_EQ(parentInstanceIdOf(R"(usb\vid_1915&pid_0001&mi_02\6&1a2b3c4d&0&0002)"),
            R"(USB\VID_1915&PID_0001\ZPARENT02)");
  EXPECT_EQ(parentInstanceIdOf(R"(USB\ROOT_HUB30\4&2F1B3A&0&0)"), std::nullopt) << "a root has no parent";
  EXPECT_EQ(parentInstanceIdOf(R"(USB\VID_FFFF&PID_FFFF\NO-SUCH-DEVICE)"), std::nullopt);
  // A library without the three entry points, or none at all, gives no parent.
  for (const wchar_t* other : {L"kernel32.dll", L"zentik-no-such-library.dll"}) {
    setConfigManagerLibrary(other);
    EXPECT_EQ(parentInstanceIdOf(R"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)"), std::nullopt);
  }
  setConfigManagerLibrary(StandInConfigManager::library);
  EXPECT_TRUE(parentInstanceIdOf(R"(USB\VID_1915&PID_0001&MI_00\6&1A2B3C4D&0&0000)"));
}

TEST_F(WindowsRegisteredPorts, EachComPortIsReadWithItsIdsSerialAndInterface) {
  registerTypicalMachine();
  // The composite functions' serial number comes from their parent.
  const std::vector<PortInfo> expected = {
      PortInfo{"COM201", 0x1915, 0x0001, "ZTEST0001", std::nullopt},
      PortInfo{"COM202", 0x1915, 0x0001, "ZPARENT02", 0},
      PortInfo{"COM203", 0x1915, 0x0001, "ZPARENT02", 2},
      PortInfo{"COM204", {}, {}, {}, {}},
      PortInfo{"COM205", {}, {}, {}, {}},
      PortInfo{"COM207", {}, {}, {}, {}},
  };
  const auto all = enumerateSystemPorts();
  for (const auto& info : all) expectConsistent(info);  // the device without a name is not among them
  auto listed = onlyNamed(all, ourNames);
  const auto byName = [](const PortInfo& a, const PortInfo& b) { return a.portName < b.portName; };
  std::sort(listed.begin(), listed.end(), byName);  // the database's order is its own
  EXPECT_EQ(listed, expected);
}

TEST_F(WindowsRegisteredPorts, DiscoveryOnAWorkerFindsTheHubsSerialFunctionsOnly) {
  registerTypicalMachine();
  auto found = discoverSerialPorts(hubDeviceSpec);
  ASSERT_TRUE(clock.pumpUntil([&] { return found.isCompleted(); }, std::chrono::seconds(60)));
  std::vector<DiscoveredPort> ours;
  for (const auto& port : found.get()) {
    if (std::find(ourNames.begin(), ourNames.end(), port.path) != ourNames.end()) ours.push_back(port);
  }
  std::sort(ours.begin(), ours.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  // The enumeration on the worker loads the library for itself and finds the
  // composite Hub's serial number through it.
  EXPECT_EQ(ours, (std::vector<DiscoveredPort>{{"COM201", "ZTEST0001"}, {"COM202", "ZPARENT02"}}));
}

TEST_F(WindowsRegisteredPorts, RemovedDevicesAreNoLongerListed) {
  {
    RegisteredPorts shortLived;
    ASSERT_TRUE(shortLived.add({LR"(USB\VID_1915&PID_0001\ZTEST0008)", LR"(USB\VID_1915&PID_0001)", L"COM208"}));
    EXPECT_EQ(onlyNamed(enumerateSystemPorts(), {"COM208"}).size(), 1u);
  }
  EXPECT_TRUE(onlyNamed(enumerateSystemPorts(), {"COM208"}).empty());
}

using WindowsDiscovery = VirtualTimeTest;

// Each lookup loads cfgmgr32 for itself and lets it go when it is done; on
// short-lived workers, whose threads end one after another, every one of them
// must answer as the main thread does.
TEST_F(WindowsDiscovery, ManyShortLivedWorkersEachLoadTheConfigurationManager) {
  const auto ids = presentDeviceInstanceIds();
  const std::string someId = ids.empty() ? std::string(R"(ROOT\NONE\0000)") : ids.front();
  const auto expected = parentInstanceIdOf(someId);
  if (expected) {
    EXPECT_FALSE(expected->empty());
    EXPECT_NE(*expected, someId);
  }
  std::cout << someId << " has parent " << expected.value_or("(none found)") << "\n";
  std::vector<Future<std::vector<PortInfo>>> runs;
  for (int i = 0; i < 20; ++i) {
    runs.push_back(systemPortsFrom([someId] {
      const auto parent = parentInstanceIdOf(someId);
      return std::vector<PortInfo>{PortInfo{parent.value_or("none"), {}, {}, {}, {}}};
    }));
  }
  ASSERT_TRUE(clock.pumpUntil(
      [&] {
        for (const auto& r : runs) {
          if (!r.isCompleted()) return false;
        }
        return true;
      },
      std::chrono::seconds(60)));
  for (const auto& r : runs) {
    ASSERT_EQ(r.get().size(), 1u);
    EXPECT_EQ(r.get()[0].portName, expected.value_or("none"));
  }
}

}  // namespace
}  // namespace zentik
