// The desktop's appearance on Windows: read at once, so the first answer is
// in before anything is drawn, and read again whenever the desktop tells of
// a change (platform/desktop_appearance.h). Qt's event loop dispatches the
// watch's window messages like any other window's on the main thread.

#include "platform/desktop_appearance.h"
#include "platform/qt/desktop_settings.h"

namespace zentik {

namespace {

class WindowsDesktopSettings : public DesktopSettings {
 public:
  WindowsDesktopSettings() : _watch([this] { apply(readDesktopAppearance()); }) {
    apply(readDesktopAppearance());
    setAnswered();
  }

 private:
  void apply(const DesktopAppearance& appearance) {
    setPrefersDark(appearance.prefersDark);
    setReduceAnimations(appearance.reduceAnimations);
  }

  DesktopAppearanceWatch _watch;
};

}  // namespace

std::unique_ptr<DesktopSettings> systemDesktopSettings() { return std::make_unique<WindowsDesktopSettings>(); }

}  // namespace zentik
