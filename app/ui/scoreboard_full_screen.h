#pragma once
// The screen's full-screen handling: the layer that holds the top bar and,
// in full screen, paints the fading backdrop the bar floats on; and the
// overlay that hides and brings back the bar (scoreboard_screen.h says
// when). Private to the screen: only scoreboard_screen.cpp and this pair's
// own source include it.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/ui/scoreboard_screen.h"
#include "app/ui/widgets/frame_tween.h"
#include "platform/runtime/scheduler.h"

class QKeyEvent;

namespace zentik {

class ScoreboardScreen::BarLayer : public QWidget {
 public:
  using QWidget::QWidget;
  void setBackdrop(bool on) { _backdrop = on; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _backdrop = false;
};

// Shown at first and on any pointer activity, hidden (with the pointer)
// after 3 s of stillness unless the pointer rests on the bar or a menu or
// dialog is open. Made on entering full screen and dropped on leaving,
// which takes its timer with it and shows the bar again.
class ScoreboardScreen::FullScreen : public QObject {
 public:
  // `screen` holds `bar`; both outlive the overlay.
  FullScreen(ScoreboardScreen* screen, QWidget* bar);
  ~FullScreen() override;

  // Whether the bar (and the pointer) is shown.
  bool barVisible() const { return _barVisible; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool _isOverScreen(QObject* o) const;
  bool _onKey(const QKeyEvent& key);
  // The bar's first (or last) control that Tab reaches.
  QWidget* _barControl(bool first) const;
  void _wake();
  void _rest();
  void _onFadeFrame();
  void _showBar();

  ScoreboardScreen* _screen;
  QWidget* _bar;
  bool _barVisible = false;
  bool _hovering = false;
  QPointer<QWidget> _focusBeforeRest;
  Timer _hideTimer;
  FrameTween _fade{fadeOut, [this] { _onFadeFrame(); }};
};

}  // namespace zentik
