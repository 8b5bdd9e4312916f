#include "app/ui/scoreboard_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "app/service/full_screen.h"
#include "app/service/scoreboard.h"
#include "app/session/session_notifier.h"
#include "app/ui/about_dialog.h"
#include "app/ui/scoreboard_full_screen.h"
#include "app/ui/session_export.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/lane_grid.h"
#include "app/ui/widgets/name_dialog.h"
#include "app/ui/widgets/score_readout.h"
#include "app/ui/widgets/session_panel.h"
#include "app/ui/widgets/target_view.h"
#include "app/ui/widgets/top_bar.h"
#include "platform/qt/accessible_factory.h"
#include "platform/resources/app_version.h"

namespace zentik {

namespace {

// What stands in the status line for as long as something is not on the
// disk yet, shots first: "3 shots not saved yet: the disk is full",
// "Settings not saved yet: the settings file cannot be written".
std::optional<StatusNotice> unsavedNotice(const SessionState* session, const std::optional<WriteFailure>& settings) {
  QString what, file, why;
  if (session && session->unsavedShots > 0) {
    what = session->unsavedShots == 1 ? QStringLiteral("1 shot")
                                      : QStringLiteral("%1 shots").arg(session->unsavedShots);
    file = QStringLiteral("the journal");
    why = session->journalTrouble && session->journalTrouble->diskFull ? QStringLiteral("the disk is full") : QString();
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

// "Lane 3, Anna", "Lane 3"; empty for none.
QString laneWho(const LaneConfig* lane) {
  if (!lane) return {};
  QString who = QString::fromStdString(lane->name);
  if (!lane->shooter.empty()) who += QStringLiteral(", ") + QString::fromStdString(lane->shooter);
  return who;
}

}  // namespace

// What the screen follows, and the operations it hands on.
struct ScoreboardScreen::Wiring {
  std::vector<LaneConfig> lanes;
  std::optional<LaneNumber> followed;
  // The lane on screen, and its state; none while the range's grid is.
  std::optional<LaneNumber> shown;
  ScoreboardState state;
  SessionState session;
  ScoreView view = ScoreView::target;
  bool soundOn = true;
  bool fullScreenOn = false;
  bool sessionPanelOpen = false;
  int seriesSize = defaultSeriesSize;
  ZoneMap zoneMap = ZoneMap::off;
  std::optional<WriteFailure> settingsUnsaved;
  std::optional<StatusNotice> notice;
  Timer noticeTimer;
  std::shared_ptr<SettingsNotifier> settings;
  std::shared_ptr<ScoreboardService> scoreboard;
  std::shared_ptr<FullScreenNotifier> fullScreen;
  std::shared_ptr<SessionNotifier> sessionNotifier;
  std::shared_ptr<FollowedLaneNotifier> following;
  std::vector<Subscription> subscriptions;
  // The shown lane's, or every lane's while the grid is shown.
  std::vector<Subscription> laneSubscriptions;
  // The range's grid, made when first shown, and what its tiles show.
  LaneGrid* grid = nullptr;
  std::map<LaneNumber, LaneTileValues> tiles;

  // The lane to show: the only one, or the one followed while it exists.
  std::optional<LaneNumber> toShow() const {
    if (lanes.size() <= 1) return firstLane;
    if (followed && findLane(lanes, *followed)) return followed;
    return std::nullopt;
  }
  const LaneConfig* shownLane() const { return shown ? findLane(lanes, *shown) : nullptr; }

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
  w.fullScreen = root.readNotifier(fullScreenProvider);
  w.following = root.readNotifier(followedLaneProvider);
  const Settings settings = root.read(settingsProvider);
  w.lanes = shownLanes(settings.lanes);
  w.followed = root.read(followedLaneProvider);
  w.view = settings.view;
  w.soundOn = settings.soundOn;
  w.fullScreenOn = root.read(fullScreenProvider);
  w.sessionPanelOpen = settings.sessionPanelOpen;
  w.seriesSize = settings.seriesSize;
  w.zoneMap = settings.zoneMap;
  w.settingsUnsaved = root.read(settingsUnsavedProvider);

  TopBarActions actions{
      .onView = [this](ScoreView v) { _wiring->settings->setView(v); },
      .onClear = [this] { if (_wiring->scoreboard) _wiring->scoreboard->clearShot(); },
      .onToggleSound = [this] { _wiring->settings->setSoundOn(!_wiring->soundOn); },
      .onToggleTheme =
          [this] { _wiring->settings->setThemeMode(showsDarkTheme(this) ? ThemeMode::light : ThemeMode::dark); },
      .onAbout = [this] { unawaited(showScoreboardAbout(this)); },
      .onToggleFullScreen = [this] { _wiring->fullScreen->toggle(); },
      .onToggleSessionPanel = [this] { _wiring->settings->setSessionPanelOpen(!_wiring->sessionPanelOpen); },
      .onNewSession = [this] { if (_wiring->sessionNotifier) _wiring->sessionNotifier->startNewSession(); },
      .onSeriesSize = [this](int size) { _wiring->settings->setSeriesSize(size); },
      .onZoneMap = [this](ZoneMap map) { _wiring->settings->setZoneMap(map); },
      // After the menu has closed and let go: the save dialog runs an event
      // loop of its own.
      .onExportSession = [this] { QMetaObject::invokeMethod(this, [this] { _exportSession(); }, Qt::QueuedConnection); },
      .onBackToRange = [this] { _wiring->following->backToRange(); },
      .onRenameLane = [this] { _ask(false); },
      .onSetShooter = [this] { _ask(true); },
  };
  _barLayer = new BarLayer(this);
  _barLayer->setObjectName("barLayer");
  _topBar = new TopBar(std::move(actions), _barLayer);
  _body = new ScoreboardBody(_bodyValues(), this);
  _body->setObjectName("body");

  w.subscriptions.push_back(root.listenSelected(
      settingsProvider, [](const Settings& s) { return shownLanes(s.lanes); },
      [this](const std::vector<LaneConfig>& before, const std::vector<LaneConfig>& lanes) {
        Wiring& w = *_wiring;
        w.lanes = lanes;
        // A second Hub plugged in while one lane is watched does not take
        // the screen away: that lane stays followed, the range a click away.
        if (before.size() <= 1 && lanes.size() > 1 && !w.followed && w.shown) w.following->follow(*w.shown);
        _showLanes();
      }));
  w.subscriptions.push_back(
      root.listen(followedLaneProvider, [this](const std::optional<LaneNumber>&, std::optional<LaneNumber> lane) {
        _wiring->followed = lane;
        _showLanes();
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
  w.subscriptions.push_back(
      root.listen(settingsUnsavedProvider, [this](const std::optional<WriteFailure>&, const auto& unsaved) {
        _wiring->settingsUnsaved = unsaved;
        _rebuild();
      }));
  _showLanes();
}

ScoreboardScreen::~ScoreboardScreen() {
  for (auto& s : _wiring->subscriptions) s.cancel();
  for (auto& s : _wiring->laneSubscriptions) s.cancel();
  _wiring->noticeTimer.cancel();
  _fullScreen.reset();
}

std::optional<LaneNumber> ScoreboardScreen::lane() const { return _wiring->shown; }

void ScoreboardScreen::_showLanes() {
  Wiring& w = *_wiring;
  const std::optional<LaneNumber> lane = w.toShow();
  const bool wasShown = w.scoreboard != nullptr;
  if (lane && wasShown && lane == w.shown) {
    _retitle();
    return _rebuild();
  }
  const std::optional<LaneNumber> left = w.shown;
  for (auto& s : w.laneSubscriptions) s.cancel();
  w.laneSubscriptions.clear();
  w.shown = lane;
  w.scoreboard = nullptr;
  w.sessionNotifier = nullptr;
  if (lane) {
    w.scoreboard = _root.readNotifier(scoreboardProvider(*lane));
    w.sessionNotifier = _root.readNotifier(sessionProvider(*lane));
    // A shot changes the scoreboard and then, while that is told, the
    // session: whichever is heard first, both are read, so the screen is
    // rebuilt once with the new shot and its session together.
    auto changed = [this, n = *lane](const auto&, const auto&) { _onLaneChanged(n); };
    w.laneSubscriptions.push_back(_root.listen(scoreboardProvider(*lane), changed));
    w.laneSubscriptions.push_back(_root.listen(sessionProvider(*lane), changed));
    w.state = _root.read(scoreboardProvider(*lane));
    w.session = _root.read(sessionProvider(*lane));
  } else {
    _showGrid();
  }
  _body->setVisible(lane.has_value());
  if (w.grid) w.grid->setVisible(!lane);
  _retitle();
  _rebuild();
  _layout();
  // The keys follow what is shown: the tile of the lane left, or the screen.
  if (isVisible()) {
    if (!lane && w.grid) {
      for (LaneTile* tile : w.grid->tiles()) {
        if (left && tile->values().number == *left) tile->setFocus(Qt::OtherFocusReason);
      }
    } else if (lane && left != lane) {
      setFocus(Qt::OtherFocusReason);
    }
  }
}

void ScoreboardScreen::_showGrid() {
  Wiring& w = *_wiring;
  if (!w.grid) {
    LaneTileActions actions{
        .onOpen = [this](int lane) { _wiring->following->follow(lane); },
        .onRename = [this](int lane, const QString& name) { _changeLane(lane, [&](LaneConfig& l) { l.name = name.toStdString(); }); },
        .onShooter = [this](int lane, const QString& shooter) {
          _changeLane(lane, [&](LaneConfig& l) { l.shooter = shooter.toStdString(); });
        },
        .onToggleSound = [this](int lane) { _changeLane(lane, [](LaneConfig& l) { l.soundOn = !l.soundOn; }); },
        .onRemove = [this](int lane) { _wiring->settings->removeLane(lane); },
    };
    w.grid = new LaneGrid(std::move(actions), this);
    w.grid->setObjectName("laneGrid");
    _barLayer->raise();
  }
  // Every lane's tile follows its lane; a shot rebuilds its tile alone.
  w.tiles.clear();
  for (const LaneConfig& lane : w.lanes) {
    const LaneNumber n = lane.number;
    auto changed = [this, n](const auto&, const auto&) { _onTileChanged(n); };
    w.laneSubscriptions.push_back(_root.listen(scoreboardProvider(n), changed));
    w.laneSubscriptions.push_back(_root.listen(sessionProvider(n), changed));
    w.tiles[n] = _tileOf(n);
  }
  _handTiles();
}

LaneTileValues ScoreboardScreen::_tileOf(LaneNumber n) const {
  const LaneConfig* lane = findLane(_wiring->lanes, n);
  const ScoreboardState s = _root.read(scoreboardProvider(n));
  const SessionState session = _root.read(sessionProvider(n));
  std::optional<int> seriesTotal;
  if (const std::size_t count = session.stats.seriesCount(); count > 0) {
    seriesTotal = session.stats.series(count - 1).ringTotal;
  }
  return {.number = n,
          .name = lane ? QString::fromStdString(lane->name) : QString::fromStdString(defaultLaneName(n)),
          .shooter = lane ? QString::fromStdString(lane->shooter) : QString(),
          .link = s.link,
          .foreignDeviceAttached = s.foreignDeviceAttached,
          // As on the lane's own screen: no kept shot while it has no Hub.
          .shot = s.link == HubLink::searching ? std::nullopt : numberedInSession(s.shot, session),
          .seriesTotal = seriesTotal,
          .soundOn = lane && lane->soundOn};
}

void ScoreboardScreen::_onTileChanged(LaneNumber n) {
  Wiring& w = *_wiring;
  if (w.shown) return;
  LaneTileValues tile = _tileOf(n);
  if (w.tiles[n] == tile) return;
  w.tiles[n] = std::move(tile);
  ++_rebuilds;
  _handTiles();
  _rebuild();
}

void ScoreboardScreen::_handTiles() {
  std::vector<LaneTileValues> tiles;
  for (const auto& [n, tile] : _wiring->tiles) tiles.push_back(tile);
  // The grid touches only the tiles whose values differ.
  _wiring->grid->setLanes(std::move(tiles));
}

void ScoreboardScreen::_changeLane(LaneNumber n, const std::function<void(LaneConfig&)>& change) {
  const LaneConfig* lane = findLane(_wiring->lanes, n);
  if (!lane) return;
  LaneConfig changed = *lane;
  change(changed);
  _wiring->settings->setLane(changed);
}

void ScoreboardScreen::_retitle() {
  // "Lane 3, Anna – Zentik Scoreboard" while one lane of several is followed.
  QString title = QString::fromUtf8(programTitle());
  if (const LaneConfig* lane = _wiring->lanes.size() > 1 ? _wiring->shownLane() : nullptr) {
    title = laneWho(lane) + QStringLiteral(" \u2013 ") + title;
  }
  if (QWidget* top = window(); top != this && top->windowTitle() != title) top->setWindowTitle(title);
}

void ScoreboardScreen::_onLaneChanged(LaneNumber lane) {
  Wiring& w = *_wiring;
  if (w.shown != lane) return;
  w.state = _root.read(scoreboardProvider(lane));
  w.session = _root.read(sessionProvider(lane));
  _rebuild();
}

void ScoreboardScreen::_ask(bool shooter) {
  const LaneConfig* lane = _wiring->shownLane();
  if (!lane) return;
  const LaneNumber n = lane->number;
  auto accept = [this, n, shooter](const QString& answer) {
    _changeLane(n, [&](LaneConfig& l) { (shooter ? l.shooter : l.name) = answer.toStdString(); });
  };
  if (shooter) {
    openNameDialog(this, QStringLiteral("Shooter"),
                   QStringLiteral("Shooter on ") + QString::fromStdString(lane->name) + QStringLiteral(" (empty for none)"),
                   QString::fromStdString(lane->shooter), true, accept);
  } else {
    openNameDialog(this, QStringLiteral("Lane name"), QStringLiteral("Name of this lane"),
                   QString::fromStdString(lane->name), false, accept);
  }
}

TopBar* ScoreboardScreen::topBar() const { return _topBar; }
QWidget* ScoreboardScreen::body() const { return _body; }
ScoreReadout* ScoreboardScreen::readout() const { return _body->readout(); }
TargetView* ScoreboardScreen::target() const { return _body->target(); }
SessionPanel* ScoreboardScreen::sessionPanel() const { return _body->panel(); }
LaneGrid* ScoreboardScreen::grid() const { return _wiring->shown ? nullptr : _wiring->grid; }
bool ScoreboardScreen::barShown() const { return !_fullScreen || _fullScreen->barVisible(); }

TopBarValues ScoreboardScreen::_topBarValues() const {
  const Wiring& w = *_wiring;
  if (!w.shown) return _rangeBarValues();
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
          .notice = w.notice ? w.notice : unsavedNotice(&w.session, w.settingsUnsaved),
          .kind = w.lanes.size() <= 1 ? BarKind::lane : BarKind::laneOfRange,
          .lane = w.lanes.size() <= 1 ? QString() : laneWho(w.shownLane())};
}

TopBarValues ScoreboardScreen::_rangeBarValues() const {
  const Wiring& w = *_wiring;
  // The range's line: how many lanes are live, or what is not saved yet on
  // any of them.
  int live = 0;
  HubLink best = HubLink::searching;
  std::optional<StatusNotice> unsaved = unsavedNotice(nullptr, w.settingsUnsaved);
  for (const auto& [n, tile] : w.tiles) {
    if (tile.link == HubLink::live) ++live;
    best = std::max(best, tile.link);
    const SessionState session = _root.read(sessionProvider(n));
    if (session.unsavedShots > 0) {
      if (auto notice = unsavedNotice(&session, std::nullopt)) unsaved = StatusNotice{tile.name + ": " + notice->text, true};
    }
  }
  const StatusNotice summary{QStringLiteral("%1 lanes, %2 live").arg(w.tiles.size()).arg(live), false};
  return {.link = best,
          .view = w.view,
          .soundOn = w.soundOn,
          .fullScreenOn = w.fullScreenOn,
          .notice = w.notice ? w.notice : unsaved ? unsaved : summary,
          .kind = BarKind::range};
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
  if (w.shown) {
    BodyValues body = _bodyValues();
    if (!(body == _body->values())) {
      ++_rebuilds;
      _body->setValues(body);
    }
  }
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
  // The grid keeps its own inset of 16 about the tiles.
  if (LaneGrid* grid = _wiring->grid) {
    const int top = _fullScreen ? 0 : TopBar::barHeight - inset;
    grid->setGeometry(0, top, w, std::max(0, h - top));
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
  const std::optional<StatusNotice> told = exportSession(this, _wiring->session.shots, _wiring->session.lane);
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
      // A lane of several goes back to the range (in full screen too: the
      // hall's screen stays full); otherwise, in full screen the screen
      // does not go back: it leaves full screen.
      if (_wiring->shown && _wiring->lanes.size() > 1) {
        _wiring->following->backToRange();
        return e->accept();
      }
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
