#pragma once
// The scoreboard's only screen: the top bar over a body that shows the score
// alone or the target beside the score.
//
// It is the one widget that reads providers: it follows the scoreboard state,
// the layout and sound settings and the full-screen flag, and hands the top
// bar, the target and the readout plain values and actions.
//
// Body (the space below the bar, inset 16 left, right and bottom; in full
// screen the whole screen inset 16):
// - scale = clamp(shorter side / 400, 1.0, 1.8), for the readout's texts;
// - score layout: the readout alone;
// - landscape (width >= height): the target box, min(height, 0.55 × width)
//   wide, a gap of 16, then the readout;
// - portrait: the readout, a gap of 16, then the target box,
//   min(width, 0.58 × height) high;
// - while no Hub is connected a kept shot is not shown (it stays in the
//   state, and Clear still clears it).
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
#include <memory>
#include <optional>

#include "app/service/settings.h"
#include "platform/providers.h"

namespace zentik {

class ScoreReadout;
class TargetView;
class TopBar;

// Where the body's parts go, in the body's own coordinates.
struct BodyLayout {
  double scale = 1.0;
  QRectF readout;
  std::optional<QRectF> target;  // the target's box; the target is centred in it
};
BodyLayout layoutBody(QSizeF space, ScoreView view);

class ScoreboardScreen : public QWidget {
 public:
  static constexpr int inset = 16;
  static constexpr int gap = 16;
  static constexpr auto restAfter = std::chrono::seconds(3);
  static constexpr auto fadeOut = std::chrono::milliseconds(300);

  explicit ScoreboardScreen(ProviderContainer& root, QWidget* parent = nullptr);
  ~ScoreboardScreen() override;

  TopBar* topBar() const;
  // The body: the readout and, in the target layout, the target.
  QWidget* body() const;
  ScoreReadout* readout() const;
  TargetView* target() const;  // null in the score layout

  // In full screen: whether the overlay bar is shown (it and the pointer).
  bool barShown() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  class _Body;
  class _FullScreen;
  struct Wiring;

  void _rebuild();
  void _layout();
  void _leaveFullScreen();

  ProviderContainer& _root;
  std::unique_ptr<Wiring> _wiring;
  QWidget* _barLayer;
  TopBar* _topBar;
  _Body* _body;
  std::unique_ptr<_FullScreen> _fullScreen;
};

}  // namespace zentik
