#include "app/ui/scoreboard_full_screen.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include "app/ui/theme.h"

namespace zentik {

void ScoreboardScreen::BarLayer::paintEvent(QPaintEvent*) {
  if (!_backdrop) return;
  QPainter p(this);
  QColor top = ScoreboardColors::of(this)->background;
  QColor bottom = top;
  top.setAlphaF(0.85);
  bottom.setAlphaF(0.0);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(rect(), g);
}

ScoreboardScreen::FullScreen::FullScreen(ScoreboardScreen* screen, QWidget* bar) : _screen(screen), _bar(bar) {
  qApp->installEventFilter(this);
  _wake();
}

ScoreboardScreen::FullScreen::~FullScreen() {
  _hideTimer.cancel();
  _fade.stop();
  _showBar();
}

bool ScoreboardScreen::FullScreen::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
      // Seen once per widget the key passes on its way up: only its first
      // stop, the focus, counts.
      if (watched == QApplication::focusWidget() && _isOverScreen(watched)) {
        return _onKey(*static_cast<QKeyEvent*>(e));
      }
      break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::HoverMove:
      if (_isOverScreen(watched)) _wake();
      if (watched == _bar && e->type() == QEvent::HoverMove) _hovering = true;
      break;
    case QEvent::Enter:
      if (watched == _bar) _hovering = true;
      break;
    case QEvent::Leave:
      if (watched == _bar) _hovering = false;
      break;
    default:
      break;
  }
  return false;
}

bool ScoreboardScreen::FullScreen::_isOverScreen(QObject* o) const {
  auto* w = qobject_cast<QWidget*>(o);
  return w && (w == _screen || _screen->isAncestorOf(w));
}

// A key wakes the bar as the pointer does, except the screen's own keys
// (F11, Esc) and modifiers alone. A key that brings the hidden bar back
// while the focus rests on the screen puts the focus into the bar, where
// it was when the bar hid (else on its first control, or its last for
// Shift+Tab), and does nothing else: true. With the focus in the body (a
// list of the session panel) the key is the list's, and the focus stays.
bool ScoreboardScreen::FullScreen::_onKey(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_F11:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return false;
    default:
      break;
  }
  const bool wasHidden = !_barVisible;
  _wake();
  if (!wasHidden || QApplication::focusWidget() != _screen) return false;
  const bool backwards =
      key.key() == Qt::Key_Backtab || (key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ShiftModifier));
  QWidget* into = _focusBeforeRest;
  if (!into || !into->isVisible() || !into->isEnabled()) into = _barControl(!backwards);
  if (into) into->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  return true;
}

QWidget* ScoreboardScreen::FullScreen::_barControl(bool first) const {
  QWidget* found = nullptr;
  for (QWidget* w = _bar->nextInFocusChain(); w != _bar && _bar->isAncestorOf(w); w = w->nextInFocusChain()) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
    if (first) return w;
    found = w;
  }
  return found;
}

void ScoreboardScreen::FullScreen::_wake() {
  _hideTimer.cancel();
  _hideTimer = Scheduler::current().oneShot(restAfter, [this] { _rest(); });
  if (!_barVisible) {
    _barVisible = true;
    _showBar();
  }
}

void ScoreboardScreen::FullScreen::_rest() {
  // A dialog or a menu above the screen keeps the bar, as does a pointer
  // resting on it; the check repeats 3 s later.
  const bool topmost = !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
  if (_hovering || !topmost) return _wake();
  _barVisible = false;
  // The keys stay with the screen, not with a control that is going away.
  _focusBeforeRest = nullptr;
  if (QWidget* focus = QApplication::focusWidget(); focus && _bar->isAncestorOf(focus)) {
    _focusBeforeRest = focus;
    _screen->setFocus(Qt::OtherFocusReason);
  }
  _screen->setCursor(Qt::BlankCursor);
  _bar->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  auto* effect = new QGraphicsOpacityEffect(_bar);
  effect->setOpacity(1.0);
  _bar->setGraphicsEffect(effect);
  _fade.start();
}

void ScoreboardScreen::FullScreen::_onFadeFrame() {
  auto* effect = static_cast<QGraphicsOpacityEffect*>(_bar->graphicsEffect());
  if (!effect) return;
  effect->setOpacity(1.0 - _fade.progress());
  if (!_fade.isRunning()) _bar->hide();
}

void ScoreboardScreen::FullScreen::_showBar() {
  _fade.stop();
  _bar->setGraphicsEffect(nullptr);
  _bar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  _bar->show();
  _screen->unsetCursor();
}

}  // namespace zentik
