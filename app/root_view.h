#pragma once
// The module's root view, as the engine receives it: the scoreboard built in
// the root scope, with what the desktop says about its appearance.
//
// The window stays hidden until the view's first frame, so that frame must
// already wear the desktop's colour scheme: building the view waits for the
// desktop's first answer, at most `desktopAnswerWait`, and chooses the theme
// from it without a transition. After that bound the light theme is chosen;
// an answer that comes later is a change like any other, and is animated.

#include <QWidget>
#include <memory>

#include "platform/providers.h"
#include "platform/qt/desktop_settings.h"
#include "platform/wake_lock.h"

namespace zentik {

inline constexpr Duration desktopAnswerWait = std::chrono::milliseconds(150);

// A new root view, not yet shown. It reads its providers from `root` and
// follows `desktop` live; both must outlive it.
QWidget* createRootView(ProviderContainer& root, DesktopSettings& desktop, std::shared_ptr<WakeLock> wakeLock);

}  // namespace zentik
