/*
 * Registers the window class, creates one native window per Win32Window object and routes its
 * messages back to that object. Open runs Teardown, registers the class if needed and calls
 * CreateWindowExW, during which WindowProcedure ties the handle to the object; from then on
 * messages go to the virtual HandleMessage. The registration flag and the count of live objects
 * are shared by the whole program, and the class is given up when the last object is destroyed.
 * SetContent needs an opened window, since it measures that window's client area.
 */
#include "host/windows/win32_window.h"

#include <dwmapi.h>

#include "platform/engine/desktop_embedding.h"

namespace zentik::host {

namespace {

// Made on first use and never freed, so that it outlives every window.
struct WindowClassRegistry {
  bool registered = false;
};

WindowClassRegistry& Registry() {
  static auto* registry = new WindowClassRegistry;
  return *registry;
}

// Counts Win32Window objects, not native windows: an object that was never opened counts too. It
// is a plain number without interlocking, so objects belong on one thread.
LONG liveWindows = 0;

// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDK headers.
constexpr DWORD useImmersiveDarkMode = 20;

void RegisterWindowClass() {
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(programIconId));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Without a brush the system does not erase the client area; the child window is expected to
  // cover it.
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = windowClassName;
  RegisterClassW(&windowClass);  // a failure shows as CreateWindowExW failing
}

// The window's non-client area (caption, borders) follows its DPI, where the
// system has the call: it exists from Windows 10 1607 on.
void EnableNonClientDpiScalingIfPresent(HWND hwnd) {
  // The function is looked up at run time because a direct import would keep the program from
  // starting where it does not exist. FreeLibrary balances the reference taken here.
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (!user32) return;
  using EnableFunction = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(hwnd);
  FreeLibrary(user32);
}

// Truncates toward zero. At 144 DPI the scale is 1.5, so 360 becomes 540.
int Scaled(int logical, double scale) { return static_cast<int>(logical * scale); }

}  // namespace

Win32Window::Win32Window(SetWindowAttributeFunction setWindowAttribute)
    : _setWindowAttribute(setWindowAttribute ? setWindowAttribute : &DwmSetWindowAttribute) {
  ++liveWindows;
}

Win32Window::~Win32Window() {
  // The count drops before Teardown, so that the last object sees zero there and unregisters the
  // class. OnClosing resolves to the base version here, because the subclass part is already gone;
  // a subclass that needs its own must call Teardown in its own destructor.
  --liveWindows;
  Teardown();
}

long Win32Window::LiveWindowCount() { return liveWindows; }

bool Win32Window::IsClassRegistered() { return Registry().registered; }

bool Win32Window::Open(const std::wstring& title, WindowOrigin origin, WindowSize size) {
  // This object is still counted, so destroying its earlier window leaves the class registered.
  Teardown();
  if (!Registry().registered) {
    RegisterWindowClass();
    Registry().registered = true;
  }
  const POINT point{origin.x, origin.y};
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  const double scale = ZentikGetDpiForMonitor(monitor) / 96.0;
  HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, Scaled(origin.x, scale),
                                Scaled(origin.y, scale), Scaled(size.width, scale), Scaled(size.height, scale),
                                nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  ApplySystemTheme(window, _setWindowAttribute);
  // A false from OnOpened is passed on with the native window still in place, until Teardown or
  // the destructor.
  return OnOpened();
}

// ShowWindow tells whether the window was visible before, so revealing a hidden window gives false
// even though it worked.
bool Win32Window::Reveal() { return ShowWindow(_window, SW_SHOWNORMAL) != 0; }

void Win32Window::Teardown() {
  // DestroyWindow below sends WM_DESTROY synchronously, and its handler calls Teardown again.
  // OnClosing can therefore run more than once for one window, and overrides must tolerate that.
  OnClosing();
  if (_window) {
    DestroyWindow(_window);
    _window = nullptr;
  }
  if (liveWindows == 0) {
    UnregisterClassW(windowClassName, nullptr);
    Registry().registered = false;
  }
}

void Win32Window::SetContent(HWND child) {
  _content = child;
  // MoveWindow takes a child's position relative to its parent's client area, so the parent is set
  // first.
  SetParent(child, _window);
  const RECT bounds = ContentBounds();
  MoveWindow(child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
  SetFocus(_content);
}

RECT Win32Window::ContentBounds() const {
  RECT bounds{};
  GetClientRect(_window, &bounds);
  return bounds;
}

bool Win32Window::OnOpened() { return true; }

void Win32Window::OnClosing() {}

LRESULT Win32Window::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // The system is already destroying the window; clearing the handle first keeps Teardown from
      // calling DestroyWindow on it again.
      _window = nullptr;
      Teardown();
      if (_exitOnClose) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      // The new size brings a WM_SIZE, which in turn refits the content.
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (_content) {
        const RECT bounds = ContentBounds();
        MoveWindow(_content, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (_content) SetFocus(_content);
      return 0;
    case WM_GETMINMAXINFO: {
      const double scale = GetDpiForWindow(hwnd) / 96.0;
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // The limits are in physical pixels: at 120 DPI, 360 by 420 becomes 450 by 525.
      info->ptMinTrackSize.x = Scaled(360, scale);
      info->ptMinTrackSize.y = Scaled(420, scale);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(hwnd, _setWindowAttribute);
      return 0;
    default:
      // `hwnd` rather than `_window`: the two differ only after WM_DESTROY,
      // when WM_NCDESTROY still needs the default handling of its window.
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* window = static_cast<Win32Window*>(create->lpCreateParams);
    // CreateWindowExW passed `this` as the creation parameter. Storing it now lets the messages
    // that follow, still inside CreateWindowExW, find their object; those that come before
    // WM_NCCREATE find null and get the default handling.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    EnableNonClientDpiScalingIfPresent(hwnd);
    window->_window = hwnd;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
    return window->HandleMessage(hwnd, message, wparam, lparam);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void ApplySystemTheme(HWND hwnd) { ApplySystemTheme(hwnd, &DwmSetWindowAttribute); }

void ApplySystemTheme(HWND hwnd, SetWindowAttributeFunction setAttribute) {
  DWORD lightTheme = 0;
  DWORD size = sizeof lightTheme;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
  // Leaves the title bar as it is, rather than guessing a theme.
  if (status != ERROR_SUCCESS) return;
  const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
  setAttribute(hwnd, useImmersiveDarkMode, &dark, sizeof dark);
}

}  // namespace zentik::host
