#include "app/ui/widgets/session_list.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <limits>

#include "app/ui/theme.h"
#include "app/ui/widgets/scroll_bar_style.h"
#include "app/ui/widgets/session_list_delegate.h"
#include "app/ui/widgets/tabular_text.h"

namespace zentik {

namespace {

constexpr double headingSize = 12;

}  // namespace

std::vector<std::pair<double, double>> SessionList::_spans(double width) const {
  // Each column as wide as its share of ems or its heading, whichever is
  // wider, from the left; the last one ends at the row's end at the latest.
  const double em = sessionRowTextSize * _scale, pad = 8 * _scale, gap = 0.5 * em;
  const std::vector<ShapedLine>& heads = _shapedHeadings();
  std::vector<std::pair<double, double>> out;
  double x = pad;
  for (std::size_t i = 0; i < _columns.size(); ++i) {
    double w = std::max(_columns[i].ems * em, heads[i].width());
    if (i + 1 == _columns.size()) w = std::max(0.0, std::min(w, width - pad - x));
    out.emplace_back(x, w);
    x += w + gap;
  }
  return out;
}

double SessionList::naturalWidth() const {
  const auto columns = _spans(std::numeric_limits<double>::max());
  return columns.back().first + columns.back().second + 8 * _scale + ScrollBarStyle::extent;
}

const std::vector<ShapedLine>& SessionList::_shapedHeadings() const {
  if (_headings.empty()) {
    for (const SessionColumn& column : _columns) _headings.emplace_back(column.heading, sessionHeadingStyle(Qt::black, _scale));
  }
  return _headings;
}

TextStyle sessionHeadingStyle(const QColor& color, double scale) {
  return brandStyle(color, 600, headingSize * scale, {.letterSpacing = 0.3});
}

double sessionHeadingHeight(double scale) { return std::ceil(headingSize * scale * 1.6); }

SessionList::SessionList(const QString& name, std::vector<SessionColumn> columns, QAbstractItemModel* model,
                         QWidget* parent)
    : QWidget(parent), _columns(std::move(columns)), _view(new QListView(this)), _delegate(new Delegate(this)) {
  _view->setObjectName(name);
  _view->setAccessibleName(name);
  _view->setModel(model);
  _view->setItemDelegate(_delegate);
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
  clear.setColor(QPalette::Base, Qt::transparent);
  _view->setPalette(clear);
}

SessionList::~SessionList() = default;

void SessionList::setScale(double scale) {
  if (scale == _scale) return;
  _scale = scale;
  _delegate->forget();
  _headings.clear();
  // Rows of another height: the view lays them out again, keeping its
  // current row.
  _view->doItemsLayout();
  resizeEvent(nullptr);
  update();
}

double SessionList::_headingHeight() const { return sessionHeadingHeight(_scale); }

void SessionList::resizeEvent(QResizeEvent*) {
  const int top = static_cast<int>(_headingHeight());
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
  if (event->type() == QEvent::PaletteChange) {
    _clearViewBackground();
    _view->viewport()->update();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace zentik
