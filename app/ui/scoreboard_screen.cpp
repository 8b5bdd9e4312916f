#include "app/ui/scoreboard_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <tuple>

#include "app/service/full_screen.h"
#include "app/service/scoreboard.h"
#include "app/session/session_notifier.h"
#include "app/ui/about_dialog.h"
#include "app/ui/scoreboard_full_screen.h"
#include "app/ui/session_export.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/score_readout.h"
#include "app/ui/widgets/session_panel.h"
#include "app/ui/widgets/target_view.h"
#include "app/ui/widgets/top_bar.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

// What stands in the status line for as long as something is not on the
// disk yet, shots first: "3 shots not saved yet: the disk is full",
// "Settings not saved yet: the settings file cannot be written".
std::optional<StatusNotice> unsavedNotice(const SessionState& session, const std::optional<WriteFailure>& settings) {
  QString what, file, why;
  if (session.unsavedShots > 0) {
    what = session.unsavedShots == 1 ? QStringLiteral("1 shot") : QStringLiteral("%1 shots").arg(session.unsavedShots);
    file = QStringLiteral("the journal");
    why = session.journalTrouble && session.journalTrouble->diskFull ? QStringLiteral("the disk is full") : QString();
  } else if (settings) {
    what = QStringLiteral("Settings");
    file = QStringLiteral("the settings file");
    why = settings->diskFull ? QStringLiteral("the disk is full") : QString();
  } else {
    return std::nullopt;
  }
  if (why.isEmpty()) why = file + QStringLiteral(" cannot be written");
  return StatusNotice{what + QStringLiteral(" not saved yet: ") + why, true};
}

}  // namespace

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
  std::optional<WriteFailure> settingsUnsaved;
  std::optional<StatusNotice> notice;
  Timer noticeTimer;
  std::shared_ptr<SettingsNotifier> settings;
  std::shared_ptr<ScoreboardService> scoreboard;
  std::shared_ptr<FullScreenNotifier> fullScreen;
  std::shared_ptr<SessionNotifier> sessionNotifier;
  std::vector<Subscription> subscriptions;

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

ScoreboardScreen::ScoreboardScreen(ProviderContainer& root, LaneNumber lane, QWidget* parent)
    : QWidget(parent), _root(root), _lane(lane), _wiring(std::make_unique<Wiring>()) {
  // The screen holds the focus for its keys, and a click on the body brings
  // it back; Tab goes from control to control, never to the screen itself.
  // Where the focus rests, a screen reader reads this name.
  setFocusPolicy(Qt::ClickFocus);
  installAccessible<ScoreboardScreen, AccessibleWithRole<QAccessible::Pane>>();
  setAccessibleName(QStringLiteral("Scoreboard"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  Wiring& w = *_wiring;
  w.settings = root.readNotifier(settingsProvider);
  w.scoreboard = root.readNotifier(scoreboardProvider(lane));
  w.fullScreen = root.readNotifier(fullScreenProvider);
  w.state = root.read(scoreboardProvider(lane));
  const Settings settings = root.read(settingsProvider);
  w.view = settings.view;
  w.soundOn = settings.soundOn;
  w.fullScreenOn = root.read(fullScreenProvider);
  w.sessionPanelOpen = settings.sessionPanelOpen;
  w.seriesSize = settings.seriesSize;
  w.zoneMap = settings.zoneMap;
  w.sessionNotifier = root.readNotifier(sessionProvider(lane));
  w.session = root.read(sessionProvider(lane));
  w.settingsUnsaved = root.read(settingsUnsavedProvider);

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
  _barLayer = new BarLayer(this);
  _barLayer->setObjectName("barLayer");
  _topBar = new TopBar(std::move(actions), _barLayer);
  _body = new ScoreboardBody(_bodyValues(), this);
  _body->setObjectName("body");

  w.subscriptions.push_back(root.listen(scoreboardProvider(lane), [this](const ScoreboardState&, const ScoreboardState& s) {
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
  w.subscriptions.push_back(root.listen(sessionProvider(lane), [this](const SessionState&, const SessionState& session) {
    _wiring->session = session;
    _rebuild();
  }));
  w.subscriptions.push_back(
      root.listen(settingsUnsavedProvider, [this](const std::optional<WriteFailure>&, const auto& unsaved) {
        _wiring->settingsUnsaved = unsaved;
        _rebuild();
      }));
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

TopBarValues ScoreboardScreen::_topBarValues() const {
  const Wiring& w = *_wiring;
  return {.link = w.state.link,
          .foreignDeviceAttached = w.state.foreignDeviceAttached,
          .port = w.state.port ? QString::fromStdString(w.state.port->path) : QString(),
          .holdsShot = w.state.shot.has_value(),
          .view = w.view,
          .soundOn = w.soundOn,
          .soundDeviceMissing = w.state.soundDeviceMissing,
          .fullScreenOn = w.fullScreenOn,
          .sessionPanelOpen = w.sessionPanelOpen,
          .seriesSize = w.seriesSize,
          .zoneMap = w.zoneMap,
          .sessionHasShots = !w.session.shots.empty(),
          // A passing notice (an export's outcome) for its while, then what
          // is not saved yet, for as long as it lasts.
          .notice = w.notice ? w.notice : unsavedNotice(w.session, w.settingsUnsaved)};
}

BodyValues ScoreboardScreen::_bodyValues() const {
  const Wiring& w = *_wiring;
  return {// A kept shot is not shown while no Hub is connected.
          .shot = w.state.link == HubLink::searching ? std::nullopt : numberedInSession(w.state.shot, w.session),
          .link = w.state.link,
          .foreignDeviceAttached = w.state.foreignDeviceAttached,
          .view = w.view,
          .panelOpen = w.sessionPanelOpen,
          .zoneMap = w.zoneHits(),
          .session = {w.session.shots, w.session.stats}};
}

void ScoreboardScreen::_rebuild() {
  const Wiring& w = *_wiring;
  // The state is replaced on every frame from the pad: only what changes
  // goes on to the children.
  if (const TopBarValues bar = _topBarValues(); bar != _topBar->values()) _topBar->setValues(bar);
  _body->setValues(_bodyValues());
  if (w.fullScreenOn && !_fullScreen) {
    _barLayer->setBackdrop(true);
    _fullScreen = std::make_unique<FullScreen>(this, _barLayer);
    _layout();
  } else if (!w.fullScreenOn && _fullScreen) {
    _fullScreen.reset();
    _barLayer->setBackdrop(false);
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
  // wait for the next export. The dialog runs its own event loop, in which
  // the screen may go.
  QPointer<ScoreboardScreen> self(this);
  const std::optional<StatusNotice> told = exportSession(this, _wiring->session.shots);
  if (self && told) _showNotice(*told);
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
