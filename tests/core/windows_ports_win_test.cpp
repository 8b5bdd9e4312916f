// The Windows enumeration against the system it runs on (Wine in the
// project's test runs): SetupAPI's COM-port list and cfgmgr32's parent lookup.

#include <gtest/gtest.h>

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

#include <iostream>
#include <string>
#include <vector>

#include "core/transport/port_discovery.h"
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
  const auto ports = _systemPorts();
  for (const auto& info : ports) expectConsistent(info);
  std::cout << "COM ports listed: " << ports.size() << "\n";
}

TEST(WindowsPorts, NoParentForAnEmptyOrUnknownInstanceId) {
  EXPECT_EQ(_parentInstanceIdOf(""), std::nullopt);
  EXPECT_EQ(_parentInstanceIdOf(R"(USB\VID_FFFF&PID_FFFF\NO-SUCH-DEVICE)"), std::nullopt);
  EXPECT_EQ(_parentInstanceIdOf(std::string(300, 'X')), std::nullopt);
}

TEST(WindowsPorts, AParentOfAPresentDeviceIsAnotherDevicesId) {
  const auto ids = presentDeviceInstanceIds();
  std::size_t withParent = 0;
  for (const auto& id : ids) {
    const auto parent = _parentInstanceIdOf(id);
    if (!parent) continue;
    ++withParent;
    EXPECT_FALSE(parent->empty()) << id;
    EXPECT_NE(*parent, id);
    EXPECT_LE(parent->size(), 200u) << id;
  }
  std::cout << "devices: " << ids.size() << ", with a parent found: " << withParent << "\n";
}

using WindowsDiscovery = VirtualTimeTest;

// Each discovery worker loads cfgmgr32 for itself and lets it go when it ends.
TEST_F(WindowsDiscovery, ManyShortLivedWorkersEachLoadTheConfigurationManager) {
  const auto ids = presentDeviceInstanceIds();
  const std::string someId = ids.empty() ? std::string(R"(ROOT\NONE\0000)") : ids.front();
  const auto expected = _parentInstanceIdOf(someId);
  std::vector<Future<std::vector<PortInfo>>> runs;
  for (int i = 0; i < 20; ++i) {
    runs.push_back(systemPortsFrom([someId] {
      const auto parent = _parentInstanceIdOf(someId);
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
