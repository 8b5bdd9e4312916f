#include <windows.h>

#include <iterator>

#include "platform/desktop_appearance.h"

namespace zentik {

namespace {

constexpr const wchar_t* personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// A fresh profile may not have the key yet: then the nearest parent that
// exists is watched, with its subtree, so that the key's making is heard too.
constexpr const wchar_t* watchedKeys[] = {
    personalizeKey,
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes",
    L"Software\\Microsoft\\Windows\\CurrentVersion",
};
constexpr const wchar_t* windowClass = L"ZentikDesktopAppearanceWatch";
// Posted by the thread pool's wait when the registry has signalled.
constexpr UINT registryChanged = WM_APP + 1;

// This library's own module: with it the window class goes with the code
// that handles its messages (an executable or the module DLL).
HINSTANCE ownModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ownModule), &module);
  return module;
}

}  // namespace

DesktopAppearance readDesktopAppearance() {
  DesktopAppearance appearance;
  DWORD lightTheme = 1;
  DWORD size = sizeof lightTheme;
  if (RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme,
                   &size) == ERROR_SUCCESS) {
    appearance.prefersDark = lightTheme == 0;
  }
  BOOL animate = TRUE;
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) appearance.reduceAnimations = !animate;
  return appearance;
}

struct DesktopAppearanceWatch::Impl {
  std::function<void()> changed;
  HWND window = nullptr;
  HKEY key = nullptr;
  bool keyIsPersonalize = false;
  HANDLE event = nullptr;  // auto-reset; the registry signals it
  HANDLE wait = nullptr;   // the thread pool's wait on it

  void watchRegistry() {
    // Only a parent is given up for a deeper key: closing a key signals its
    // notification, which must not come back here for ever.
    if (!keyIsPersonalize) {
      for (std::size_t i = 0; i < std::size(watchedKeys); ++i) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, watchedKeys[i], 0, KEY_NOTIFY, &opened) != ERROR_SUCCESS) continue;
        if (key) RegCloseKey(key);
        key = opened;
        keyIsPersonalize = i == 0;
        break;
      }
    }
    if (!key) return;
    const DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
    if (RegNotifyChangeKeyValue(key, keyIsPersonalize ? FALSE : TRUE, filter, event, TRUE) != ERROR_SUCCESS &&
        keyIsPersonalize) {
      // The key was deleted under us: watch from its parents again.
      keyIsPersonalize = false;
      watchRegistry();
    }
  }

  static void CALLBACK signalled(void* self, BOOLEAN) {
    PostMessageW(static_cast<Impl*>(self)->window, registryChanged, 0, 0);
  }

  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_SETTINGCHANGE) {
      const auto* area = reinterpret_cast<const wchar_t*>(lparam);
      if (wparam == SPI_SETCLIENTAREAANIMATION || (area && lstrcmpW(area, L"ImmersiveColorSet") == 0)) {
        self->changed();
      }
      return 0;
    }
    if (self && message == registryChanged) {
      self->watchRegistry();
      self->changed();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
};

DesktopAppearanceWatch::DesktopAppearanceWatch(std::function<void()> changed) : _impl(std::make_unique<Impl>()) {
  _impl->changed = std::move(changed);
  const HINSTANCE module = ownModule();
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &Impl::procedure;
  cls.hInstance = module;
  cls.lpszClassName = windowClass;
  RegisterClassExW(&cls);  // already there from an earlier watch: as good
  // Top-level and never shown: broadcasts reach it, nobody sees it.
  _impl->window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module,
                                  _impl.get());
  if (!_impl->window) return;
  _impl->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!_impl->event) return;
  _impl->watchRegistry();
  RegisterWaitForSingleObject(&_impl->wait, _impl->event, &Impl::signalled, _impl.get(), INFINITE,
                              WT_EXECUTEDEFAULT);
}

DesktopAppearanceWatch::~DesktopAppearanceWatch() {
  // In this order: no more posts, then no window to post to (what is still
  // queued for it goes with it), then the key, whose closing may signal.
  if (_impl->wait) UnregisterWaitEx(_impl->wait, INVALID_HANDLE_VALUE);
  if (_impl->window) DestroyWindow(_impl->window);
  if (_impl->key) RegCloseKey(_impl->key);
  if (_impl->event) CloseHandle(_impl->event);
}

}  // namespace zentik
