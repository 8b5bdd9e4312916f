#include "app/ui/scoreboard_screen.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <tuple>

#include "app/service/full_screen.h"
#include "app/service/scoreboard.h"
#include "app/session/session_csv.h"
#include "app/session/session_notifier.h"
#include "app/ui/about_dialog.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"
#include "app/ui/widgets/score_readout.h"
#include "app/ui/widgets/session_panel.h"
#include "app/ui/widgets/target_view.h"
#include "app/ui/widgets/top_bar.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

// The width the readout keeps beside an open panel, in units of its scale:
// its shot line's ("Shot 123  ·  10:00:00").
constexpr double readoutWidthBesidePanel = 190;

const StatusNotice journalFailedNotice{QStringLiteral("Shots are not being saved"), true};

}  // namespace

BodyLayout layoutBody(QSizeF space, ScoreView view, bool panelOpen) {
  const double w = std::max(0.0, space.width());
  const double h = std::max(0.0, space.height());
  const double gap = ScoreboardScreen::gap;
  BodyLayout out;
  out.scale = std::clamp(std::min(w, h) / 400.0, 1.0, 1.8);
  // The panel's texts follow its own size, as far as the readout's go.
  const auto panelScale = [&](double extent, double natural) { return std::clamp(extent / natural, 1.0, out.scale); };
  if (view == ScoreView::score) {
    out.readout = QRectF(0, 0, w, h);
    if (panelOpen) {
      const double high = std::min(std::clamp(0.42 * h, 240.0, 420.0), 0.6 * h);
      out.readout.setHeight(std::max(0.0, h - high - gap));
      out.panel = QRectF(0, h - high, w, high);
      out.panelScale = panelScale(high, 260);
    }
    return out;
  }
  if (!panelOpen) {
    if (w >= h) {
      const double side = std::min(h, 0.55 * w);
      out.target = QRectF(0, 0, side, h);
      out.readout = QRectF(side + gap, 0, std::max(0.0, w - side - gap), h);
    } else {
      const double side = std::min(w, 0.58 * h);
      const double top = std::max(0.0, h - side - gap);
      out.readout = QRectF(0, 0, w, top);
      out.target = QRectF(0, h - side, w, side);
    }
    return out;
  }
  // Beside the readout, at the right, where the readout keeps the width its
  // shot line needs.
  const double wide = std::min(std::clamp(0.36 * w, 360.0, 560.0), 0.45 * w);
  const double rest = std::max(0.0, w - wide - gap);
  const double side = std::min(h, 0.5 * rest);
  if (w >= h && rest - side - gap >= readoutWidthBesidePanel * out.scale) {
    out.target = QRectF(0, 0, side, h);
    out.readout = QRectF(side + gap, 0, rest - side - gap, h);
    out.panel = QRectF(w - wide, 0, wide, h);
    out.panelScale = panelScale(wide, 340);
    return out;
  }
  // Otherwise under the readout, in the readout's place: at the right of the
  // target in a landscape window, between the readout and the target in a
  // portrait one.
  if (w >= h) {
    const double targetSide = std::min(h, 0.45 * w);
    const double column = std::max(0.0, w - targetSide - gap);
    const double readout = 0.4 * h;
    out.target = QRectF(0, 0, targetSide, h);
    out.readout = QRectF(targetSide + gap, 0, column, readout);
    out.panel = QRectF(targetSide + gap, readout + gap, column, std::max(0.0, h - readout - gap));
    out.panelScale = panelScale(std::min(column / 340, out.panel->height() / 300), 1);
  } else {
    const double targetSide = std::min(w, 0.36 * h);
    const double between = std::max(0.0, h - targetSide - 2 * gap);
    const double readout = 0.36 * between;
    out.readout = QRectF(0, 0, w, readout);
    out.panel = QRectF(0, readout + gap, w, between - readout);
    out.panelScale = panelScale(std::min(w / 340, (between - readout) / 300), 1);
    out.target = QRectF(0, h - targetSide, w, targetSide);
  }
  return out;
}

QString sessionExportName(const OffsetTime& start) {
  using namespace std::chrono;
  const auto local = floor<minutes>(start.time) + start.utcOffset;
  const year_month_day day(floor<days>(local));
  const hh_mm_ss<minutes> clock(local - floor<days>(local));
  return QString::asprintf("session-%04d-%02u-%02u-%02ld-%02ld.csv", static_cast<int>(day.year()),
                           static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                           static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()));
}

// The readout, and the target in the target layout, placed by layoutBody.
//
// The target's blurred backdrop fades out well beyond its box, into the
// insets, the gap and the readout's space, so the target view is the
// screen's child rather than the body's: it covers its box grown by the
// backdrop's reach (as far as the screen goes) and lies under everything
// else, which does not fill its background, so the blur shows through.
class ScoreboardScreen::_Body : public QWidget {
 public:
  explicit _Body(QWidget* parent) : QWidget(parent), _readout(new ScoreReadout(this)) {
    _readout->setObjectName("readout");
  }

  void show(const ScoreboardState& state, ScoreView view, bool panelOpen, const std::optional<ZoneHits>& zoneMap) {
    _state = state;
    _zoneMap = zoneMap;
    if (panelOpen && !_panel) {
      _panel = new SessionPanel(this);
      _panel->setObjectName("sessionPanel");
      _panel->setSession(_session.shots, _session.stats);
    }
    if (_panel) _panel->setVisible(panelOpen);
    _panelOpen = panelOpen;
    // The target exists only in its layout: a hidden one would still run
    // its animation, and one that appears greets the shot on show.
    if (view == ScoreView::target && !_target) {
      _target = new TargetView(parentWidget());
      _target->setObjectName("target");
      _target->setAttribute(Qt::WA_TransparentForMouseEvents);
      _target->lower();
      _target->show();
    } else if (view == ScoreView::score && _target) {
      delete _target;
      _target = nullptr;
    }
    _view = view;
    place();
  }

  ScoreReadout* readout() const { return _readout; }
  TargetView* target() const { return _target; }
  SessionPanel* panel() const { return _panel; }

  void setSession(const SessionState& session) {
    _session = session;
    if (_panel) _panel->setSession(session.shots, session.stats);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void moveEvent(QMoveEvent*) override { place(); }

 private:
  void place() {
    const BodyLayout layout = layoutBody(size(), _view, _panelOpen);
    // A kept shot is not shown while no Hub is connected.
    const std::optional<Shot> shot = _state.link == HubLink::searching ? std::nullopt : _state.shot;
    _readout->setValues({.shot = shot,
                         .link = _state.link,
                         .foreignDeviceAttached = _state.foreignDeviceAttached,
                         .scale = layout.scale});
    _readout->setGeometry(layout.readout.toRect());
    if (_panel && layout.panel) {
      _panel->setScale(layout.panelScale);
      _panel->setGeometry(layout.panel->toRect());
    }
    if (_target && layout.target) {
      _target->setShot(shot);
      _target->setDimmed(_state.link != HubLink::live);
      _target->setZoneMap(_zoneMap);
      placeTarget(layout.target->toRect().translated(pos()));
    }
  }

  // `box` in the screen's coordinates.
  void placeTarget(const QRect& box) {
    const QMargins bleed = TargetView::bleedFor(box, parentWidget()->rect());
    _target->setGeometry(box.marginsAdded(bleed));
    _target->setBleed(bleed);
  }

  ScoreboardState _state;
  ScoreView _view = ScoreView::target;
  bool _panelOpen = false;
  std::optional<ZoneHits> _zoneMap;
  SessionState _session;
  ScoreReadout* _readout;
  TargetView* _target = nullptr;
  SessionPanel* _panel = nullptr;
};

namespace {

// Holds the top bar; in full screen it also paints the fading backdrop the
// bar floats on.
class _BarLayer : public QWidget {
 public:
  using QWidget::QWidget;
  bool backdrop = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!backdrop) return;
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
};

}  // namespace

// Full screen's overlay bar: shown at first and on any pointer activity,
// hidden (with the pointer) after 3 s of stillness unless the pointer rests
// on the bar or a menu or dialog is open. Made on entering full screen and
// dropped on leaving, which takes its timer with it.
class ScoreboardScreen::_FullScreen : public QObject {
 public:
  _FullScreen(ScoreboardScreen* screen, QWidget* barLayer) : _screen(screen), _bar(barLayer) {
    qApp->installEventFilter(this);
    _wake();
  }

  ~_FullScreen() override {
    _hideTimer.cancel();
    _fade.stop();
    _showBar();
  }

  bool barVisible() const { return _barVisible; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
        // Seen once per widget the key passes on its way up: only its first
        // stop, the focus, counts.
        if (watched == QApplication::focusWidget() && isOverScreen(watched)) {
          return _onKey(*static_cast<QKeyEvent*>(e));
        }
        break;
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::HoverMove:
        if (isOverScreen(watched)) _wake();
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

 private:
  bool isOverScreen(QObject* o) const {
    auto* w = qobject_cast<QWidget*>(o);
    return w && (w == _screen || _screen->isAncestorOf(w));
  }

  // A key wakes the bar as the pointer does, except the screen's own keys
  // (F11, Esc) and modifiers alone. A key that brings the hidden bar back
  // while the focus rests on the screen puts the focus into the bar, where
  // it was when the bar hid (else on its first control, or its last for
  // Shift+Tab), and does nothing else: true. With the focus in the body (a
  // list of the session panel) the key is the list's, and the focus stays.
  bool _onKey(const QKeyEvent& key) {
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

  // The bar's first (or last) control that Tab reaches.
  QWidget* _barControl(bool first) const {
    QWidget* found = nullptr;
    for (QWidget* w = _bar->nextInFocusChain(); w != _bar && _bar->isAncestorOf(w); w = w->nextInFocusChain()) {
      if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
      if (first) return w;
      found = w;
    }
    return found;
  }

  void _wake() {
    _hideTimer.cancel();
    _hideTimer = Scheduler::current().oneShot(restAfter, [this] { _rest(); });
    if (!_barVisible) {
      _barVisible = true;
      _showBar();
    }
  }

  void _rest() {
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

  void _onFadeFrame() {
    auto* effect = static_cast<QGraphicsOpacityEffect*>(_bar->graphicsEffect());
    if (!effect) return;
    effect->setOpacity(1.0 - _fade.progress());
    if (!_fade.isRunning()) _bar->hide();
  }

  void _showBar() {
    _fade.stop();
    _bar->setGraphicsEffect(nullptr);
    _bar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    _bar->show();
    _screen->unsetCursor();
  }

  ScoreboardScreen* _screen;
  QWidget* _bar;
  bool _barVisible = false;
  bool _hovering = false;
  QPointer<QWidget> _focusBeforeRest;
  Timer _hideTimer;
  FrameTween _fade{fadeOut, [this] { _onFadeFrame(); }};
};

// What the screen follows, and the operations it hands on.
struct ScoreboardScreen::Wiring {
  ScoreboardState state;
  ScoreView view = ScoreView::target;
  bool soundOn = true;
  bool fullScreenOn = false;
  bool sessionPanelOpen = false;
  int seriesSize = defaultSeriesSize;
  ZoneMap zoneMap = ZoneMap::off;
  SessionState session;
  std::optional<StatusNotice> notice;
  Timer noticeTimer;
  std::shared_ptr<SettingsNotifier> settings;
  std::shared_ptr<ScoreboardService> scoreboard;
  std::shared_ptr<FullScreenNotifier> fullScreen;
  std::shared_ptr<SessionNotifier> sessionNotifier;
  std::vector<ProviderSubscription> subscriptions;

  // The hits the target's zone map shows, none while the map is off.
  std::optional<ZoneHits> zoneHits() const {
    if (zoneMap == ZoneMap::off) return std::nullopt;
    ZoneHits hits{};
    for (int raw = 0; raw < static_cast<int>(hits.size()); ++raw) {
      hits[static_cast<std::size_t>(raw)] =
          zoneMap == ZoneMap::series ? session.stats.seriesZoneHits(raw) : session.stats.sessionZoneHits(raw);
    }
    return hits;
  }
};

ScoreboardScreen::ScoreboardScreen(ProviderContainer& root, QWidget* parent)
    : QWidget(parent), _root(root), _wiring(std::make_unique<Wiring>()) {
  // The screen holds the focus for its keys, and a click on the body brings
  // it back; Tab goes from control to control, never to the screen itself.
  // Where the focus rests, a screen reader reads this name.
  setFocusPolicy(Qt::ClickFocus);
  installAccessible<ScoreboardScreen, AccessibleWithRole<QAccessible::Pane>>();
  setAccessibleName(QStringLiteral("Scoreboard"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  Wiring& w = *_wiring;
  w.settings = root.readNotifier(settingsProvider);
  w.scoreboard = root.readNotifier(scoreboardProvider);
  w.fullScreen = root.readNotifier(fullScreenProvider);
  w.state = root.read(scoreboardProvider);
  const Settings settings = root.read(settingsProvider);
  w.view = settings.view;
  w.soundOn = settings.soundOn;
  w.fullScreenOn = root.read(fullScreenProvider);
  w.sessionPanelOpen = settings.sessionPanelOpen;
  w.seriesSize = settings.seriesSize;
  w.zoneMap = settings.zoneMap;
  w.sessionNotifier = root.readNotifier(sessionProvider);
  w.session = root.read(sessionProvider);

  TopBarActions actions{
      .onView = [this](ScoreView v) { _wiring->settings->setView(v); },
      .onClear = [this] { _wiring->scoreboard->clearShot(); },
      .onToggleSound = [this] { _wiring->settings->setSoundOn(!_wiring->soundOn); },
      .onToggleTheme =
          [this] { _wiring->settings->setThemeMode(showsDarkTheme(this) ? ThemeMode::light : ThemeMode::dark); },
      .onAbout = [this] { unawaited(showScoreboardAbout(this)); },
      .onToggleFullScreen = [this] { _wiring->fullScreen->toggle(); },
      .onToggleSessionPanel = [this] { _wiring->settings->setSessionPanelOpen(!_wiring->sessionPanelOpen); },
      .onNewSession = [this] { _wiring->sessionNotifier->startNewSession(); },
      .onSeriesSize = [this](int size) { _wiring->settings->setSeriesSize(size); },
      .onZoneMap = [this](ZoneMap map) { _wiring->settings->setZoneMap(map); },
      // After the menu has closed and let go: the save dialog runs an event
      // loop of its own.
      .onExportSession = [this] { QMetaObject::invokeMethod(this, [this] { _exportSession(); }, Qt::QueuedConnection); },
  };
  _barLayer = new _BarLayer(this);
  _barLayer->setObjectName("barLayer");
  _topBar = new TopBar(std::move(actions), _barLayer);
  _body = new _Body(this);
  _body->setObjectName("body");

  w.subscriptions.push_back(root.listen(scoreboardProvider, [this](const ScoreboardState&, const ScoreboardState& s) {
    _wiring->state = s;
    _rebuild();
  }));
  w.subscriptions.push_back(root.listenSelected(
      settingsProvider, [](const Settings& s) { return s.view; },
      [this](ScoreView, ScoreView v) {
        _wiring->view = v;
        _rebuild();
      }));
  w.subscriptions.push_back(root.listenSelected(
      settingsProvider, [](const Settings& s) { return s.soundOn; },
      [this](bool, bool on) {
        _wiring->soundOn = on;
        _rebuild();
      }));
  w.subscriptions.push_back(root.listen(fullScreenProvider, [this](bool, bool on) {
    _wiring->fullScreenOn = on;
    _rebuild();
  }));
  w.subscriptions.push_back(root.listenSelected(
      settingsProvider, [](const Settings& s) { return std::tuple(s.sessionPanelOpen, s.seriesSize, s.zoneMap); },
      [this](auto, const std::tuple<bool, int, ZoneMap>& next) {
        std::tie(_wiring->sessionPanelOpen, _wiring->seriesSize, _wiring->zoneMap) = next;
        _rebuild();
      }));
  w.subscriptions.push_back(root.listen(sessionProvider, [this](const SessionState&, const SessionState& session) {
    // Told once, when the journal first fails: the shots go on being
    // counted, and the scoreboard goes on.
    if (session.journalFailed && !_wiring->session.journalFailed) {
      _showNotice(journalFailedNotice);
    }
    _wiring->session = session;
    _body->setSession(session);
    _rebuild();
  }));
  _body->setSession(w.session);
  if (w.session.journalFailed) _showNotice(journalFailedNotice);
  _rebuild();
}

ScoreboardScreen::~ScoreboardScreen() {
  for (auto& s : _wiring->subscriptions) s.cancel();
  _wiring->noticeTimer.cancel();
  _fullScreen.reset();
}

TopBar* ScoreboardScreen::topBar() const { return _topBar; }
QWidget* ScoreboardScreen::body() const { return _body; }
ScoreReadout* ScoreboardScreen::readout() const { return _body->readout(); }
TargetView* ScoreboardScreen::target() const { return _body->target(); }
SessionPanel* ScoreboardScreen::sessionPanel() const { return _body->panel(); }
bool ScoreboardScreen::barShown() const { return !_fullScreen || _fullScreen->barVisible(); }

void ScoreboardScreen::_rebuild() {
  const Wiring& w = *_wiring;
  _topBar->setValues({.link = w.state.link,
                      .foreignDeviceAttached = w.state.foreignDeviceAttached,
                      .port = w.state.port ? QString::fromStdString(w.state.port->path) : QString(),
                      .holdsShot = w.state.shot.has_value(),
                      .view = w.view,
                      .soundOn = w.soundOn,
                      .fullScreenOn = w.fullScreenOn,
                      .sessionPanelOpen = w.sessionPanelOpen,
                      .seriesSize = w.seriesSize,
                      .zoneMap = w.zoneMap,
                      .sessionHasShots = !w.session.shots.empty(),
                      .notice = w.notice});
  _body->show(w.state, w.view, w.sessionPanelOpen, w.zoneHits());
  if (w.fullScreenOn && !_fullScreen) {
    static_cast<_BarLayer*>(_barLayer)->backdrop = true;
    _fullScreen = std::make_unique<_FullScreen>(this, _barLayer);
    _layout();
  } else if (!w.fullScreenOn && _fullScreen) {
    _fullScreen.reset();
    static_cast<_BarLayer*>(_barLayer)->backdrop = false;
    _layout();
  }
}

void ScoreboardScreen::_layout() {
  const int w = width();
  const int h = height();
  _barLayer->setGeometry(0, 0, w, TopBar::barHeight);
  _topBar->setGeometry(0, 0, w, TopBar::barHeight);
  if (_fullScreen) {
    _body->setGeometry(inset, inset, std::max(0, w - 2 * inset), std::max(0, h - 2 * inset));
    _barLayer->raise();
  } else {
    _body->setGeometry(inset, TopBar::barHeight, std::max(0, w - 2 * inset),
                       std::max(0, h - TopBar::barHeight - inset));
  }
  _barLayer->update();
}

void ScoreboardScreen::_leaveFullScreen() { _wiring->fullScreen->set(false); }

void ScoreboardScreen::_showNotice(StatusNotice notice) {
  Wiring& w = *_wiring;
  w.notice = std::move(notice);
  w.noticeTimer.cancel();
  w.noticeTimer = Scheduler::current().oneShot(noticeFor, [this] {
    _wiring->notice.reset();
    _rebuild();
  });
  _rebuild();
}

void ScoreboardScreen::_exportSession() {
  // The session as it is when asked: more shots while the dialog is open
  // wait for the next export.
  const AppendLog<JournalEntry> shots = _wiring->session.shots;
  if (shots.empty()) return;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  // The platform's save dialog where there is one, asked to add ".csv" to a
  // name given without it.
  QPointer<QFileDialog> dialog =
      new QFileDialog(this, QStringLiteral("Export session"), QDir(folder).filePath(sessionExportName(shots[0].time)),
                      QStringLiteral("CSV files (*.csv)"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDefaultSuffix(QStringLiteral("csv"));
  // It runs its own event loop, in which the window (and the dialog with
  // it) may go.
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!dialog) return;
  const QStringList chosen = dialog->selectedFiles();
  delete dialog;
  if (!accepted || chosen.isEmpty()) return;
  const QString path = chosen.front();

  const std::string csv = sessionCsv(shots.items());
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size()) &&
                       file.commit();
  const QString name = QFileInfo(path).fileName();
  if (written) {
    _showNotice({QStringLiteral("Session exported to ") + name, false});
  } else {
    _showNotice({QStringLiteral("Could not export to %1: %2").arg(name, file.errorString()), true});
  }
}

void ScoreboardScreen::keyPressEvent(QKeyEvent* e) {
  // Keys with modifiers are not ours; auto-repeats count as presses.
  if (e->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(e);
  switch (e->key()) {
    case Qt::Key_F11:
      _wiring->fullScreen->toggle();
      return e->accept();
    case Qt::Key_Escape:
    case Qt::Key_Back:
      // In full screen the screen does not go back: it leaves full screen.
      if (_wiring->fullScreenOn) {
        _leaveFullScreen();
        return e->accept();
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(e);
}

void ScoreboardScreen::resizeEvent(QResizeEvent*) { _layout(); }

void ScoreboardScreen::showEvent(QShowEvent*) {
  // The screen holds the focus, so its keys work from the start.
  if (!hasFocus() && !isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

void ScoreboardScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ScoreboardColors::of(this)->background);
}

}  // namespace zentik
