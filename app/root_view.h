#pragma once
// The module's root view, as the engine receives it: the scoreboard built in
// the root scope, with what the desktop says about its appearance.

#include <QWidget>
#include <memory>

#include "platform/providers.h"
#include "platform/qt/desktop_settings.h"
#include "platform/wake_lock.h"

namespace zentik {

// A new root view, not yet shown. It reads its providers from `root` and
// follows `desktop` live; both must outlive it.
QWidget* createRootView(ProviderContainer& root, DesktopSettings& desktop, std::shared_ptr<WakeLock> wakeLock);

}  // namespace zentik
