#pragma once
// The module's root view, as the engine receives it: the scoreboard screen
// under the theme in force, built in the root scope.
//
//   auto root = startModule(options, preferencesPath);   // app/startup.h
//   QWidget* view = createRootView(*root, *desktop, systemWakeLock());
//
// The window stays hidden until the view's first frame, so that frame must
// already wear the desktop's colour scheme: createRootView waits for the
// desktop's first answer, at most `desktopAnswerWait`, and chooses the theme
// from it without a transition. After that bound the light theme is chosen;
// an answer that comes later is a change like any other, and is animated.
//
// On construction the view listens to the scoreboard for the wake lock (held
// while a Hub is present; this also creates the scoreboard, so the Hub search
// starts), builds the light and the dark theme once, installs the one the
// theme setting asks for ("system" follows setSystemBrightness) and shows
// ScoreboardScreen as its only content. Later changes of the theme in force,
// from the setting or the desktop, are animated over 200 ms, frame by frame
// on the main thread's Scheduler; nothing ticks once the change is done.
//
// The root scope must outlive the view: destroy the view first, then the
// scope (which closes the Hub's port).

#include <QWidget>
#include <chrono>
#include <memory>

#include "app/service/settings.h"
#include "app/ui/theme.h"
#include "platform/runtime/providers.h"
#include "platform/qt/desktop_settings.h"
#include "platform/system/wake_lock.h"

namespace zentik {

class ScoreboardScreen;
class FrameTween;

inline constexpr Duration desktopAnswerWait = std::chrono::milliseconds(150);

class RootView : public QWidget {
 public:
  static constexpr auto themeChange = std::chrono::milliseconds(200);

  // What the root view needs from the platform.
  struct Platform {
    std::shared_ptr<WakeLock> wakeLock;
    // The desktop's colour scheme at start; "system" theme mode follows it.
    Brightness systemBrightness = Brightness::light;
  };

  RootView(ProviderContainer& root, Platform platform, QWidget* parent = nullptr);
  ~RootView() override;

  // The desktop's colour scheme changed.
  void setSystemBrightness(Brightness brightness);

  // The brightness of the theme the screen moves to (or shows).
  Brightness brightness() const { return _target.brightness; }
  ScoreboardScreen* screen() const { return _screen; }

 private:
  Brightness _wanted() const;
  void _switchTheme();
  void _onThemeFrame();

  ProviderContainer& _root;
  Platform _platform;
  Subscription _wakeLockListen;
  Subscription _themeModeListen;
  ThemeMode _themeMode;
  ScoreboardTheme _light;
  ScoreboardTheme _dark;
  ScoreboardTheme _shown;   // installed now; part way through a change
  ScoreboardTheme _from;    // where the running change started
  ScoreboardTheme _target;  // where it ends
  std::unique_ptr<FrameTween> _change;
  ScoreboardScreen* _screen;
};

// A new root view, not yet shown, on the desktop's colour scheme and
// following it live. `root` and `desktop` must outlive it.
RootView* createRootView(ProviderContainer& root, DesktopSettings& desktop, std::shared_ptr<WakeLock> wakeLock);

// The wake-lock rule: runs every lane (and so starts the Hub search) and
// holds the screen wake lock while a Hub is present on any lane: taken when
// the first lane's link leaves `searching`, released when the last one
// returns there. The initial state does not touch it.
Subscription keepAwakeWhileHubPresent(ProviderContainer& root, std::shared_ptr<WakeLock> wakeLock);

}  // namespace zentik
