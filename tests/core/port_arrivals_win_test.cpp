// The Windows watcher's window, handed the device messages the system would
// send (run under Wine, which has no Plug and Play devices to plug in).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
#include "core/transport/windows_setupapi.h"
#include <dbt.h>
// clang-format on

#include "tests/core/port_arrivals_watcher.h"

namespace zentik {
namespace {

// A device message's record as the system lays it out: the fixed part, then
// the name from `nameAt` on.
std::vector<unsigned char> deviceRecord(DWORD type, std::size_t nameAt, const std::wstring& name) {
  std::vector<unsigned char> bytes(nameAt + (name.size() + 1) * sizeof(wchar_t), 0);
  auto* header = reinterpret_cast<DEV_BROADCAST_HDR*>(bytes.data());
  header->dbch_size = static_cast<DWORD>(bytes.size());
  header->dbch_devicetype = type;
  std::memcpy(bytes.data() + nameAt, name.c_str(), name.size() * sizeof(wchar_t));
  return bytes;
}
std::vector<unsigned char> interfaceRecord(const std::wstring& name) {
  return deviceRecord(DBT_DEVTYP_DEVICEINTERFACE, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), name);
}
std::vector<unsigned char> portRecord(const std::wstring& name) {
  return deviceRecord(DBT_DEVTYP_PORT, offsetof(DEV_BROADCAST_PORT_W, dbcp_name), name);
}

// This program's watcher window: message-only windows are looked up across
// the desktop, which other programs of the same Wine prefix share.
HWND ownWatcherWindow() {
  for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, portArrivalWindowClass, nullptr); w;
       w = FindWindowExW(HWND_MESSAGE, w, portArrivalWindowClass, nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

TEST_F(PortArrivalWatcher, ReportsArrivedPortsAndInterfacesAndNothingElse) {
  ASSERT_TRUE(clock.pumpUntil([&] { return ready || ended; }));
  ASSERT_TRUE(ready) << "no window could be made";
  // Wine takes the registration, though it has no serial devices to plug in.
  EXPECT_TRUE(registered) << "the system refused the device notices";
  const HWND window = ownWatcherWindow();
  ASSERT_NE(window, nullptr);

  const std::wstring hub = L"\\\\?\\USB#VID_1915&PID_0001#E1A2B3C4D5#{86e0d1e0-8089-11d0-9ce4-08003e301f73}";
  auto removed = interfaceRecord(hub);
  DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0};
  auto port = portRecord(L"COM9");
  auto arrived = interfaceRecord(hub);
  const auto send = [&](WPARAM event, const void* record) {
    return SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record));
  };
  EXPECT_EQ(send(DBT_DEVICEREMOVECOMPLETE, removed.data()), TRUE);
  EXPECT_EQ(send(DBT_DEVICEARRIVAL, &volume), TRUE);
  EXPECT_EQ(send(DBT_DEVNODES_CHANGED, nullptr), TRUE);
  EXPECT_EQ(send(DBT_DEVICEARRIVAL, port.data()), TRUE);
  EXPECT_EQ(send(DBT_DEVICEARRIVAL, arrived.data()), TRUE);
  ASSERT_TRUE(clock.pumpUntil([&] { return notices.size() >= 2; }));
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "COM9", "\\\\?\\USB#VID_1915&PID_0001#E1A2B3C4D5#{86e0d1e0-8089-11d0-9ce4-08003e301f73}"}));

  worker->kill();
  EXPECT_EQ(ownWatcherWindow(), nullptr) << "the window is gone";
}

}  // namespace
}  // namespace zentik
