#pragma once
// What the Windows desktop says about the look it wants, read where Windows
// keeps it, and a watch that hears when it changes. Plain Win32, no Qt.
//
//   dark mode          AppsUseLightTheme in the user's Personalize key
//                      (HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize):
//                      0 is dark; any other value, none, or one that is not a
//                      DWORD is light
//   fewer animations   SystemParametersInfo(SPI_GETCLIENTAREAANIMATION) off
//
// Windows itself tells a change in two ways, and the watch listens to both:
// a WM_SETTINGCHANGE broadcast to the top-level windows ("ImmersiveColorSet"
// when the app mode changes, SPI_SETCLIENTAREAANIMATION for the animations),
// and the registry's own change notification of the Personalize key, which
// also catches a value written by any other program (reg.exe, a policy) that
// broadcasts nothing.
//
//   DesktopAppearanceWatch watch([] { apply(readDesktopAppearance()); });
//
// The watch owns a hidden top-level window, not a message-only one: those
// get no broadcasts. Its callback runs on the thread that made the watch,
// from that thread's message loop (Qt's, or any other), and tells only that
// something may have changed: read again and compare.

#ifdef _WIN32

#include <functional>
#include <memory>

namespace zentik {

struct DesktopAppearance {
  bool prefersDark = false;
  bool reduceAnimations = false;
  bool operator==(const DesktopAppearance&) const = default;
};

DesktopAppearance readDesktopAppearance();

class DesktopAppearanceWatch {
 public:
  // Starts watching at once. Main thread (a thread with a message loop) only.
  explicit DesktopAppearanceWatch(std::function<void()> changed);
  // No callback runs after this returns.
  ~DesktopAppearanceWatch();
  DesktopAppearanceWatch(const DesktopAppearanceWatch&) = delete;
  DesktopAppearanceWatch& operator=(const DesktopAppearanceWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace zentik

#endif  // _WIN32
