#pragma once
// The scoreboard's only screen: the top bar over a body that shows the score
// alone or the target beside the score.
//
// It is the one widget that reads providers: it follows the scoreboard state,
// the session, the layout, sound and session settings and the full-screen
// flag, and hands the top bar, the target, the readout and the session panel
// plain values and actions.
//
// The route of a shot, from the cable to the pixels:
//
//   SerialTransport (core/transport)    reads the port; LinkTransport::bytes()
//        | Stream<Bytes>
//   SerialAutoConnector (core/connection) finds the Hub, opens it, reopens it;
//        | states(): Stream<AutoConnectState>, bytes(): Stream<Bytes>
//   ScoreboardService (app/service)     HubFrameReader cuts frames, numbers
//        |                              the shots; a new ScoreboardState
//        | scoreboardProvider, read with ProviderContainer::listen()
//   ScoreboardScreen (this file)        the state, the settings and the
//        |                              session become plain values:
//        | TopBarValues -> TopBar::setValues()
//        | BodyValues   -> ScoreboardBody::setValues() (scoreboard_body.h)
//   ScoreboardBody                      ScoreReadoutValues -> ScoreReadout,
//                                       SessionPanelValues -> SessionPanel,
//                                       setShot/setDimmed/setZoneMap -> TargetView
//
// Each of these values has value equality, and a child is handed its values
// only when they differ from what it shows: the pad repeats its frames and
// the state is replaced each time, but a frame with nothing new in it
// touches no widget.
//
// The body (scoreboard_body.h) takes the space below the bar, inset 16
// left, right and bottom; in full screen the whole screen inset 16. While
// no Hub is connected a kept shot is not shown (it stays in the state, and
// Clear still clears it).
//
// The readout's shot number is the shot's number in the session, the one
// its row in the session list shows; only a shot the session does not hold
// keeps the scoreboard's own count.
//
// The zone map (a setting: off, this series or the whole session) hands the
// target the session's hits per zone.
//
// Notices in the status line, for 8 s: a session journal that could not be
// written (once, when it first fails), and how an export went. "Export
// session…" asks for a file with the platform's save dialog, named after the
// session's first shot, and writes the session's CSV there in one go (a
// file that was there stays whole if the writing fails).
//
// Keys, wherever the focus is in the screen (auto-repeats count as presses):
// F11 toggles full screen; Esc leaves it; a back request (Qt::Key_Back)
// leaves full screen instead of going back, and out of full screen is left
// to the window.
//
// Full screen: the body takes the whole screen and the bar floats over its
// top edge on a fading backdrop. After 3 s without pointer or key activity
// the bar fades out (300 ms) and the pointer disappears, unless the pointer
// rests on the bar or a menu or dialog is open; any pointer activity brings
// both back at once, and so does any key but F11 and Esc, which then puts the
// focus into the bar (where it was, or on its first control) instead of
// doing anything else. While the bar is hidden the focus rests on the
// screen. The hidden bar lets clicks through to the body. The 3 s wait runs
// on the main thread's Scheduler.
//
// For assistive technology the screen is a panel named "Scoreboard": the
// focus rests on it at first, for its keys, but Tab never stops on it.

#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/lane/lane_config.h"
#include "app/service/settings.h"
#include "app/ui/scoreboard_body.h"
#include "app/ui/widgets/lane_tile.h"
#include "app/ui/widgets/top_bar.h"
#include "platform/runtime/providers.h"

namespace zentik {

class ScoreReadout;
class SessionPanel;
class TargetView;
class TopBar;

class ScoreboardScreen : public QWidget {
 public:
  static constexpr int inset = 16;
  static constexpr int gap = ScoreboardBody::gap;
  static constexpr auto restAfter = std::chrono::seconds(3);
  static constexpr auto fadeOut = std::chrono::milliseconds(300);
  static constexpr auto noticeFor = std::chrono::seconds(8);

  explicit ScoreboardScreen(ProviderContainer& root, QWidget* parent = nullptr);
  ~ScoreboardScreen() override;

  // The lane on screen: the only one, or the one followed; none while the
  // range's grid is shown.
  std::optional<LaneNumber> lane() const;
  TopBar* topBar() const;
  // The body: the readout and, in the target layout, the target.
  QWidget* body() const;
  ScoreReadout* readout() const;
  TargetView* target() const;  // null in the score layout
  // The range's grid while it is shown, else null.
  class LaneGrid* grid() const;
  SessionPanel* sessionPanel() const;  // null until the panel first opens

  // In full screen: whether the overlay bar is shown (it and the pointer).
  bool barShown() const;

  // How many times the body or a tile was handed new values: once per shot
  // (bench/lane_route_bench counts it).
  std::size_t rebuilds() const { return _rebuilds; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  class BarLayer;
  class FullScreen;
  struct Wiring;

  TopBarValues _topBarValues() const;
  BodyValues _bodyValues() const;
  void _rebuild();
  void _layout();
  void _leaveFullScreen();
  void _exportSession();
  void _showNotice(StatusNotice notice);

  // What to show changed: the lanes, or the lane followed.
  void _showLanes();
  void _onLaneChanged(LaneNumber lane);
  // The window's title names the lane followed.
  void _retitle();
  // Asks for the lane's name, or its shooter's.
  void _ask(bool shooter);
  // The range's grid: its tiles follow every lane.
  void _showGrid();
  LaneTileValues _tileOf(LaneNumber lane) const;
  void _onTileChanged(LaneNumber lane);
  void _handTiles();
  TopBarValues _rangeBarValues() const;
  void _changeLane(LaneNumber lane, const std::function<void(LaneConfig&)>& change);

  ProviderContainer& _root;
  std::size_t _rebuilds = 0;
  std::unique_ptr<Wiring> _wiring;
  BarLayer* _barLayer;
  TopBar* _topBar;
  ScoreboardBody* _body;
  std::unique_ptr<FullScreen> _fullScreen;
};

}  // namespace zentik
