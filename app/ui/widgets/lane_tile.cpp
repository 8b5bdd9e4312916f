/*
 * Draws one lane's tile and turns input on it into calls of the given actions. Values enter
 * through setValues, which drops repeats; _apply then passes them to the target, the animator, the
 * accessible names and the face. The face is a transparent sheet over the target that paints the
 * rest from the tile's current values, while the animator asks it to repaint the score column
 * during a pop. Painting and placing both use layoutLaneTile, so the drawn parts and the child
 * widgets agree. Keys, clicks and a screen reader's press meet in onOpen, and the menu leads to
 * the other actions.
 */
#include "app/ui/widgets/lane_tile.h"

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "app/ui/theme.h"
#include "app/ui/widgets/icon_button.h"
#include "app/ui/widgets/material_icon.h"
#include "app/ui/widgets/menu_style.h"
#include "app/ui/widgets/name_dialog.h"
#include "app/ui/widgets/score_readout.h"
#include "app/ui/widgets/status_line.h"
#include "app/ui/widgets/tabular_text.h"
#include "app/ui/widgets/target_view.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

// The numerals' design size (scoreStyle) and the pop's pivot below their centre, as in the readout.
constexpr double numeralSize = 480;
constexpr double popPivotBelowCentre = 40;
constexpr double cornerRadius = 16;

// "Lane 2, Anna" or "Lane 2".
QString whoOf(const LaneTileValues& v) {
  return v.shooter.isEmpty() ? v.name : v.name + QStringLiteral(", ") + v.shooter;
}

// What the score column says without a shot.
QString hintText(const LaneTileValues& v) {
  // A live link without a shot is simply waiting for one; otherwise the state of the link is the
  // reason.
  if (v.link == HubLink::live) return QStringLiteral("No shot yet");
  return linkStatus(v.link, v.foreignDeviceAttached).text;
}

}  // namespace

QString laneTileReading(const LaneTileValues& v) {
  // Returns before the shot is looked at, so a lane without a Hub never reads out a score, even if
  // the values still hold one.
  if (v.link == HubLink::searching)
    return whoOf(v) + QStringLiteral(": ") + linkStatus(v.link, v.foreignDeviceAttached).text;
  QString reading = QStringLiteral("no shot yet");
  if (v.shot) {
    reading = QStringLiteral("score ") + QString::number(v.shot->score());
    if (const auto q = quarterText(v.shot->zone)) reading += QStringLiteral(", ") + *q;
    reading += QStringLiteral(", shot ") + QString::number(v.shot->number);
  }
  // Added after the score rather than replacing it: the last shot still counts while the pad is
  // quiet.
  if (v.link == HubLink::waitingForPad) reading += QStringLiteral(", ") + linkStatus(v.link, false).text;
  return whoOf(v) + QStringLiteral(": ") + reading;
}

// Each part is placed from those before it, so the order matters: the header first, the dot and
// menu at its ends, the speaker left of the menu, the names in what remains, then the body below.
LaneTileLayout layoutLaneTile(QSizeF size) {
  LaneTileLayout l;
  const double w = size.width(), h = size.height();
  // The shorter side sets the scale, within limits. A 480 × 400 tile gets a pad of 18 and a header
  // 52 high.
  l.pad = std::clamp(std::min(w, h) * 0.045, 12.0, 28.0);
  const double headerHeight = std::clamp(std::min(w, h) * 0.13, 48.0, 80.0);
  l.header = QRectF(l.pad, l.pad * 0.5, std::max(0.0, w - 2 * l.pad), headerHeight);
  const double dot = headerHeight * 0.3;
  l.dot = QRectF(l.header.left(), l.header.center().y() - dot / 2, dot, dot);
  // Reaches 6 past the header's right end, into the padding. In a 480 × 400 tile the header ends
  // at 462 and the button spans 420 to 468.
  l.menu = QRectF(l.header.right() - 48 + 6, l.header.center().y() - 24, 48, 48);
  const double speaker = headerHeight * 0.5;
  l.sound = QRectF(l.menu.left() - speaker - 4, l.header.center().y() - speaker / 2, speaker, speaker);
  const double namesLeft = l.dot.right() + dot * 0.8;
  l.names = QRectF(namesLeft, l.header.top(), std::max(0.0, l.sound.left() - 8 - namesLeft), headerHeight);

  // The 1.5 pads are half a pad under the header and a whole one at the bottom. For 480 × 400 the
  // body is 444 × 312, from 70 to 382.
  const QRectF body(l.pad, l.header.bottom() + l.pad * 0.5, std::max(0.0, w - 2 * l.pad),
                    std::max(0.0, h - l.header.bottom() - l.pad * 1.5));
  // Beside each other unless the tile is narrow: the score's numerals, not
  // the target, are what is read from across the hall.
  l.stacked = body.width() < 0.8 * body.height();
  const double gap = l.pad;
  if (!l.stacked) {
    // The width cap leaves the column more than half of the body, less the gap. With a body of 444
    // × 312 the side is min(312, 204.2) = 204.2 and the column gets 221.8.
    const double side = std::min(body.height(), body.width() * 0.46);
    l.target = QRectF(body.left(), body.center().y() - side / 2, side, side);
    l.column = QRectF(l.target.right() + gap, body.top(), std::max(0.0, body.right() - l.target.right() - gap),
                      body.height());
  } else {
    // A 200 × 600 tile has a body of 176 × 528; as 176 is less than 422.4 it is stacked, and the
    // target takes the full 176.
    const double side = std::min(body.width(), body.height() * 0.55);
    l.target = QRectF(body.center().x() - side / 2, body.top(), side, side);
    l.column = QRectF(body.left(), l.target.bottom() + gap, body.width(),
                      std::max(0.0, body.bottom() - l.target.bottom() - gap));
  }
  return l;
}

// --- the face: everything but the target, painted over it -------------------

class LaneTile::Face : public QWidget {
 public:
  explicit Face(LaneTile* tile) : QWidget(tile), _tile(tile) {
    // A live region, as the single-lane readout is: shown again for each new shot.
    installAccessible<Face, AccessibleWithRole<QAccessible::Notification>>();
    // The face covers the whole tile, so without this it would take the clicks meant for the tile
    // under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  // Sends the event although nothing was hidden. The face's accessible name must be up to date by
  // then, as that is what gets read.
  void announce() {
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
  }

  // What the score column's frames reach, for repainting the pop alone: at
  // its largest the number stands out of the column by a tenth of its size
  // each side.
  QRect columnBox() const {
    const QRectF column = layoutLaneTile(size()).column;
    // Twelve hundredths and 2 pixels more, a little beyond the tenth the number can grow, so no
    // frame leaves a trace behind. The result is cut to the face.
    const double dx = column.width() * 0.12 + 2, dy = column.height() * 0.12 + 2;
    return column.adjusted(-dx, -dy, dx, dy).toAlignedRect() & rect();
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Lines {
    ShapedLine number, placeholder, quarter, stats;
  };
  // Shaped once per reading and size; colours are applied when painting.
  const Lines& linesFor(const ScoreboardColors& c, const Shot& shot, double textSize);
  void paintColumn(QPainter& p, const ScoreboardColors& c, const QRectF& column);
  void paintHint(QPainter& p, const ScoreboardColors& c, const QRectF& column);

  LaneTile* _tile;
  // What the shaped text depends on. The colours are left out because painting supplies them;
  // anything new that changes the text or its size must be added here.
  struct Key {
    Shot shot;
    std::optional<int> series;
    double textSize;
    bool operator==(const Key&) const = default;
  };
  std::optional<Key> _key;
  Lines _lines;
};

// The reference points at the one cached set, so it holds until a call with another key reshapes
// it.
const LaneTile::Face::Lines& LaneTile::Face::linesFor(const ScoreboardColors& c, const Shot& shot, double textSize) {
  const Key key{shot, _tile->_values.seriesTotal, textSize};
  // The frames of a pop differ in scale, opacity and colour alone, so they all end here.
  if (_key && *_key == key) return _lines;
  _lines.number = ShapedLine(QString::number(shot.score()), scoreStyle(c.foreground));
  // Measured but never painted, hence the transparent colour.
  _lines.placeholder = ShapedLine(QStringLiteral("88"), scoreStyle(Qt::transparent));
  _lines.quarter = ShapedLine(quarterText(shot.zone).value_or(QString()),
                              brandStyle(c.accent, 600, textSize, {.letterSpacing = 0.5}));
  const TextStyle stats = brandStyle(c.muted, 500, std::max(14.0, textSize * 0.8), {.tabular = true});
  // One run, or three with a series. The colours given when painting are matched to this order.
  std::vector<StyledRun> runs{{QStringLiteral("Shot ") + QString::number(shot.number), stats}};
  if (key.series) {
    runs.push_back({QStringLiteral("  \u00B7  "), stats});
    runs.push_back({QStringLiteral("Series ") + QString::number(*key.series), stats});
  }
  _lines.stats = ShapedLine(runs);
  _key = key;
  return _lines;
}

void LaneTile::Face::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto theme = themeOf(this);
  const ScoreboardColors& c = *theme->colors;
  const LaneTileValues& v = _tile->_values;
  const LaneTileLayout l = layoutLaneTile(size());

  // The edge, or the focus ring in its place.
  p.setBrush(Qt::NoBrush);
  // Asks the tile, not the face: the face is not what takes the focus.
  if (_tile->hasFocus()) {
    p.setPen(QPen(c.accent, 4));
    // A stroke is centred on its path, so half the pen's width is taken off each side. The radius
    // shrinks by the same 2, which keeps the ring's outer corner at 16.
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), cornerRadius - 2, cornerRadius - 2);
  } else {
    p.setPen(QPen(theme->scheme.outlineVariant, 1.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
  }

  p.setPen(Qt::NoPen);
  p.setBrush(linkToneColor(c, linkStatus(v.link, v.foreignDeviceAttached).tone));
  p.drawEllipse(l.dot);

  // The name, then the shooter in what room is left; both cut with an ellipsis.
  const double nameSize = l.header.height() * 0.46;
  const QFont nameFont = brandStyle(c.foreground, 700, nameSize).font();
  const QFontMetricsF nameMetrics(nameFont);
  const QString name = nameMetrics.elidedText(v.name, Qt::ElideRight, l.names.width());
  p.setFont(nameFont);
  p.setPen(c.foreground);
  p.drawText(l.names, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
  if (!v.shooter.isEmpty()) {
    // Measured on the name as cut, not on the full one. A long name can leave less than no room,
    // so the width is held at zero for the shooter's text.
    const double left = nameMetrics.horizontalAdvance(name) + nameSize * 0.6;
    const QRectF room = l.names.adjusted(left, 0, 0, 0);
    const QFont shooterFont = brandStyle(c.muted, 500, nameSize * 0.9).font();
    p.setFont(shooterFont);
    p.setPen(c.muted);
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(shooterFont).elidedText(v.shooter, Qt::ElideRight, std::max(0.0, room.width())));
  }
  if (v.soundOn) paintMaterialIcon(p, l.sound, icons::volumeUp, c.muted);

  // A shot is painted whatever the link's state; the column's opacity shows that it is not live.
  if (v.shot) {
    paintColumn(p, c, l.column);
  } else {
    paintHint(p, c, l.column);
  }
}

// Call it with a shot set: the optional is read without a test.
void LaneTile::Face::paintColumn(QPainter& p, const ScoreboardColors& c, const QRectF& column) {
  const Shot& shot = *_tile->_values.shot;
  // For a column of 221.8 × 312 the two limits are 28.1 and 24.4, so the text is 24.4 high.
  const double textSize = std::clamp(std::min(column.height() * 0.09, column.width() * 0.11), 15.0, 44.0);
  const Lines& l = linesFor(c, shot, textSize);
  // Read once, so that the pop and the shot number's tick belong to the same moment. Without an
  // elapsed time both take fixed values.
  const std::optional<Duration> elapsed = _tile->_animator.elapsed();
  const ScorePop pop = elapsed ? scorePopAt(*elapsed) : ScorePop{0, 1, 1};
  const double tick = elapsed ? shotTickAt(*elapsed) : 0;
  const double opacity = _tile->columnOpacity();

  // Everything under the numerals: a gap, the quarter, a smaller gap and the stats. What is left
  // of the column's height goes to the number.
  const double lines = textSize * 0.4 + l.quarter.height() + textSize * 0.3 + l.stats.height();
  const double numberArea = std::max(0.0, column.height() - lines);
  // The "88" sets the usual width; a wider number takes its own, so that it shrinks to fit instead
  // of spilling over.
  const double numberWidth = std::max(l.placeholder.width(), l.number.width());
  // The digits stand on the baseline: the line's descent below them is left out.
  const double numberUnits = l.placeholder.ascent();
  // The tighter side wins. If the numerals measured 600 × 400 and had 300 × 240 to fill, the scale
  // would be min(0.5, 0.6) = 0.5. It is 0 when the lines below use up the height.
  const double scale = std::max(0.0, std::min(column.width() / numberWidth, numberArea / numberUnits));
  const QSizeF fitted(numberWidth * scale, numberUnits * scale);
  // The number, the quarter and the stats as one block, centred in the column.
  const double blockHeight = fitted.height() + lines;
  const double top = column.top() + (column.height() - blockHeight) / 2;
  const QPointF numberAt(column.center().x() - fitted.width() / 2, top);

  p.save();
  p.setOpacity(opacity * pop.opacity);
  p.translate(numberAt);
  p.scale(scale, scale);
  const double unitsWide = numberWidth;
  // In the numerals' own units, as the fitting scale is already on the painter: 480 / 2 + 40 = 280
  // down, and half the width across.
  const QPointF pivot(unitsWide / 2, numeralSize / 2 + popPivotBelowCentre);
  // The painter applies the last transform first: the pivot moves to the origin, the pop scales
  // around it, the pivot moves back, and then fitting and placing follow. Another order would make
  // the number drift as it pops.
  p.translate(pivot);
  p.scale(pop.scale, pop.scale);
  p.translate(-pivot);
  // Centred in the measured width, so a single digit stands in the middle of the space for two.
  l.number.paint(p, QPointF((unitsWide - l.number.width()) / 2, 0), {lerpColor(c.foreground, c.hit, pop.tint)});
  p.restore();

  // A fresh state, so the pop's scale and opacity do not reach the quarter and stats.
  p.save();
  p.setOpacity(opacity);
  // Uses the fitted height without the pop, so these lines stand still while the number grows.
  const double quarterTop = top + fitted.height() + textSize * 0.4;
  l.quarter.paint(p, QPointF(column.center().x() - l.quarter.width() / 2, quarterTop), {c.accent});
  l.stats.paint(p, QPointF(column.center().x() - l.stats.width() / 2, quarterTop + l.quarter.height() + textSize * 0.3),
                {lerpColor(c.muted, c.accent, tick), c.muted, c.muted});
  p.restore();
}

void LaneTile::Face::paintHint(QPainter& p, const ScoreboardColors& c, const QRectF& column) {
  const LaneTileValues& v = _tile->_values;
  const double iconSize = std::clamp(std::min(column.width(), column.height()) * 0.3, 24.0, 96.0);
  const double textSize = std::clamp(iconSize * 0.34, 14.0, 30.0);
  const QFont font = brandStyle(c.muted, 500, textSize).font();
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
  const QString text = hintText(v);
  // The huge height leaves wrapping to the width alone, and the width is kept at 1 or more. The
  // box's height then serves both the centring and the drawing.
  const QRectF box = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, column.width()), 1e6), flags, text);
  const double blockHeight = iconSize + textSize * 0.6 + box.height();
  // Never above the column's top: a block too tall runs over at the bottom instead of into what
  // lies above.
  const double top = column.top() + std::max(0.0, (column.height() - blockHeight) / 2);
  paintMaterialIcon(p, QRectF(column.center().x() - iconSize / 2, top, iconSize, iconSize),
                    readoutHint(v.link, v.foreignDeviceAttached).icon, c.muted);
  p.setFont(font);
  p.setPen(c.muted);
  p.drawText(QRectF(column.left(), top + iconSize + textSize * 0.6, column.width(), box.height()), flags, text);
}

// --- the tile -----------------------------------------------------------------

namespace {

// A button a screen reader presses to open the lane, with the menu's action beside.
class TileAccessible : public QAccessibleWidget {
 public:
  explicit TileAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::Button) {}
  QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
  void doAction(const QString& action) override {
    auto* tile = static_cast<LaneTile*>(widget());
    if (action == pressAction()) {
      // Goes through the tile's own key handling, so a screen reader's press and the Return key
      // cannot come to differ. The event lives on the stack because sendEvent handles it before
      // returning.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(tile, &enter);
    } else if (action == showMenuAction()) {
      tile->openMenu(tile->mapToGlobal(QPoint(tile->width() / 2, tile->height() / 2)));
    }
  }
};

}  // namespace

// Keeps a reference to the actions, not a copy. The animator's callback uses the face, so _face
// has to stay declared before _animator: members are built in the order of declaration.
LaneTile::LaneTile(const LaneTileActions& actions, QWidget* parent)
    : QWidget(parent),
      _actions(actions),
      _target(new TargetView(this)),
      _face(new Face(this)),
      _menuButton(new IconButton(this)),
      _menuStyle(std::make_unique<MenuStyle>()),
      _animator([this] { _face->update(_face->columnBox()); }) {
  installAccessible<LaneTile, TileAccessible>();
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Keyboard users reach the menu through the tile (Menu key, Shift+F10):
  // the grid stays one stop of the Tab chain.
  _menuButton->setFocusPolicy(Qt::NoFocus);
  _menuButton->setIcon(icons::moreVert);
  _menuButton->setObjectName("laneMenu");
  // The button's lower left corner, so the menu drops from under it.
  connect(_menuButton, &QAbstractButton::clicked, this,
          [this] { openMenu(_menuButton->mapToGlobal(QPoint(0, _menuButton->height()))); });
}

LaneTile::~LaneTile() {
  // An open menu goes before the style it is drawn with.
  delete _menu;
  // Deleted here rather than with the other children, which go after this class's members: its
  // accept callback uses the tile. A dialog already gone has left the pointer null.
  delete _dialog;
}

QWidget* LaneTile::face() const { return _face; }

void LaneTile::setValues(const LaneTileValues& values) {
  // The flag is needed because the first values may equal the defaults, and they must still be
  // applied.
  if (_hasValues && values == _values) return;
  const bool first = !_hasValues;
  _values = values;
  _hasValues = true;
  _apply(first);
}

void LaneTile::_apply(bool first) {
  const LaneTileValues& v = _values;
  _target->setShot(v.shot);
  _target->setDimmed(v.link != HubLink::live);
  // The trigger is the shot's count, not its number; without a shot it is empty.
  _animator.setTrigger(v.shot ? NewShotAnimator::Trigger(v.shot->count) : std::nullopt);
  _menuButton->setTip(v.name + QStringLiteral(" options"));

  // Both names are set before announce is called, or the old reading would go with the new shot.
  const QString reading = laneTileReading(v);
  // Each setting of a name tells assistive technology: only a new one is set.
  if (reading != accessibleName()) setAccessibleName(reading);
  if (reading != _face->accessibleName()) _face->setAccessibleName(reading);
  // A shot is news once: not with the first values, nor when it comes back
  // after the Hub was away.
  const bool newShot = v.shot && v.shot != _announced;
  // First values are recorded too, though not announced, so that a later update with the same shot
  // is not taken for news.
  if (v.shot) _announced = v.shot;
  if (newShot && !first) _face->announce();
  // The whole face, not just the score column: the name, the dot or the speaker may have changed.
  _face->update();
}

void LaneTile::resizeEvent(QResizeEvent*) { _place(); }

void LaneTile::_place() {
  const LaneTileLayout l = layoutLaneTile(size());
  _face->setGeometry(rect());
  _menuButton->move(l.menu.topLeft().toPoint());
  // The backdrop's blur fades out up to the tile's edge, which the face draws over it.
  const QRect box = l.target.toRect();
  const QRect bounds = rect().adjusted(2, 2, -2, -2);
  // The target's widget is grown by the same margins it is told of, within bounds that leave 2
  // pixels at the tile's edge.
  const QMargins bleed = TargetView::bleedFor(box, bounds);
  _target->setBleed(bleed);
  _target->setGeometry(box.marginsAdded(bleed));
  // Each raise puts the widget on top, so the order ends as target, face, button. Without the
  // second, the face would lie over the button.
  _face->raise();
  _menuButton->raise();
}

void LaneTile::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Used up even without an action, so these keys do not travel on to the parent.
      if (_actions.onOpen) _actions.onOpen(_values.number);
      return;
    case Qt::Key_F10:
      if (event->modifiers() & Qt::ShiftModifier) {
        openMenu(mapToGlobal(QPoint(width() / 2, height() / 2)));
        return;
      }
      break;
    default:
      break;
  }
  // Arrows and the rest go to the grid.
  QWidget::keyPressEvent(event);
}

void LaneTile::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the tile cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    if (_actions.onOpen) _actions.onOpen(_values.number);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// The Menu key arrives here as well, since Qt turns it into a context menu event.
void LaneTile::contextMenuEvent(QContextMenuEvent* event) { openMenu(event->globalPos()); }

// The face draws the ring, so it is repainted both when the focus comes and when it goes.
void LaneTile::focusInEvent(QFocusEvent* event) {
  _face->update();
  QWidget::focusInEvent(event);
}

void LaneTile::focusOutEvent(QFocusEvent* event) {
  _face->update();
  QWidget::focusOutEvent(event);
}

void LaneTile::changeEvent(QEvent* event) {
  // The face looks its colours up while painting, so a repaint is enough to take on new ones.
  if (event->type() == QEvent::PaletteChange) _face->update();
  QWidget::changeEvent(event);
}

void LaneTile::openMenu(QPoint global) {
  // At most one menu at a time; deleting a null pointer does nothing.
  delete _menu;
  _menuStyle->setColors(ScoreboardColors::of(this));
  QMenu* menu = _menuStyle->makeMenu(this, palette());
  menu->setObjectName("laneMenu");
  // A closed menu deletes itself, and the QPointer in _menu then turns null.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const int lane = _values.number;
  addMenuEntry(menu, QStringLiteral("Lane name\u2026"), std::nullopt, [this] {
    _askName(QStringLiteral("Lane name"), QStringLiteral("Name of this lane"), _values.name, false,
             [this](const QString& name) {
               if (_actions.onRename) _actions.onRename(_values.number, name);
             });
  });
  addMenuEntry(menu, QStringLiteral("Shooter\u2026"), std::nullopt, [this] {
    // Built when the entry is chosen, not when the menu opens, so it carries the lane's name as it
    // is then.
    const QString label = QStringLiteral("Shooter on ") + _values.name + QStringLiteral(" (empty for none)");
    _askName(QStringLiteral("Shooter"), label, _values.shooter, true, [this](const QString& shooter) {
      if (_actions.onShooter) _actions.onShooter(_values.number, shooter);
    });
  });
  // The check mark is the state at the time of opening; an open menu does not follow later values.
  addMenuEntry(menu, QStringLiteral("Sound"), _values.soundOn, [this, lane] {
    if (_actions.onToggleSound) _actions.onToggleSound(lane);
  });
  if (_values.link == HubLink::searching) {
    menu->addSeparator();
    addMenuEntry(menu, QStringLiteral("Remove lane"), std::nullopt, [this, lane] {
      if (_actions.onRemove) _actions.onRemove(lane);
    });
  }
  _menu = menu;
  // Returns at once, unlike exec, so updates keep arriving while the menu is open.
  menu->popup(global);
}

// Visibility is tested too, because a closed menu is deleted a little later and the pointer is
// still set in between.
QMenu* LaneTile::openedMenu() const { return _menu && _menu->isVisible() ? _menu.data() : nullptr; }

QInputDialog* LaneTile::openedDialog() const { return _dialog && _dialog->isVisible() ? _dialog.data() : nullptr; }

void LaneTile::_askName(const QString& title, const QString& label, const QString& text, bool mayBeEmpty,
                        std::function<void(const QString&)> accept) {
  // An earlier dialog goes first, so two name questions are never open on one tile.
  delete _dialog;
  _dialog = openNameDialog(this, title, label, text, mayBeEmpty, std::move(accept));
}

}  // namespace zentik
