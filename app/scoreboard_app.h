#pragma once
// The module's root view: the scoreboard screen under the theme in force.
//
//   auto root = startModule(preferencesPath);              // app/entry.h
//   auto* app = new ScoreboardApp(*root, {
//       .wakeLock = systemWakeLock(),
//       .systemBrightness = desktopIsDark ? Brightness::dark : Brightness::light});
//   window->setCentralWidget(app);
//   // follow the desktop's colour scheme:
//   ... app->setSystemBrightness(Brightness::dark);
//
// On construction it listens to the scoreboard for the wake lock (held while
// a Hub is present; this also creates the scoreboard, so the Hub search
// starts), builds the light and the dark theme once, installs the one the
// theme setting asks for ("system" follows setSystemBrightness) and shows
// ScoreboardScreen as its only content. Later changes of the theme in force,
// from the setting or the desktop, are animated over 200 ms, frame by frame
// on the main thread's Scheduler; nothing ticks once the change is done.
//
// The root scope must outlive the view: destroy the view first, then the
// scope (which closes the Hub's port).

#include <QWidget>
#include <memory>

#include "app/service/settings.h"
#include "app/ui/theme.h"
#include "platform/providers.h"
#include "platform/wake_lock.h"

namespace zentik {

class ScoreboardScreen;
class FrameTween;

class ScoreboardApp : public QWidget {
 public:
  static constexpr const char* title = "Zentik Scoreboard";
  static constexpr auto themeChange = std::chrono::milliseconds(200);

  // What the root view needs from the platform.
  struct Platform {
    std::shared_ptr<WakeLock> wakeLock;
    // The desktop's colour scheme at start; "system" theme mode follows it.
    Brightness systemBrightness = Brightness::light;
  };

  ScoreboardApp(ProviderContainer& root, Platform platform, QWidget* parent = nullptr);
  ~ScoreboardApp() override;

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
  ProviderSubscription _wakeLockListen;
  ProviderSubscription _themeModeListen;
  ThemeMode _themeMode;
  ScoreboardTheme _light;
  ScoreboardTheme _dark;
  ScoreboardTheme _shown;   // installed now; part way through a change
  ScoreboardTheme _from;    // where the running change started
  ScoreboardTheme _target;  // where it ends
  std::unique_ptr<FrameTween> _change;
  ScoreboardScreen* _screen;
};

}  // namespace zentik
