/*
 * Builds the root view with the desktop's current brightness and keeps it following later changes
 * until the view is destroyed.
 */
#include "app/root_view.h"

#include <QObject>

#include "app/scoreboard_app.h"

namespace zentik {

QWidget* createRootView(ProviderContainer& root, DesktopSettings& desktop, std::shared_ptr<WakeLock> wakeLock) {
  const auto brightness = [](bool dark) { return dark ? Brightness::dark : Brightness::light; };
  desktop.waitForFirstAnswer(desktopAnswerWait);
  auto* app = new ScoreboardApp(
      root, {.wakeLock = std::move(wakeLock), .systemBrightness = brightness(desktop.prefersDark())});
  // "System" theme mode follows the desktop's colour scheme live.
  Subscription scheme =
      desktop.onPrefersDarkChanged([app, brightness](bool dark) { app->setSystemBrightness(brightness(dark)); });
  // The listener holds a bare pointer to app, so it must end with the view; desktop outlives it
  // and could still report a change.
  QObject::connect(app, &QObject::destroyed, [scheme]() mutable { scheme.cancel(); });
  return app;
}

}  // namespace zentik
