/*
 * Shows a session's values as figures, a compass and two lists on a painted card. New values are
 * stored and pushed to the children by _show(), while _place() works out the children's geometry
 * from the panel's size, the scale and the number of figures shown. The flag _missedShown ties the
 * two together: _show() keeps it in step with the missed figure's visibility and calls _place()
 * when it changes, and _place() counts the figures by it.
 */
#include "app/ui/widgets/session_panel.h"

#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

#include "app/ui/theme.h"
#include "app/ui/widgets/quarter_compass.h"
#include "app/ui/widgets/session_list.h"
#include "app/ui/widgets/session_list_models.h"
#include "app/ui/widgets/session_panel_figure.h"
#include "app/ui/widgets/tabular_text.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

// The test is for a value being there, not for its being nonzero: ring 0, the centre, gives "0",
// and only an absent ring gives the dash.
QString ringText(std::optional<int> ring) { return ring ? QString::number(*ring) : QStringLiteral("\u2013"); }

}  // namespace

// Splits whole tenths with integer arithmetic, so nothing is rounded here: 34 gives "3.4" and 7
// gives "0.7".
QString averageRingText(const SessionStats& stats) {
  const auto tenths = stats.averageRingTenths();
  if (!tenths) return QStringLiteral("\u2013");
  return QString::number(*tenths / 10) + QLatin1Char('.') + QString::number(*tenths % 10);
}

SessionPanel::SessionPanel(QWidget* parent)
    : QWidget(parent),
      _compass(new QuarterCompass(this)),
      _shotModel(new ShotListModel(this)),
      _seriesModel(new SeriesListModel(this)) {
  installAccessible<SessionPanel, AccessibleWithRole<QAccessible::Pane>>();
  setAccessibleName(QStringLiteral("Session"));
  const std::array<std::pair<const char*, const char*>, 6> totals{{{"Shots", "Shots"},
                                                                   {"Missed", "Missed shots"},
                                                                   {"Centre", "Centre hits"},
                                                                   {"Average", "Average ring"},
                                                                   {"Best", "Best ring"},
                                                                   {"Worst", "Worst ring"}}};
  // The order matters: _show() and _place() address the figures by index, 1 being the missed
  // shots.
  for (std::size_t i = 0; i < totals.size(); ++i) {
    _totals[i] = new Figure(totals[i].first, totals[i].second, this);
  }
  // Matches _missedShown starting as false. _show() touches the visibility only on a change, so
  // without this the figure would appear with the panel.
  _totals[1]->hide();
  _compass->setObjectName("quarters");
  using Ink = SessionColumn::Ink;
  _series = new SessionList("Series",
                            {{"Series", 2.0, Qt::AlignRight, Ink::muted},
                             {"Shots", 3.0, Qt::AlignRight, Ink::muted},
                             {"Total", 1.8, Qt::AlignRight, Ink::strong},
                             {"Centre", 1.5, Qt::AlignRight, Ink::accent}},
                            _seriesModel, this);
  _shots = new SessionList("Shots",
                           {{"Shot", 2.6, Qt::AlignRight, Ink::muted},
                            {"Time", 4.4, Qt::AlignLeft, Ink::muted},
                            {"Ring", 2.2, Qt::AlignRight, Ink::strong},
                            {"Quarter", 3, Qt::AlignLeft, Ink::accent}},
                           _shotModel, this);
  // Last, because it writes to the figures, the compass and both models, which must all exist by
  // now.
  _show();
}

SessionPanel::~SessionPanel() = default;

void SessionPanel::setValues(const SessionPanelValues& values) {
  _values = values;
  _show();
}

void SessionPanel::_show() {
  const AppendLog<JournalEntry>& shots = _values.shots;
  const SessionStats& stats = _values.stats;
  const bool any = stats.shots() > 0;
  _totals[0]->set(QString::number(stats.shots()), true);
  // Missed shots are told only where there are some.
  _totals[1]->set(QString::number(stats.missed()), true);
  // One figure more or less changes the cells of the whole row, and no resize event would come to
  // lay them out again.
  if (const bool missed = stats.missed() > 0; missed != _missedShown) {
    _missedShown = missed;
    _totals[1]->setVisible(missed);
    _place();
  }
  _totals[2]->set(QString::number(stats.centreHits()), true);
  // The counts above are known even at 0, but an average, best or worst ring needs at least one
  // shot.
  _totals[3]->set(averageRingText(stats), any);
  _totals[4]->set(ringText(stats.bestRing()), any);
  _totals[5]->set(ringText(stats.worstRing()), any);
  _compass->setHits({stats.quarterHits(TargetQuarter::top), stats.quarterHits(TargetQuarter::left),
                     stats.quarterHits(TargetQuarter::bottom), stats.quarterHits(TargetQuarter::right)});
  // The shots go in first, since what setShots() returns is passed on with the series.
  const bool continues = _shotModel->setShots(shots);
  _seriesModel->setStats(stats, continues);
}

// The children are scaled before _place(), which reads their natural height and width. The panel's
// own size may stay the same, so the layout and the card's corners have to be renewed here.
void SessionPanel::setScale(double scale) {
  if (scale == _scale) return;
  _scale = scale;
  for (Figure* f : _totals) f->setScale(scale);
  _compass->setScale(scale);
  _series->setScale(scale);
  _shots->setScale(scale);
  _place();
  update();
}

// Judged by the whole panel, padding and totals included: 900 x 400 is wide, 800 x 400 is stacked.
bool SessionPanel::isWide() const { return width() >= 2.2 * height(); }
QListView* SessionPanel::shotList() const { return _shots->view(); }
QListView* SessionPanel::seriesList() const { return _series->view(); }
QuarterCompass* SessionPanel::compass() const { return _compass; }

void SessionPanel::_place() {
  const double pad = 12 * _scale, gap = 12 * _scale;
  const QRectF inner = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
  // The totals shown in one row, or in two where they do not fit side by side.
  std::vector<Figure*> shown;
  for (Figure* f : _totals) {
    if (f != _totals[1] || _missedShown) shown.push_back(f);
  }
  // Each figure needs 56 units at scale 1. An inner width of 300 holds five figures in one row (60
  // each), but with the missed shots there are six (50 each), so they go three to a row.
  const std::size_t perRow = inner.width() / static_cast<double>(shown.size()) >= 56 * _scale ? shown.size() : 3;
  const double line = _totals[0]->naturalHeight();
  const double cell = inner.width() / static_cast<double>(perRow);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i]->setGeometry(
        QRectF(inner.left() + cell * (i % perRow), inner.top() + line * (i / perRow), cell, line).toRect());
  }
  // The division rounds up to whole rows: five figures at three a row give (5 + 3 - 1) / 3 = 2.
  const double figures = line * static_cast<double>((shown.size() + perRow - 1) / perRow);
  const QRectF below(inner.left(), inner.top() + figures + gap, inner.width(),
                     std::max(0.0, inner.height() - figures - gap));
  // The series as wide as their columns need (at most most of the width);
  // the quarters' figure takes what is left beside them, up to a square.
  const double seriesWidth = std::min(_series->naturalWidth(), 0.7 * below.width());
  if (isWide()) {
    // Side by side: the quarters, the series, the shots.
    _compass->setVisible(true);
    const double side = std::min(below.height(), 0.26 * below.width());
    _compass->setGeometry(QRectF(below.left(), below.top(), side, below.height()).toRect());
    _series->setGeometry(QRectF(below.left() + side + gap, below.top(), seriesWidth, below.height()).toRect());
    // The shots get what remains. At scale 1, with 1000 x 300 below the totals and series 300
    // wide, the quarters take 260 and the shots start 584 in, leaving 416. The width is held at 0
    // or more for when the others use it all up.
    const double shotsLeft = below.left() + side + gap + seriesWidth + gap;
    _shots->setGeometry(QRectF(shotsLeft, below.top(), std::max(0.0, below.right() - shotsLeft), below.height()).toRect());
  } else {
    // Stacked: the quarters beside the series, the shots below them, with
    // at least half the height. Where the quarters' figure would be too
    // small to read, the series take the row alone.
    const double heading = sessionHeadingHeight(_scale);
    // Width first, then height. With 400 x 300 below the totals, series 200 wide and a heading of
    // 30 at scale 1, side starts as min(180, 188) = 180. The row would need 210 but gets half the
    // height, 150, so side shrinks to 120. With a height of 240 the row is 120 and side 90, under
    // 96, so the compass is hidden.
    double side = std::max(0.0, std::min(0.45 * below.width(), below.width() - seriesWidth - gap));
    const double row = std::min(0.5 * below.height(), std::max(side + heading, 120 * _scale));
    // Negative when the row is lower than the heading; the next test turns that into 0.
    side = std::min(side, row - heading);
    if (side < 96 * _scale) side = 0;
    _compass->setVisible(side > 0);
    _compass->setGeometry(QRectF(below.left(), below.top(), side, row).toRect());
    const double seriesLeft = side > 0 ? below.left() + side + gap : below.left();
    _series->setGeometry(QRectF(seriesLeft, below.top(), std::max(0.0, below.right() - seriesLeft), row).toRect());
    const double shotsTop = below.top() + row + gap;
    _shots->setGeometry(
        QRectF(below.left(), shotsTop, below.width(), std::max(0.0, below.bottom() - shotsTop)).toRect());
  }
}

void SessionPanel::resizeEvent(QResizeEvent*) { _place(); }

void SessionPanel::paintEvent(QPaintEvent*) {
  // A card a shade off the screen's background, as dialogs and menus are:
  // two plain rectangles and four smooth corners, far cheaper to fill than
  // the whole card as one smooth shape.
  QPainter p(this);
  const QColor card = themeOf(this)->scheme.surfaceContainer;
  const QRectF all(rect());
  // Held to half of each dimension, so that the rectangles below never get a negative size on a
  // very small panel.
  const double r = std::min({16 * _scale, all.width() / 2, all.height() / 2});
  p.fillRect(all.adjusted(r, 0, -r, 0), card);
  p.fillRect(all.adjusted(0, r, 0, -r), card);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(card);
  // Each is a whole circle centred r in from its corner. Only its outer quarter adds to the card;
  // the rest falls on what the rectangles have filled.
  for (const QPointF corner : {all.topLeft() + QPointF(r, r), all.topRight() + QPointF(-r, r),
                               all.bottomLeft() + QPointF(r, -r), all.bottomRight() + QPointF(-r, -r)}) {
    p.save();
    p.setClipRect(QRectF(corner - QPointF(r, r), QSizeF(2 * r, 2 * r)) & all);
    p.drawEllipse(corner, r, r);
    p.restore();
  }
}

void SessionPanel::changeEvent(QEvent* event) {
  // The card's colour is looked up at each paint, so a repaint is enough to take on a new theme.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace zentik
