#pragma once
// The row of controls at the top of the scoreboard: the logo (About), the
// connection status, the layout switch, Clear, the sound and theme switches
// and full screen.
//
// It shows the values it is given and calls the actions it is given; it
// reads no providers. The screen hands it new values with setValues().
//
// - 72 high, inset 8 left and right.
// - Compact when the *window* (not the bar) is narrower than 560 logical
//   pixels: the layout switch and the sound and theme buttons fold into one
//   settings menu.
// - Clear is enabled exactly while the state holds a shot, whatever the
//   readout shows (a kept shot is hidden while no Hub is connected, and
//   Clear still clears it).
// - The theme button offers the opposite of the theme in force, judged from
//   the colours shown, so it works the same when the mode follows the system.
//
// Wide:    About · Status ·········· [Score|Target] · Clear Sound Theme Full
// Compact: About · Status ·········· Clear Settings Full

#include <QWidget>
#include <functional>
#include <memory>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"

class QMenu;

namespace zentik {

struct TopBarActions {
  std::function<void(ScoreView)> onView{};
  std::function<void()> onClear{};
  std::function<void()> onToggleSound{};
  std::function<void()> onToggleTheme{};
  std::function<void()> onAbout{};
  std::function<void()> onToggleFullScreen{};
};

struct TopBarValues {
  ScoreboardState state{};
  ScoreView view = ScoreView::target;
  bool soundOn = true;
  bool fullScreenOn = false;
};

// Whether the theme in force on `widget` is the dark one.
bool showsDarkTheme(const QWidget* widget);

class TopBar : public QWidget {
 public:
  static constexpr int barHeight = 72;
  static constexpr int compactBelow = 560;

  explicit TopBar(TopBarActions actions, QWidget* parent = nullptr);
  ~TopBar() override;

  void setValues(const TopBarValues& values);
  const TopBarValues& values() const { return _values; }

  bool isCompact() const { return _compact; }
  // The settings menu while it is open (compact bar only), else null.
  QMenu* openMenu() const;

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Parts;
  void _follow(QWidget* window);
  void _updateCompact();
  void _apply();
  void _openMenu();

  TopBarActions _actions;
  TopBarValues _values;
  bool _compact = false;
  QWidget* _watchedWindow = nullptr;
  std::unique_ptr<Parts> _parts;
};

}  // namespace zentik
