/*
 * Builds the row of buttons along the top of a window and keeps it matching one set of values.
 * Values flow one way: setValues stores them, and _apply turns them into icons, tips, enabled
 * states and visibility. Clicks only run the callbacks given at construction, so a click's effect
 * shows once the owner passes new values in. Menus are built afresh from the stored values on
 * opening. The width of the enclosing window, watched through an event filter, decides between the
 * full row and a compact one whose settings menu takes over the hidden buttons.
 */
#include "app/ui/widgets/top_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>

#include "app/ui/theme.h"
#include "app/ui/widgets/icon_button.h"
#include "app/ui/widgets/material_icon.h"
#include "app/ui/widgets/menu_style.h"
#include "app/ui/widgets/view_switch.h"

namespace zentik {

bool showsDarkTheme(const QWidget* widget) {
  // The background is the one colour that tells the themes apart at a
  // glance; half way through a switch it answers for the nearer one.
  return ScoreboardColors::of(widget)->background.lightnessF() < 0.5;
}

// The raw pointers don't own: the widgets are children of the bar, and Qt deletes them with it.
struct TopBar::Parts {
  AboutButton* about;
  IconButton* back;
  StatusLine* status;
  ViewSwitch* viewSwitch;
  QWidget* switchGap;
  IconButton* clear;
  IconButton* session;
  IconButton* sessionOptions;
  IconButton* settings;
  IconButton* sound;
  IconButton* theme;
  IconButton* fullScreen;
  // Menus delete themselves on closing, so this has to be a guarded pointer: it turns null by
  // itself instead of dangling.
  QPointer<QMenu> menu;
  // Outlives every menu that uses it: a widget does not own its style.
  std::unique_ptr<MenuStyle> menuStyle = std::make_unique<MenuStyle>();
};

TopBar::TopBar(TopBarActions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)), _parts(std::make_unique<Parts>()) {
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);

  Parts& p = *_parts;
  // Qt's default tab order is the order of creation, which here matches the left-to-right order of
  // the layout below.
  p.about = new AboutButton(this);
  p.back = new IconButton(this);
  p.status = new StatusLine(this);
  p.viewSwitch = new ViewSwitch(_actions.onView, this);
  // A widget rather than layout spacing, so that the gap can be hidden together with the view
  // switch.
  p.switchGap = new QWidget(this);
  p.switchGap->setFixedWidth(8);
  p.clear = new IconButton(this);
  p.session = new IconButton(this);
  p.sessionOptions = new IconButton(this, 32);
  p.settings = new IconButton(this);
  p.sound = new IconButton(this);
  p.theme = new IconButton(this);
  p.fullScreen = new IconButton(this);

  p.about->setObjectName("about");
  p.back->setObjectName("backToRange");
  p.status->setObjectName("status");
  p.viewSwitch->setObjectName("viewSwitch");
  p.clear->setObjectName("clear");
  p.session->setObjectName("session");
  p.sessionOptions->setObjectName("sessionOptions");
  p.settings->setObjectName("settings");
  p.sound->setObjectName("sound");
  p.theme->setObjectName("theme");
  p.fullScreen->setObjectName("fullScreen");

  row->addWidget(p.about);
  row->addSpacing(4);
  row->addWidget(p.back);
  // The only item with a stretch factor: the status line takes the width the others leave, which
  // pushes the rest to the right edge.
  row->addWidget(p.status, 1);
  row->addWidget(p.viewSwitch);
  row->addWidget(p.switchGap);
  row->addWidget(p.clear);
  row->addWidget(p.session);
  row->addWidget(p.sessionOptions);
  row->addWidget(p.settings);
  row->addWidget(p.sound);
  row->addWidget(p.theme);
  row->addWidget(p.fullScreen);

  p.back->setIcon(icons::arrowBack);
  p.back->setTip("Back to the range (Esc)");
  p.clear->setIcon(icons::restartAlt);
  p.clear->setTip("Clear score");
  p.settings->setIcon(icons::settings);
  p.settings->setTip("View, sound and theme");
  p.session->setCheckable(true);
  p.session->setIcon(icons::assessment);
  p.session->setTip("Session");
  p.sessionOptions->setIcon(icons::expandMore);
  p.sessionOptions->setTip("Session options");

  // The inner lambda keeps a reference to the callback, not a copy, so `run` must be given members
  // of _actions, which live as long as the bar, and not a temporary. An empty callback makes the
  // click do nothing.
  auto run = [](const std::function<void()>& action) {
    return [&action] {
      if (action) action();
    };
  };
  connect(p.about, &QAbstractButton::clicked, this, run(_actions.onAbout));
  connect(p.back, &QAbstractButton::clicked, this, run(_actions.onBackToRange));
  connect(p.clear, &QAbstractButton::clicked, this, run(_actions.onClear));
  connect(p.sound, &QAbstractButton::clicked, this, run(_actions.onToggleSound));
  connect(p.theme, &QAbstractButton::clicked, this, run(_actions.onToggleTheme));
  connect(p.fullScreen, &QAbstractButton::clicked, this, run(_actions.onToggleFullScreen));
  connect(p.session, &QAbstractButton::clicked, this, run(_actions.onToggleSessionPanel));
  connect(p.settings, &QAbstractButton::clicked, this, [this] {
    _openMenu(_parts->settings, [this](QMenu* menu) { _fillSettingsMenu(menu); });
  });
  connect(p.sessionOptions, &QAbstractButton::clicked, this,
          [this] { _openMenu(_parts->sessionOptions, [this](QMenu* menu) { _addSessionEntries(menu); }); });

  // Gives the buttons their icons and visibility from the default values, before the first
  // setValues.
  _apply();
}

TopBar::~TopBar() {
  // An open menu goes before the style it is drawn with.
  delete _parts->menu;
}

QMenu* TopBar::_makeMenu(QWidget* parent) { return _parts->menuStyle->makeMenu(parent, palette()); }

void TopBar::_openMenu(QWidget* button, const std::function<void(QMenu*)>& fill) {
  // Built from the values of the moment it opens; picking an entry closes
  // the menu and runs that entry's action.
  _parts->menuStyle->setColors(ScoreboardColors::of(this));
  QMenu* menu = _makeMenu(this);
  menu->setObjectName(button == _parts->settings ? "settingsMenu" : "sessionMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  fill(menu);
  // popup() returns at once while the menu stays open, so the pointer is kept for openMenu() and
  // the destructor.
  _parts->menu = menu;
  // The point is the button's lower left corner in screen coordinates, so the menu drops down from
  // it.
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Offers what the compact bar has no room for. A range's bar has neither views nor a session, so
// it gets just the sound and theme entries.
void TopBar::_fillSettingsMenu(QMenu* menu) {
  const bool dark = showsDarkTheme(this);
  if (_values.kind != BarKind::range) {
    addMenuEntry(menu, "Score only", _values.view == ScoreView::score, [this] { _actions.onView(ScoreView::score); });
    addMenuEntry(menu, "Target and score", _values.view == ScoreView::target,
             [this] { _actions.onView(ScoreView::target); });
    menu->addSeparator();
  }
  addMenuEntry(menu, "Sound on centre hit", _values.soundOn, _actions.onToggleSound);
  QAction* theme = addMenuEntry(menu, dark ? "Light theme" : "Dark theme", std::nullopt, _actions.onToggleTheme);
  theme->setIcon(materialQIcon(dark ? icons::lightMode : icons::darkMode, ScoreboardColors::of(menu)->muted));
  if (_values.kind == BarKind::range) return;
  menu->addSeparator();
  addMenuEntry(menu, "Session", _values.sessionPanelOpen, _actions.onToggleSessionPanel);
  _addSessionEntries(menu);
}

// Shared by the session options menu of the full bar and the settings menu of the compact one, so
// an entry added here appears in both.
void TopBar::_addSessionEntries(QMenu* menu) {
  addMenuEntry(menu, "New session", std::nullopt, _actions.onNewSession)->setEnabled(_values.sessionHasShots);

  QMenu* series = _makeMenu(menu);
  series->setTitle("Series size");
  // The group is a child of the submenu, which is a child of the menu, so all of them go when the
  // menu closes.
  auto* sizes = new QActionGroup(series);
  for (int size : seriesSizes) {
    // `size` is captured by value because the entry is picked long after the loop has ended.
    addMenuEntry(series, QString::number(size) + " shots", size == _values.seriesSize, [this, size] {
      if (_actions.onSeriesSize) _actions.onSeriesSize(size);
    }, sizes);
  }
  menu->addMenu(series);

  QMenu* map = _makeMenu(menu);
  map->setTitle("Show the session on the target");
  auto* maps = new QActionGroup(map);
  for (auto [choice, text] : {std::pair{ZoneMap::off, "Off"}, std::pair{ZoneMap::series, "This series"},
                              std::pair{ZoneMap::session, "The whole session"}}) {
    addMenuEntry(map, text, choice == _values.zoneMap, [this, choice = choice] {
      if (_actions.onZoneMap) _actions.onZoneMap(choice);
    }, maps);
  }
  menu->addMenu(map);

  addMenuEntry(menu, "Export session\u2026", std::nullopt, _actions.onExportSession)->setEnabled(_values.sessionHasShots);

  menu->addSeparator();
  if (_values.kind == BarKind::laneOfRange) addMenuEntry(menu, "Lane name\u2026", std::nullopt, _actions.onRenameLane);
  addMenuEntry(menu, "Shooter\u2026", std::nullopt, _actions.onSetShooter);
}

// A closed menu may linger until the event loop deletes it, so the pointer alone doesn't prove
// that one is open.
QMenu* TopBar::openMenu() const {
  QMenu* m = _parts->menu;
  return m && m->isVisible() ? m : nullptr;
}

// At exactly this width the window counts as wide enough, so the preferred size shows the full
// row.
QSize TopBar::sizeHint() const { return {compactBelow, barHeight}; }

// A menu already open keeps the entries it was built with; the new values show in the next one.
void TopBar::setValues(const TopBarValues& values) {
  _values = values;
  _apply();
}

void TopBar::_apply() {
  Parts& p = *_parts;
  _updateCompact();
  std::optional<StatusNotice> notice = _values.notice;
  // The lane's name goes in front of the notice or, without one, of the link's own status text:
  // for a lane "A" and a notice "B" the line reads "A · B". Only a notice can make it a warning.
  if (!_values.lane.isEmpty()) {
    const QString said = notice ? notice->text : linkStatus(_values.link, _values.foreignDeviceAttached).text;
    notice = StatusNotice{_values.lane + QStringLiteral(" \u00b7 ") + said, notice && notice->warning};
  }
  p.status->setStatus(_values.link, _values.foreignDeviceAttached, _values.port, notice);
  // A checkable button flips itself when clicked; the panel's real state is shown again from the
  // values here.
  p.session->showChecked(_values.sessionPanelOpen);
  p.viewSwitch->setView(_values.view);
  p.clear->setEnabled(_values.holdsShot);
  p.sound->setIcon(_values.soundOn ? icons::volumeUp : icons::volumeOff);
  p.sound->setTip(!_values.soundOn              ? "Centre-hit sound off"
                  : _values.soundDeviceMissing ? "Centre-hit sound on: no sound device found"
                                               : "Centre-hit sound on");
  const bool dark = showsDarkTheme(this);
  p.theme->setIcon(dark ? icons::lightMode : icons::darkMode);
  p.theme->setTip(dark ? "Light theme" : "Dark theme");
  p.fullScreen->setIcon(_values.fullScreenOn ? icons::fullscreenExit : icons::fullscreen);
  p.fullScreen->setTip(_values.fullScreenOn ? "Exit full screen (Esc)" : "Full screen (F11)");
}

// Measures the window, not the bar. Compact, a lane of a range keeps back, clear, settings and
// full screen beside the about button and status line; the view switch, session, sound and theme
// buttons give way to the settings menu. The clear button stays at any width, except on a range's
// bar.
void TopBar::_updateCompact() {
  const bool compact = window()->width() < compactBelow;
  const bool lane = _values.kind != BarKind::range;
  Parts& p = *_parts;
  p.back->setVisible(_values.kind == BarKind::laneOfRange);
  p.viewSwitch->setVisible(!compact && lane);
  p.switchGap->setVisible(!compact && lane);
  p.clear->setVisible(lane);
  p.sound->setVisible(!compact);
  p.theme->setVisible(!compact);
  p.session->setVisible(!compact && lane);
  p.sessionOptions->setVisible(!compact && lane);
  p.settings->setVisible(compact);
  _compact = compact;
}

// Moves the event filter to the window the bar now belongs to, dropping the old one so that its
// resizes no longer count. When the bar is itself the window, no filter is needed: event() sees
// the resize directly.
void TopBar::_follow(QWidget* window) {
  if (window == _watchedWindow) return;
  if (_watchedWindow) _watchedWindow->removeEventFilter(this);
  _watchedWindow = window;
  if (window && window != this) window->installEventFilter(this);
  _updateCompact();
}

bool TopBar::event(QEvent* e) {
  switch (e->type()) {
    // Reparenting can put the bar in another window, and it may first be shown long after it was
    // built, so the window is looked up again at each of these; _follow returns early if it is the
    // same.
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Polish:
      _follow(window());
      break;
    case QEvent::Resize:
      if (window() == this) _updateCompact();
      break;
    case QEvent::PaletteChange:
      // The theme changed: the theme button offers the other one now.
      _apply();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

bool TopBar::eventFilter(QObject* watched, QEvent* e) {
  // The window already has its new width when this event arrives. The event is only observed and
  // still reaches the window.
  if (watched == _watchedWindow && e->type() == QEvent::Resize) _updateCompact();
  return QWidget::eventFilter(watched, e);
}

}  // namespace zentik
