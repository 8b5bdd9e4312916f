#pragma once
// The row of controls at the top of the scoreboard: the logo (About), the
// connection status, the layout switch, Clear, the session panel's toggle and
// the session's options, the sound and theme switches and full screen.
//
// It shows the values it is given and calls the actions it is given; it
// reads no providers. The screen hands it new values with setValues(), only
// when they differ from values().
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
// - Session opens and closes the session panel; beside it, Session options
//   opens the session's menu: "New session", the series size, "Show the
//   session on the target" (off, this series or the whole session) and
//   "Export session…". In the compact bar both fold into the settings menu,
//   after its own entries. New session and Export need a shot in the session.
// - A notice (a failed export, a journal that cannot be written) takes the
//   status line's place for as long as the screen hands it in; a warning
//   turns the dot to the warning colour.
//
// - With several lanes, a lane's bar begins with "Back to the range" and its
//   session menu also names the lane ("Lane name…", "Shooter…"); with one
//   lane the menu offers "Shooter…" alone. The range's own bar (over the
//   grid of lanes) has no layout switch, Clear or session controls.
//
// Wide:    About · [Back] · Status ···· [Score|Target] · Clear Session▾ Sound Theme Full
// Compact: About · [Back] · Status ···· Clear Settings Full
// Range:   About · Status ···· Sound Theme Full

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/ui/widgets/status_line.h"

class QMenu;

namespace zentik {

struct TopBarActions {
  std::function<void(ScoreView)> onView{};
  std::function<void()> onClear{};
  std::function<void()> onToggleSound{};
  std::function<void()> onToggleTheme{};
  std::function<void()> onAbout{};
  std::function<void()> onToggleFullScreen{};
  std::function<void()> onToggleSessionPanel{};
  std::function<void()> onNewSession{};
  std::function<void(int)> onSeriesSize{};
  std::function<void(ZoneMap)> onZoneMap{};
  std::function<void()> onExportSession{};
  std::function<void()> onBackToRange{};
  std::function<void()> onRenameLane{};
  std::function<void()> onSetShooter{};
};

// Which bar: one lane's (alone, or one of several), or the range's.
enum class BarKind { lane, laneOfRange, range };

struct TopBarValues {
  // What the status line shows of the link (status_line.h).
  HubLink link = HubLink::searching;
  bool foreignDeviceAttached = false;
  QString port{};  // the open port's path; empty while none is open
  // The scoreboard holds a shot, shown or not: Clear is enabled.
  bool holdsShot = false;
  ScoreView view = ScoreView::target;
  bool soundOn = true;
  bool soundDeviceMissing = false;  // the centre sound found no device to play on
  bool fullScreenOn = false;
  bool sessionPanelOpen = false;
  int seriesSize = defaultSeriesSize;
  ZoneMap zoneMap = ZoneMap::off;
  bool sessionHasShots = false;
  std::optional<StatusNotice> notice = std::nullopt;
  BarKind kind = BarKind::lane;
  // A lane of several: its name and shooter before the status ("Lane 3,
  // Anna · Pad connected"), so that a hall's screen says whose shots it shows.
  QString lane{};

  bool operator==(const TopBarValues&) const = default;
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
  // The settings menu (compact bar) or the session's menu (wide bar) while
  // it is open, else null.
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
  // Opens `menu`, filled by `fill`, under `button`.
  void _openMenu(QWidget* button, const std::function<void(QMenu*)>& fill);
  QMenu* _makeMenu(QWidget* parent);
  void _fillSettingsMenu(QMenu* menu);
  void _addSessionEntries(QMenu* menu);

  TopBarActions _actions;
  TopBarValues _values;
  bool _compact = false;
  QWidget* _watchedWindow = nullptr;
  std::unique_ptr<Parts> _parts;
};

}  // namespace zentik
