/*
 * Shows a session's rows under a line of headings: the widget paints the headings itself and
 * leaves the rows to a child QListView below them, whose delegate paints the cells. Headings and
 * cells both take their places from _spans, so they share one set of column edges. The shaped
 * headings, the shaped cells and the row height are kept for the current scale, and setScale drops
 * them before the view lays out again. Text is shaped in black and coloured only when painted, so
 * a new palette needs no new shaping.
 */
#include "app/ui/widgets/session_list.h"

#include <QCache>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <cmath>
#include <limits>

#include "app/ui/theme.h"
#include "app/ui/widgets/session_list_models.h"
#include "app/ui/widgets/tabular_text.h"

namespace zentik {

namespace {

constexpr double rowTextSize = 15;
constexpr double headingSize = 12;


QColor inkOf(const ScoreboardColors& c, SessionColumn::Ink ink) {
  switch (ink) {
    case SessionColumn::Ink::strong:
      return c.foreground;
    case SessionColumn::Ink::accent:
      return c.accent;
    case SessionColumn::Ink::muted:
      return c.muted;
  }
  // Reached only by a value outside the enum; it gives every path a return.
  return c.muted;
}

// `line` in the span, aligned as the column is, centred in `height` from `top`.
void paintInSpan(QPainter& p, const ShapedLine& line, std::pair<double, double> span, Qt::Alignment align, double top,
                 double height, const QColor& color) {
  // A right-aligned line ends where its span ends: in a span from 100, 40 wide, a line of 25
  // starts at 115. Nothing is clipped here, so a line too long for its span runs over, to the left
  // when right-aligned and to the right otherwise.
  const double x = align & Qt::AlignRight ? span.first + span.second - line.width() : span.first;
  line.paint(p, QPointF(x, top + (height - line.height()) / 2), {color});
}

// The lists' scroll bars: a slim rounded handle in the muted colour on
// nothing, without arrow buttons, as on the rest of the card rather than
// the platform's bar; and a few plain shapes to paint.
class ScrollBarStyle : public QProxyStyle {
 public:
  // naturalWidth adds this same figure for the bar, so a change here widens the list's wish with
  // it.
  static constexpr int extent = 10;

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_ScrollBarExtent) return extent;
    if (metric == PM_ScrollBarSliderMin) return 24;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect groove = bar->rect;
    const bool vertical = bar->orientation == Qt::Vertical;
    const int length = vertical ? groove.height() : groove.width();
    const int range = bar->maximum - bar->minimum;
    // Length in proportion to the page: a 400 px groove with range 900 and pageStep 100 gives 40.
    // With range 9000 the share is only 4, which is raised to the minimum of 24 so the handle can
    // still be grabbed. A range of zero fills the groove.
    const int handle = range <= 0 ? length
                                  : std::clamp(static_cast<int>(static_cast<qint64>(length) * bar->pageStep /
                                                                std::max(1, range + bar->pageStep)),
                                               std::min(length, pixelMetric(PM_ScrollBarSliderMin, option, widget)),
                                               length);
    // Only length - handle is free to move in, so the largest value puts the handle's end exactly
    // at the groove's end.
    const int at = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                           bar->upsideDown);
    const QRect slider = vertical ? QRect(groove.left(), groove.top() + at, groove.width(), handle)
                                  : QRect(groove.left() + at, groove.top(), handle, groove.height());
    switch (part) {
      case SC_ScrollBarSlider:
        return slider;
      case SC_ScrollBarGroove:
        return groove;
      case SC_ScrollBarSubPage:
        return vertical ? QRect(groove.left(), groove.top(), groove.width(), at)
                        : QRect(groove.left(), groove.top(), at, groove.height());
      case SC_ScrollBarAddPage:
        // The area after the handle starts one pixel past its last one and may be empty when the
        // handle is at the end.
        return vertical ? QRect(groove.left(), slider.bottom() + 1, groove.width(), groove.bottom() - slider.bottom())
                        : QRect(slider.right() + 1, groove.top(), groove.right() - slider.right(), groove.height());
      default:  // no arrow buttons, no first/last
        return {};
    }
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    if (control != CC_ScrollBar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    const ScoreboardColors& c = *ScoreboardColors::of(widget);
    QColor handle = c.muted;
    // Pressed or hovered, the handle gets more opaque; the colour itself stays the theme's.
    handle.setAlphaF(option->state & (State_Sunken | State_MouseOver) ? 0.7F : 0.45F);
    const QRectF slider = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2, 2, -2, -2);
    const double radius = std::min(slider.width(), slider.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(handle);
    painter->drawRoundedRect(slider, radius, radius);
    painter->restore();
  }
};

}  // namespace

// Gives one pair of left edge and width per column. At scale 1 the em is 15, the padding 8 and the
// gap 7.5, so a first column of 3 ems lies at 8, is 45 wide and puts the next at 60.5, unless its
// heading is wider. Left edges do not depend on `width`, so the headings and the narrower rows
// beside a scroll bar still agree on them.
std::vector<std::pair<double, double>> SessionList::_spans(double width) const {
  // Each column as wide as its share of ems or its heading, whichever is
  // wider, from the left; the last one ends at the row's end at the latest.
  const double em = rowTextSize * _scale, pad = 8 * _scale, gap = 0.5 * em;
  const std::vector<ShapedLine>& heads = _shapedHeadings();
  std::vector<std::pair<double, double>> out;
  double x = pad;
  for (std::size_t i = 0; i < _columns.size(); ++i) {
    double w = std::max(_columns[i].ems * em, heads[i].width());
    // Only the last column gives way in a narrow row; the outer max keeps its width from going
    // negative when the columns before it already fill the row.
    if (i + 1 == _columns.size()) w = std::max(0.0, std::min(w, width - pad - x));
    out.emplace_back(x, w);
    x += w + gap;
  }
  return out;
}

double SessionList::naturalWidth() const {
  // A practically endless row switches off the cut of the last column, so its full width counts.
  // The list needs at least one column here, since back() on an empty vector is undefined.
  const auto columns = _spans(std::numeric_limits<double>::max());
  return columns.back().first + columns.back().second + 8 * _scale + ScrollBarStyle::extent;
}

const std::vector<ShapedLine>& SessionList::_shapedHeadings() const {
  // Filled in the order of the columns, so the two vectors share their indexes. Black is a
  // placeholder: paintEvent gives the colour.
  if (_headings.empty()) {
    for (const SessionColumn& column : _columns) _headings.emplace_back(column.heading, sessionHeadingStyle(Qt::black, _scale));
  }
  return _headings;
}

TextStyle sessionHeadingStyle(const QColor& color, double scale) {
  return brandStyle(color, 600, headingSize * scale, {.letterSpacing = 0.3});
}

// Rounded up to a whole number because resizeEvent turns it into an int for the view's top while
// paintEvent centres in it as a double: at scale 1, 12 * 1.6 = 19.2 becomes 20 for both.
double sessionHeadingHeight(double scale) { return std::ceil(headingSize * scale * 1.6); }

class SessionList::Delegate : public QStyledItemDelegate {
 public:
  // The list is also the QObject parent and so deletes the delegate; that parameter is not const,
  // hence the cast, while _list is only read through.
  explicit Delegate(const SessionList* list) : QStyledItemDelegate(const_cast<SessionList*>(list)), _list(list) {}

  // Must run before the view asks for sizes at a new scale; a height of 0 means not yet measured.
  void forget() {
    _shaped.clear();
    _rowHeight = 0;
  }

  int rowHeight() const {
    // Measured from a digit in the first column's style, so at least one column must exist. The
    // extra 12 px (at scale 1) end up half above and half below the text, as paintInSpan centres
    // it.
    if (_rowHeight == 0) _rowHeight = static_cast<int>(std::ceil(_shapedCell(0, QStringLiteral("0")).height() + 12 * _scale()));
    return _rowHeight;
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), rowHeight()};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ScoreboardColors& c = *ScoreboardColors::of(option.widget ? option.widget : _list);
    // The view goes on to use this painter for other rows, so the pen, brush and hints set here
    // must be undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(2, 1, -2, -1);
    const double radius = 6 * _scale();
    if (index.data(fillingRole).toBool()) {
      QColor filling = c.accent;
      filling.setAlphaF(0.14);
      QPainterPath shape;
      shape.addRoundedRect(row, radius, radius);
      painter->fillPath(shape, filling);
    }
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(c.accent, 2));
      painter->setBrush(Qt::NoBrush);
      // A pen is centred on its path, so the 2 px outline needs this 1 px inset to stay within the
      // row's shape.
      painter->drawRoundedRect(row.adjusted(1, 1, -1, -1), radius, radius);
    }
    const QStringList cells = index.data(cellsRole).toStringList();
    const auto& columns = _list->_columns;
    const auto spans = _list->_spans(option.rect.width());
    // Stops at the shorter of the two, so a row with too few cells leaves its last columns blank.
    for (std::size_t i = 0; i < columns.size() && i < static_cast<std::size_t>(cells.size()); ++i) {
      // The reference is good only until the next call, which may push this line out of the cache;
      // each cell is therefore painted before another is shaped.
      const ShapedLine& line = _shapedCell(i, cells[static_cast<qsizetype>(i)]);
      paintInSpan(*painter, line, {option.rect.left() + spans[i].first, spans[i].second}, columns[i].align,
                  option.rect.top(), option.rect.height(), inkOf(c, columns[i].ink));
    }
    painter->restore();
  }

 private:
  double _scale() const { return _list->_scale; }

  // The cell's text shaped in its column's style (colours are given when
  // painting), kept for the next paint.
  const ShapedLine& _shapedCell(std::size_t column, const QString& text) const {
    // The column belongs in the key because the same text can have another weight in another
    // column. The separator keeps column 1 with "23" apart from column 12 with "3".
    const QString key = QString::number(column) + QLatin1Char('\x1f') + text;
    if (const ShapedLine* hit = _shaped.object(key)) return *hit;
    const bool strong = _list->_columns[column].ink == SessionColumn::Ink::strong;
    auto* line = new ShapedLine(text, brandStyle(Qt::black, strong ? 600 : 500, rowTextSize * _scale(), {.tabular = true}));
    // The cache now owns the line. Each one costs the default 1, so the limit is 4000 lines, and
    // the least recently used go first.
    _shaped.insert(key, line);
    return *line;
  }

  const SessionList* _list;
  mutable QCache<QString, ShapedLine> _shaped{4000};
  mutable int _rowHeight = 0;
};

// The view and the delegate are children of this widget and go with it. The model is only referred
// to: setModel does not take ownership, so it has to be kept alive elsewhere.
SessionList::SessionList(const QString& name, std::vector<SessionColumn> columns, QAbstractItemModel* model,
                         QWidget* parent)
    : QWidget(parent), _columns(std::move(columns)), _view(new QListView(this)), _delegate(new Delegate(this)) {
  _view->setObjectName(name);
  _view->setAccessibleName(name);
  _view->setModel(model);
  _view->setItemDelegate(_delegate);
  // Allows the view to measure one row for all, which holds because sizeHint gives every row the
  // same height.
  _view->setUniformItemSizes(true);
  _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _view->setFrameShape(QFrame::NoFrame);
  _view->setSelectionMode(QAbstractItemView::NoSelection);
  _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Reached by Tab; a click or the wheel leaves the focus where it is.
  _view->setFocusPolicy(Qt::TabFocus);
  _view->viewport()->setAutoFillBackground(false);
  _view->setAutoFillBackground(false);
  // Styles are not owned by the widgets that use them: one for all lists,
  // for the program's life.
  static ScrollBarStyle* const scrollBars = new ScrollBarStyle;
  _view->verticalScrollBar()->setStyle(scrollBars);
  _view->horizontalScrollBar()->setStyle(scrollBars);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _clearViewBackground();
}

void SessionList::_clearViewBackground() {
  // The view's own background stays clear whatever the palette: the panel's
  // card shows through.
  QPalette clear = palette();
  // Base is the role an item view fills its viewport with; the other roles are taken over from
  // this widget.
  clear.setColor(QPalette::Base, Qt::transparent);
  _view->setPalette(clear);
}

SessionList::~SessionList() = default;

void SessionList::setScale(double scale) {
  // An unchanged scale returns early and keeps all that was shaped.
  if (scale == _scale) return;
  _scale = scale;
  _delegate->forget();
  _headings.clear();
  // Rows of another height: the view lays them out again, keeping its
  // current row.
  _view->doItemsLayout();
  // The heading line has a new height while the widget's own size is the same, so Qt sends no
  // resize event; the handler ignores its argument, which makes null acceptable.
  resizeEvent(nullptr);
  update();
}

double SessionList::_headingHeight() const { return sessionHeadingHeight(_scale); }

void SessionList::resizeEvent(QResizeEvent*) {
  const int top = static_cast<int>(_headingHeight());
  // A widget lower than its heading line gives the view a height of 0, not a negative one.
  _view->setGeometry(0, top, width(), std::max(0, height() - top));
}

void SessionList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ScoreboardColors& c = *ScoreboardColors::of(this);
  const auto columns = _spans(width());
  for (std::size_t i = 0; i < _columns.size(); ++i) {
    paintInSpan(p, _shapedHeadings()[i], columns[i], _columns[i].align, 0, _headingHeight(), c.muted);
  }
}

void SessionList::changeEvent(QEvent* event) {
  // The view has been given a palette of its own, so it has to be built afresh from the new one.
  // That goes to the child, and so does not bring this handler back in.
  if (event->type() == QEvent::PaletteChange) {
    _clearViewBackground();
    _view->viewport()->update();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace zentik
