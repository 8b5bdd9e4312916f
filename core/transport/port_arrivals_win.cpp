// The arrival watch on Windows: a message-only window, owned by the watch's
// worker, registered for the COM-port device interface. The worker sleeps in
// GetMessage until the system sends a device message or the watch is stopped.

// clang-format off
#include "core/transport/windows_setupapi.h"
#include <dbt.h>
// clang-format on

#include <cwchar>
#include <optional>
#include <string>

#include "core/transport/port_arrivals_internal.h"

namespace zentik {

namespace {

// The serial device a DBT_DEVICEARRIVAL names; none for other kinds
// (volumes, handles) and for anything that is not an arrival.
std::optional<std::string> arrivedPort(WPARAM event, LPARAM data) {
  if (event != DBT_DEVICEARRIVAL || data == 0) return std::nullopt;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(data);
    return toUtf8(device->dbcc_name, std::wcslen(device->dbcc_name));
  }
  if (header->dbch_devicetype == DBT_DEVTYP_PORT) {
    const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT_W*>(data);
    return toUtf8(port->dbcp_name, std::wcslen(port->dbcp_name));
  }
  return std::nullopt;
}

LRESULT CALLBACK watchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE) {
    const auto* notices = reinterpret_cast<const SendPort*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (notices) {
      if (auto device = arrivedPort(wParam, lParam)) notices->send(PortArrivalNotice{std::move(*device)});
    }
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void runPortArrivalWatcher(const SendPort& notices) {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = watchWindowProc;
  windowClass.hInstance = module;
  windowClass.lpszClassName = portArrivalWindowClass;
  // Several watches (one per lane) share the class.
  if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  const HWND window =
      CreateWindowExW(0, portArrivalWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (!window) return;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&notices));

  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = comPortInterfaceGuid;
  // Without it only broadcasts reach the window, and the system broadcasts
  // port arrivals to top-level windows only; the window still runs, so that
  // a message handed to it is still read.
  const HDEVNOTIFY registration = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);

  // The window made the thread's message queue, so the quit always lands.
  const DWORD thread = GetCurrentThreadId();
  Worker::setInterrupt([thread] { PostThreadMessageW(thread, WM_QUIT, 0, 0); });
  notices.send(PortArrivalWatchReady{registration != nullptr});
  MSG message;
  while (!Worker::stopRequested() && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  Worker::setInterrupt({});

  if (registration) UnregisterDeviceNotification(registration);
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

}  // namespace zentik
