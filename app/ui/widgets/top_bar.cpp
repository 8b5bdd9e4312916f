/*
 * Builds the row of controls once and then only updates it: setValues() stores the new values and
 * _apply() pushes them into the status, the switch and the buttons. Clicks travel the other way,
 * through the functions in _actions, and leave the stored values alone until new ones are handed
 * in. An event filter on the top-level window decides between the wide and the compact
 * arrangement; the compact one reaches view, sound and theme through a menu drawn by _MenuStyle.
 * The widgets look their colours up at each paint, so a theme change needs _apply() only for the
 * theme button's icon and tip.
 */
#include "app/ui/widgets/top_bar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"
#include "app/ui/widgets/logo.h"
#include "app/ui/widgets/material_icon.h"

namespace zentik {

namespace {

ColorsRef colorsOf(const QWidget* w) { return ScoreboardColors::of(w); }

// The pressed/hovered layer of a Material icon button. A disabled button has
// none: it cannot be pressed, and Qt does not repaint it when the pointer
// leaves, so a hover layer would stay behind.
QColor stateLayer(const QColor& base, const QAbstractButton& b) {
  QColor c = base;
  if (!b.isEnabled()) {
    c.setAlpha(0);
  } else if (b.isDown()) {
    // Pressed is tested before hovered: a button held down is normally under the pointer too, and
    // the stronger layer has to win.
    c.setAlphaF(0.12);
  } else if (b.underMouse() || b.hasFocus()) {
    c.setAlphaF(0.08);
  } else {
    c.setAlpha(0);
  }
  return c;
}

// A round 48 × 48 button holding one icon of the icon theme's size (28).
class _IconButton : public QAbstractButton {
 public:
  explicit _IconButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(48, 48);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
  }

  void setIcon(const MaterialIcon& icon) {
    // _apply() sets icons again on every call, so an unchanged one must not cost a repaint.
    if (_icon && *_icon == icon) return;
    _icon = icon;
    update();
  }
  // The tooltip is also the button's accessible name. Set only when it
  // changes: each setting tells assistive technology the name changed.
  void setTip(const QString& tip) {
    if (tip == toolTip() && tip == accessibleName()) return;
    setToolTip(tip);
    setAccessibleName(tip);
  }

 protected:
  // Draws what lies on top of the state layer, and is the one step a subclass replaces. Until an
  // icon is set, nothing is drawn here.
  virtual void paintContent(QPainter& p, const QRectF& box, const QColor& color) {
    if (_icon) paintMaterialIcon(p, box, *_icon, color);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto colors = colorsOf(this);
    QColor ink = colors->muted;
    if (!isEnabled()) {
      ink = colors->foreground;
      // A disabled button fades the foreground colour rather than the muted one used for an
      // enabled icon.
      ink.setAlphaF(0.38);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(stateLayer(colors->foreground, *this));
    // The inset of 4 makes the visible circle 40 across, while the whole 48 square still takes the
    // click.
    p.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
    const QRectF box(QPointF(0, 0), QSizeF(iconSize, iconSize));
    // Centres the icon: the box's centre is (14, 14) and the button's (24, 24), so the box moves
    // by 10 and covers 10 to 38 both ways. The conversion to QRectF matters, because
    // QRect::center() rounds down to whole pixels and would give 23.
    paintContent(p, box.translated(QRectF(rect()).center() - box.center()), ink);
  }

  static constexpr double iconSize = 28;

 private:
  std::optional<MaterialIcon> _icon;
};

// The logo mark, 34 square, in the foreground colour.
class _AboutButton : public _IconButton {
 public:
  explicit _AboutButton(QWidget* parent) : _IconButton(parent) { setTip("About Zentik Scoreboard"); }

 protected:
  void paintContent(QPainter& p, const QRectF& box, const QColor&) override {
    // Only the centre of the box is used, since the mark is larger than an icon: around (24, 24)
    // it starts at (7, 7). The ink handed in is ignored, so the mark does not take the muted
    // colour.
    const double side = 34;
    p.save();
    p.translate(box.center() - QPointF(side / 2, side / 2));
    LogoPainter(colorsOf(this)->foreground).paint(p, QSizeF(side, side));
    p.restore();
  }
};

enum class DotRole { idle, warning, live };

QColor dotColor(const ScoreboardColors& c, DotRole role) {
  switch (role) {
    case DotRole::idle:
      return c.statusIdle;
    case DotRole::warning:
      return c.statusWarning;
    case DotRole::live:
      return c.statusLive;
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new role is left out above.
  return c.statusIdle;
}

struct StatusLine {
  DotRole dot;
  QString text;
};

// Turns the link into what is shown. An attached foreign device counts only while searching; in
// the other link states it does not alter the line.
StatusLine statusLine(const ScoreboardState& s) {
  switch (s.link) {
    case HubLink::searching:
      if (s.foreignDeviceAttached) return {DotRole::warning, "Device not recognised"};
      return {DotRole::idle, "No Hub"};
    case HubLink::waitingForPad:
      return {DotRole::warning, "Pad not connected"};
    case HubLink::live:
      return {DotRole::live, "Pad connected"};
  }
  return {DotRole::idle, "No Hub"};
}

// The status dot and text; its tooltip names the open port.
class _Status : public QWidget {
 public:
  explicit _Status(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(0);
    // The text's length must not widen the bar: with the width ignored and a minimum of 0, the
    // status takes whatever the layout leaves over, and paintEvent() shortens the text to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(_line.text);
  }

  void setState(const ScoreboardState& s) {
    const StatusLine next = statusLine(s);
    // The state is replaced on every frame from the pad; only what changed is set.
    if (const QString tip = s.port ? QString::fromStdString(s.port->path) : QString(); tip != toolTip()) {
      // With no port open the tip is empty, which removes the tooltip.
      setToolTip(tip);
    }
    if (next.text != _line.text) {
      _line.text = next.text;
      setAccessibleName(next.text);
      update();
    }
    if (next.dot != _line.dot) {
      // The colour on screen has to be read before the role changes and the fade restarts, since
      // currentDot() depends on both. If a fade from idle to warning is half done when the link
      // goes live, the new fade starts from that halfway colour and the dot does not jump.
      _from = currentDot();
      _line.dot = next.dot;
      _dotFade.start();
    }
  }

  // The target colour is looked up on each call and so follows a theme change, whereas _from stays
  // the colour captured when the fade began.
  QColor currentDot() const {
    const QColor to = dotColor(*colorsOf(this), _line.dot);
    return _dotFade.isRunning() ? lerpColor(_from, to, _dotFade.progress()) : to;
  }
  const QString& text() const { return _line.text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto colors = colorsOf(this);
    const double mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(currentDot());
    // The dot is 12 across and the text starts at 20, which leaves a gap of 8.
    p.drawEllipse(QRectF(0, mid - 6, 12, 12));
    const TextStyle style = brandStyle(colors->foreground, 500, 18);
    const QFont font = style.font();
    p.setFont(font);
    p.setPen(style.color);
    // Below a width of 20 there is no room for text; the box is then held at 0 instead of going
    // negative. A status 120 wide leaves 100 for the text.
    const QRectF textBox(20, 0, std::max(0, width() - 20), height());
    const QString shown = QFontMetrics(font).elidedText(_line.text, Qt::ElideRight, int(textBox.width()));
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }

 private:
  StatusLine _line{DotRole::idle, "No Hub"};
  QColor _from;
  // The callback only asks for a repaint; paintEvent() then takes the blended colour from
  // currentDot().
  FrameTween _dotFade{std::chrono::milliseconds(450), [this] { update(); }};
};

// One half of the layout switch.
class _Segment : public QAbstractButton {
 public:
  _Segment(bool first, QWidget* parent) : QAbstractButton(parent), _first(first) {
    setCheckable(true);
    setFixedSize(56, 40);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
  }
  // paintEvent() dereferences the icon unchecked, so it has to be set before the first paint;
  // _ViewSwitch does so in its constructor. No repaint is requested here.
  void setIcon(const MaterialIcon& icon) { _icon = icon; }

 protected:
  // The selection follows the view handed in, not the click.
  void nextCheckState() override {}

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto colors = colorsOf(this);
    // Half a pixel of inset puts the outline, 1 wide, on whole pixels and keeps it inside the
    // widget. For 56 × 40 this gives a shape 55 × 39 and a radius of 19.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A stadium cut in two: each segment draws its own half.
    QPainterPath shape;
    const double radius = r.height() / 2;
    if (_first) {
      shape.moveTo(r.right(), r.top());
      shape.lineTo(r.left() + radius, r.top());
      // Angles count counter-clockwise from three o'clock: the arc starts at the top (90) and
      // sweeps 180 through the left side to the bottom.
      shape.arcTo(QRectF(r.left(), r.top(), 2 * radius, r.height()), 90, 180);
      shape.lineTo(r.right(), r.bottom());
      shape.closeSubpath();
    } else {
      shape.moveTo(r.left(), r.top());
      shape.lineTo(r.right() - radius, r.top());
      // The mirror image: a negative sweep runs clockwise from the top through the right side to
      // the bottom.
      shape.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, r.height()), 90, -180);
      shape.lineTo(r.left(), r.bottom());
      shape.closeSubpath();
    }
    QColor fill = colors->accent;
    fill.setAlphaF(isChecked() ? 0.18 : 0.0);
    p.fillPath(shape, fill);
    // Laid over the accent fill, so hover and focus show on the selected segment as well.
    p.fillPath(shape, stateLayer(colors->foreground, *this));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    const QRectF box(0, 0, 28, 28);
    paintMaterialIcon(p, box.translated(QRectF(rect()).center() - box.center()), *_icon,
                      isChecked() ? colors->foreground : colors->muted);
  }

 private:
  bool _first;
  std::optional<MaterialIcon> _icon;
};

// The two-segment layout switch: Score | Target and score.
class _ViewSwitch : public QWidget {
 public:
  // The click handlers keep a reference to `onView`, not a copy, so the function must outlive the
  // switch. TopBar passes a member of its own _actions.
  _ViewSwitch(std::function<void(ScoreView)>& onView, QWidget* parent)
      : QWidget(parent), _score(true, this), _target(false, this) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(&_score);
    row->addWidget(&_target);
    _score.setIcon(icons::looksOne);
    _target.setIcon(icons::trackChanges);
    for (auto [button, value, tip] : {std::tuple{&_score, ScoreView::score, "Score"},
                                      std::tuple{&_target, ScoreView::target, "Target and score"}}) {
      button->setToolTip(tip);
      button->setAccessibleName(tip);
      QObject::connect(button, &QAbstractButton::clicked, this, [this, &onView, value = value] {
        // A click on the layout already shown asks for nothing.
        if (value != _view) onView(value);
      });
    }
    setView(ScoreView::target);
  }

  // Leaves at most one segment checked. setChecked() does not emit clicked(), so handing in a view
  // never calls `onView` back.
  void setView(ScoreView view) {
    _view = view;
    _score.setChecked(view == ScoreView::score);
    _target.setChecked(view == ScoreView::target);
  }

 private:
  ScoreView _view = ScoreView::target;
  // The segments are members as well as Qt children. Members are destroyed before the QWidget base
  // and then leave its child list, so Qt does not delete them a second time.
  _Segment _score;
  _Segment _target;
};

// The settings menu's look: entries 48 high, dividers 16, and the check mark
// and hover layer of the scoreboard's own icons and colours.
class _MenuStyle : public QProxyStyle {
 public:
  // The colours of the theme in force when the menu opens.
  void setColors(ColorsRef colors) { _colors = std::move(colors); }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    // The base style measures first, so the width still fits the text; only the height is
    // replaced. Four entries and one divider come to 4 × 48 + 16 = 208, before margins.
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      const bool divider = item && item->menuItemType == QStyleOptionMenuItem::Separator;
      s.setHeight(divider ? 16 : 48);
      if (!divider) s.setWidth(s.width() + 24);
    }
    return s;
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_SmallIconSize:
        // The same size as the check mark painted in drawPrimitive().
        return 24;
      case PM_MenuVMargin:
        return 8;
      case PM_MenuHMargin:
        return 0;
      case PM_MenuPanelWidth:
        return 1;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    switch (element) {
      case PE_IndicatorMenuCheckMark:
      case PE_IndicatorCheckBox: {
        // An unchecked entry draws nothing at all; passing it to the base style could draw an
        // empty box.
        if (!(option->state & State_On)) return;
        const QRectF r = option->rect;
        const double side = 24;
        const QRectF box(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        return paintMaterialIcon(*painter, box, icons::check, _colors->foreground);
      }
      case PE_PanelMenu:
        // _openMenu() has put the Base colour into the Window role, so that is what fills the
        // panel.
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        return;
      case PE_FrameMenu: {
        QColor edge = _colors->muted;
        edge.setAlphaF(0.35);
        painter->setPen(QPen(edge, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
      }
      default:
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      if (item && item->menuItemType == QStyleOptionMenuItem::Separator) {
        QColor line = _colors->muted;
        line.setAlphaF(0.3);
        // QRect::center() rounds down: a divider 16 high at top 0 has its centre at 7, so y is 7.5
        // and the line fills exactly the pixel row from 7 to 8.
        const double y = option->rect.center().y() + 0.5;
        painter->fillRect(QRectF(option->rect.left(), y - 0.5, option->rect.width(), 1), line);
        return;
      }
      // Painted before the base style draws the entry, so the layer lies beneath text and icon.
      // The selected state covers entries reached by keyboard as well as by pointer.
      if (item && (option->state & State_Selected)) {
        QColor hover = _colors->foreground;
        hover.setAlphaF(0.08);
        painter->fillRect(option->rect, hover);
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

 private:
  // The draw methods dereference this, so setColors() has to run before a menu with this style is
  // painted.
  ColorsRef _colors;
};

}  // namespace

// Lightness runs from 0 to 1, and exactly 0.5 counts as light.
bool showsDarkTheme(const QWidget* widget) {
  // The background is the one colour that tells the themes apart at a
  // glance; half way through a switch it answers for the nearer one.
  return ScoreboardColors::of(widget)->background.lightnessF() < 0.5;
}

// The plain pointers are children of the bar, which Qt deletes with it; only the style is owned
// here.
struct TopBar::Parts {
  _AboutButton* about;
  _Status* status;
  _ViewSwitch* viewSwitch;
  QWidget* switchGap;
  _IconButton* clear;
  _IconButton* settings;
  _IconButton* sound;
  _IconButton* theme;
  _IconButton* fullScreen;
  // Becomes null by itself when the menu is deleted on closing.
  QPointer<QMenu> menu;
  // Outlives every menu that uses it: a widget does not own its style.
  std::unique_ptr<_MenuStyle> menuStyle = std::make_unique<_MenuStyle>();
};

// _actions is filled before any child exists, because the switch and the click handlers keep
// references into it. Those stay valid since a QWidget can be neither copied nor moved.
TopBar::TopBar(TopBarActions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)), _parts(std::make_unique<Parts>()) {
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);

  Parts& p = *_parts;
  p.about = new _AboutButton(this);
  p.status = new _Status(this);
  p.viewSwitch = new _ViewSwitch(_actions.onView, this);
  // The gap is a widget and not layout spacing so that _updateCompact() can hide it along with the
  // switch.
  p.switchGap = new QWidget(this);
  p.switchGap->setFixedWidth(8);
  p.clear = new _IconButton(this);
  p.settings = new _IconButton(this);
  p.sound = new _IconButton(this);
  p.theme = new _IconButton(this);
  p.fullScreen = new _IconButton(this);

  p.about->setObjectName("about");
  p.status->setObjectName("status");
  p.viewSwitch->setObjectName("viewSwitch");
  p.clear->setObjectName("clear");
  p.settings->setObjectName("settings");
  p.sound->setObjectName("sound");
  p.theme->setObjectName("theme");
  p.fullScreen->setObjectName("fullScreen");

  row->addWidget(p.about);
  row->addSpacing(4);
  // The only item with a stretch factor: it takes the spare width and pushes the controls after it
  // to the right edge.
  row->addWidget(p.status, 1);
  row->addWidget(p.viewSwitch);
  row->addWidget(p.switchGap);
  row->addWidget(p.clear);
  row->addWidget(p.settings);
  row->addWidget(p.sound);
  row->addWidget(p.theme);
  row->addWidget(p.fullScreen);

  p.clear->setIcon(icons::restartAlt);
  p.clear->setTip("Clear score");
  p.settings->setIcon(icons::settings);
  p.settings->setTip("View, sound and theme");

  // The inner lambda refers to the function in _actions itself, not to this parameter, which is
  // gone by the time of a click. An empty action makes the click do nothing.
  auto run = [](const std::function<void()>& action) {
    return [&action] {
      if (action) action();
    };
  };
  connect(p.about, &QAbstractButton::clicked, this, run(_actions.onAbout));
  connect(p.clear, &QAbstractButton::clicked, this, run(_actions.onClear));
  connect(p.sound, &QAbstractButton::clicked, this, run(_actions.onToggleSound));
  connect(p.theme, &QAbstractButton::clicked, this, run(_actions.onToggleTheme));
  connect(p.fullScreen, &QAbstractButton::clicked, this, run(_actions.onToggleFullScreen));
  connect(p.settings, &QAbstractButton::clicked, this, [this] { _openMenu(); });

  // Shows the default values, so the bar is complete before the first setValues().
  _apply();
}

// The menu is a child of the bar and would otherwise be deleted by the base destructor, after
// _parts and its style are gone. If it has already closed and been deleted, the pointer is null
// and the delete does nothing.
TopBar::~TopBar() {
  // An open menu goes before the style it is drawn with.
  delete _parts->menu;
}

void TopBar::_openMenu() {
  // Built from the values of the moment it opens; picking an entry closes
  // the menu and runs that entry's action.
  const auto colors = colorsOf(this);
  auto* menu = new QMenu(this);
  menu->setObjectName("settingsMenu");
  // Each opening builds a new menu, so a closed one has to delete itself or they would pile up as
  // children of the bar.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  _parts->menuStyle->setColors(colors);
  menu->setStyle(_parts->menuStyle.get());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  // The style lays its own hover layer; Fusion's highlight would be a
  // block of the accent colour.
  palette.setColor(QPalette::Highlight, Qt::transparent);
  palette.setColor(QPalette::HighlightedText, colors->foreground);
  palette.setColor(QPalette::Text, colors->foreground);
  palette.setColor(QPalette::WindowText, colors->foreground);
  menu->setPalette(palette);
  menu->setFont(brandStyle(colors->foreground, 500, 16).font());

  // An empty `checked` makes a plain entry, a value makes it checkable with that mark. The action
  // is moved into the connection, so the entry holds its own copy and does not depend on a local.
  const auto add = [menu](const QString& text, std::optional<bool> checked, const MaterialIcon* icon,
                          std::function<void()> action) {
    QAction* a = menu->addAction(text);
    if (checked) {
      a->setCheckable(true);
      a->setChecked(*checked);
    }
    if (icon) a->setIcon(materialQIcon(*icon, colorsOf(menu)->muted));
    connect(a, &QAction::triggered, menu, [action = std::move(action)] {
      if (action) action();
    });
  };
  const bool dark = showsDarkTheme(this);
  // Unlike the switch, an entry asks for its view even when that view is already shown.
  add("Score only", _values.view == ScoreView::score, nullptr, [this] { _actions.onView(ScoreView::score); });
  add("Target and score", _values.view == ScoreView::target, nullptr,
      [this] { _actions.onView(ScoreView::target); });
  menu->addSeparator();
  add("Sound on centre hit", _values.soundOn, nullptr, _actions.onToggleSound);
  add(dark ? "Light theme" : "Dark theme", std::nullopt, dark ? &icons::lightMode : &icons::darkMode,
      _actions.onToggleTheme);
  _parts->menu = menu;
  // Opens with its top left corner at the button's bottom left. popup() returns at once, so the
  // menu lives on after this method and _parts->menu is what keeps track of it.
  menu->popup(_parts->settings->mapToGlobal(QPoint(0, _parts->settings->height())));
}

// A closed menu may still exist for a moment, because its deletion waits for the event loop; the
// visibility test keeps it from being reported as open.
QMenu* TopBar::openMenu() const {
  QMenu* m = _parts->menu;
  return m && m->isVisible() ? m : nullptr;
}

QSize TopBar::sizeHint() const { return {compactBelow, barHeight}; }

// Applies everything without comparing; the child widgets skip most of what has not changed.
void TopBar::setValues(const TopBarValues& values) {
  _values = values;
  _apply();
}

void TopBar::_apply() {
  Parts& p = *_parts;
  p.status->setState(_values.state);
  p.viewSwitch->setView(_values.view);
  p.clear->setEnabled(_values.state.shot.has_value());
  p.sound->setIcon(_values.soundOn ? icons::volumeUp : icons::volumeOff);
  p.sound->setTip(_values.soundOn ? "Centre-hit sound on" : "Centre-hit sound off");
  // Judged from the colours and not from _values, which is why a palette change has to run this
  // method too.
  const bool dark = showsDarkTheme(this);
  p.theme->setIcon(dark ? icons::lightMode : icons::darkMode);
  p.theme->setTip(dark ? "Light theme" : "Dark theme");
  p.fullScreen->setIcon(_values.fullScreenOn ? icons::fullscreenExit : icons::fullscreen);
  p.fullScreen->setTip(_values.fullScreenOn ? "Exit full screen (Esc)" : "Full screen (F11)");
}

void TopBar::_updateCompact() {
  // The limit itself is wide: a window of 560 shows the switch, one of 559 the settings button.
  // The settings button is visible exactly when the controls it stands in for are hidden.
  const bool compact = window()->width() < compactBelow;
  Parts& p = *_parts;
  p.viewSwitch->setVisible(!compact);
  p.switchGap->setVisible(!compact);
  p.sound->setVisible(!compact);
  p.theme->setVisible(!compact);
  p.settings->setVisible(compact);
  _compact = compact;
}

void TopBar::_follow(QWidget* window) {
  // Show and Polish can arrive repeatedly for the same window; without this test each would repeat
  // the work below.
  if (window == _watchedWindow) return;
  if (_watchedWindow) _watchedWindow->removeEventFilter(this);
  _watchedWindow = window;
  // A bar that is its own window needs no filter, as event() already sees its resizing.
  if (window && window != this) window->installEventFilter(this);
  _updateCompact();
}

bool TopBar::event(QEvent* e) {
  switch (e->type()) {
    // At each of these the bar may find itself in another top-level window, so the filter has to
    // move there.
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Polish:
      _follow(window());
      break;
    case QEvent::Resize:
      // Inside a larger window the bar's own width does not matter; that window's resizing arrives
      // through eventFilter().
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
  // The window already has its new width when the event arrives, so _updateCompact() can read it
  // directly. The event is only observed and goes on to the base filter.
  if (watched == _watchedWindow && e->type() == QEvent::Resize) _updateCompact();
  return QWidget::eventFilter(watched, e);
}

}  // namespace zentik
