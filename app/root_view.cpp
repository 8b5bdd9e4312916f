/*
 * Builds the program's single top-level widget and keeps its theme in step with the settings and
 * the desktop. The constructor starts the lanes, installs the first theme and then adds the
 * screen. Later changes come from the theme setting's listener or from setSystemBrightness; both
 * end in _switchTheme, which starts a tween whose frames call _onThemeFrame to blend and install
 * the theme. createRootView ties this to the desktop, and keepAwakeWhileHubPresent turns Hub
 * presence into wake-lock requests.
 */
#include "app/root_view.h"

#include <QLocale>
#include <QObject>
#include <QVBoxLayout>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/ui/scoreboard_screen.h"
#include "app/ui/widgets/frame_tween.h"
#include "platform/resources/app_version.h"

namespace zentik {

RootView::RootView(ProviderContainer& root, Platform platform, QWidget* parent)
    : QWidget(parent),
      _root(root),
      _platform(std::move(platform)),
      _light(buildTheme(Brightness::light)),
      _dark(buildTheme(Brightness::dark)),
      _change(std::make_unique<FrameTween>(themeChange, [this] { _onThemeFrame(); })) {
  setWindowTitle(QString::fromUtf8(programTitle()));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

  // First the wake-lock listen: it creates the scoreboard and so starts the
  // Hub search.
  _wakeLockListen = _platform.wakeLock ? keepAwakeWhileHubPresent(root, _platform.wakeLock) : runLanes(root);

  _themeMode = root.read(settingsProvider).themeMode;
  _themeModeListen = root.listenSelected(
      settingsProvider, [](const Settings& s) { return s.themeMode; },
      [this](ThemeMode, ThemeMode mode) {
        _themeMode = mode;
        _switchTheme();
      });
  // All three start equal, so the first theme appears without a transition and _switchTheme has a
  // valid target to compare with.
  _target = _shown = _from = _wanted() == Brightness::dark ? _dark : _light;
  installTheme(this, _shown);

  _screen = new ScoreboardScreen(root, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_screen);
}

RootView::~RootView() {
  // The theme listener captures this, so it must not fire once the members start to go.
  _wakeLockListen.cancel();
  _themeModeListen.cancel();
}

void RootView::setSystemBrightness(Brightness brightness) {
  if (brightness == _platform.systemBrightness) return;
  // Stored even while the setting forces light or dark, so a later switch to "system" finds the
  // current value.
  _platform.systemBrightness = brightness;
  _switchTheme();
}

Brightness RootView::_wanted() const {
  switch (_themeMode) {
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::system:
      break;
  }
  return _platform.systemBrightness;
}

void RootView::_switchTheme() {
  const Brightness wanted = _wanted();
  // Compared with the target, not with what is shown: a repeated request during a change does not
  // restart it.
  if (wanted == _target.brightness) return;
  // From what is on screen now, also half way through another change.
  _from = _shown;
  // For example, a return to light half way to dark runs from the half-dark mix back to _light.
  _target = wanted == Brightness::dark ? _dark : _light;
  _change->start();
}

void RootView::_onThemeFrame() {
  const double t = _change->progress();
  // The last frame installs the target itself rather than a blend, so no rounding is left in the
  // final colours.
  _shown = t >= 1.0 ? _target : lerpTheme(_from, _target, t);
  installTheme(this, _shown);
}

RootView* createRootView(ProviderContainer& root, DesktopSettings& desktop, std::shared_ptr<WakeLock> wakeLock) {
  const auto brightness = [](bool dark) { return dark ? Brightness::dark : Brightness::light; };
  // Must come before prefersDark() is read below, or the view could start on a scheme the desktop
  // has not yet reported.
  desktop.waitForFirstAnswer(desktopAnswerWait);
  auto* view =
      new RootView(root, {.wakeLock = std::move(wakeLock), .systemBrightness = brightness(desktop.prefersDark())});
  // "System" theme mode follows the desktop's colour scheme live.
  Subscription scheme =
      desktop.onPrefersDarkChanged([view, brightness](bool dark) { view->setSystemBrightness(brightness(dark)); });
  // The desktop's callback holds a bare pointer to the view, so the subscription ends with the
  // view.
  QObject::connect(view, &QObject::destroyed, [scheme]() mutable { scheme.cancel(); });
  return view;
}

Subscription keepAwakeWhileHubPresent(ProviderContainer& root, std::shared_ptr<WakeLock> wakeLock) {
  return runLanes(root, [wakeLock](bool present) { unawaited(wakeLock->toggle(present)); });
}

}  // namespace zentik
