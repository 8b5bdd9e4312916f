#include "host/windows/win32_window.h"

#include <dwmapi.h>

#include "platform/engine/desktop_embedding.h"

namespace zentik::host {

namespace {

// Made on first use and never freed, so that it outlives every window.
struct WindowClassRegistry {
  bool registered = false;
};

WindowClassRegistry& registry() {
  static auto* registry = new WindowClassRegistry;
  return *registry;
}

LONG liveWindows = 0;

// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDK headers.
constexpr DWORD useImmersiveDarkMode = 20;

void registerWindowClass() {
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(programIconId));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = windowClassName;
  RegisterClassW(&windowClass);  // a failure shows as CreateWindowExW failing
}

// The window's non-client area (caption, borders) follows its DPI, where the
// system has the call: it exists from Windows 10 1607 on.
void enableNonClientDpiScalingIfPresent(HWND hwnd) {
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (!user32) return;
  using EnableFunction = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(hwnd);
  FreeLibrary(user32);
}

int scaled(int logical, double scale) { return static_cast<int>(logical * scale); }

}  // namespace

Win32Window::Win32Window(SetWindowAttributeFunction setWindowAttribute)
    : _setWindowAttribute(setWindowAttribute ? setWindowAttribute : &DwmSetWindowAttribute) {
  ++liveWindows;
}

Win32Window::~Win32Window() {
  --liveWindows;
  teardown();
}

bool Win32Window::isClassRegistered() { return registry().registered; }

bool Win32Window::open(const std::wstring& title, WindowOrigin origin, WindowSize size) {
  teardown();
  if (!registry().registered) {
    registerWindowClass();
    registry().registered = true;
  }
  const POINT point{origin.x, origin.y};
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  const double scale = ZentikGetDpiForMonitor(monitor) / 96.0;
  HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale),
                                nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  applySystemTheme(window, _setWindowAttribute);
  return onOpened();
}

bool Win32Window::reveal() { return ShowWindow(_window, SW_SHOWNORMAL) != 0; }

void Win32Window::teardown() {
  onClosing();
  if (_window) {
    DestroyWindow(_window);
    _window = nullptr;
  }
  if (liveWindows == 0) {
    UnregisterClassW(windowClassName, nullptr);
    registry().registered = false;
  }
}

void Win32Window::setContent(HWND child) {
  _content = child;
  SetParent(child, _window);
  const RECT bounds = contentBounds();
  MoveWindow(child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
  SetFocus(_content);
}

RECT Win32Window::contentBounds() const {
  RECT bounds{};
  GetClientRect(_window, &bounds);
  return bounds;
}

bool Win32Window::onOpened() { return true; }

void Win32Window::onClosing() {}

LRESULT Win32Window::handleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      _window = nullptr;
      teardown();
      if (_exitOnClose) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (_content) {
        const RECT bounds = contentBounds();
        MoveWindow(_content, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (_content) SetFocus(_content);
      return 0;
    case WM_GETMINMAXINFO: {
      const double scale = GetDpiForWindow(hwnd) / 96.0;
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = scaled(360, scale);
      info->ptMinTrackSize.y = scaled(420, scale);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applySystemTheme(hwnd, _setWindowAttribute);
      return 0;
    default:
      // `hwnd` rather than `_window`: the two differ only after WM_DESTROY,
      // when WM_NCDESTROY still needs the default handling of its window.
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* window = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    enableNonClientDpiScalingIfPresent(hwnd);
    window->_window = hwnd;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
    return window->handleMessage(hwnd, message, wparam, lparam);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void applySystemTheme(HWND hwnd) { applySystemTheme(hwnd, &DwmSetWindowAttribute); }

void applySystemTheme(HWND hwnd, SetWindowAttributeFunction setAttribute) {
  DWORD lightTheme = 0;
  DWORD size = sizeof lightTheme;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
  if (status != ERROR_SUCCESS) return;
  const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
  setAttribute(hwnd, useImmersiveDarkMode, &dark, sizeof dark);
}

}  // namespace zentik::host
