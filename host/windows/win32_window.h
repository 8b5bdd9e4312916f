#pragma once
// The program's generic top-level window: window class registration,
// creation at the nearest monitor's DPI, the title bar that follows the
// user's light or dark app mode, the minimum size, one child window kept
// filling the client area and focused, and the end of the message loop when
// the window goes away.
//
// Subclasses hook in through the virtual operations; the order of the slots
// (destructor, HandleMessage, OnOpened, OnClosing) is part of the contract.
// Failures are reported by the bool results, never by dialogs.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace zentik::host {

// The window class of the program's top-level windows.
inline constexpr const wchar_t* windowClassName = L"SCOREBOARD_HOST_WINDOW";
// The icon group of the program's resources.
inline constexpr int programIconId = 101;

struct WindowOrigin {
  int x = 0;
  int y = 0;
};
struct WindowSize {
  int width = 0;
  int height = 0;
};

// The seam through which the title bar's attribute is set
// (DwmSetWindowAttribute's shape).
using SetWindowAttributeFunction = HRESULT(WINAPI*)(HWND hwnd, DWORD attribute, LPCVOID value, DWORD size);

class Win32Window {
 public:
  // `setWindowAttribute` themes the title bar; null is the system's.
  explicit Win32Window(SetWindowAttributeFunction setWindowAttribute = nullptr);
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // Creates the native window, hidden, at `origin` with `size` in logical
  // pixels (1/96 inch) scaled to the DPI of the monitor nearest to the
  // origin. A second Open destroys the earlier native window first.
  bool Open(const std::wstring& title, WindowOrigin origin, WindowSize size);
  // Shows the window; the result is ShowWindow's.
  bool Reveal();
  void Teardown();
  // Makes `child` the window's content: parented, filling the client area
  // and focused.
  void SetContent(HWND child);
  HWND NativeHandle() const { return _window; }
  void SetExitOnClose(bool value) { _exitOnClose = value; }
  RECT ContentBounds() const;

  // How many Win32Window objects exist.
  static long LiveWindowCount();
  // Whether the window class is registered at the moment.
  static bool IsClassRegistered();

 protected:
  virtual bool OnOpened();
  virtual void OnClosing();

 private:
  friend LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  bool _exitOnClose = false;
  HWND _window = nullptr;
  HWND _content = nullptr;
  SetWindowAttributeFunction _setWindowAttribute;
};

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Dark title bar when the user's AppsUseLightTheme is 0, light when it is
// anything else; nothing at all when the value cannot be read.
void ApplySystemTheme(HWND hwnd);
void ApplySystemTheme(HWND hwnd, SetWindowAttributeFunction setAttribute);

}  // namespace zentik::host
