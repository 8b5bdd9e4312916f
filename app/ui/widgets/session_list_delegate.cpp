/*
 * Paints a list row from back to front: the tint of a filling row, the focus outline, then the
 * cells in the spans the list works out. Row height and cells both go through _shapedCell and its
 * cache. Since shaping depends on the scale, forget has to come after a change of scale and before
 * the view measures its rows again.
 */
#include "app/ui/widgets/session_list_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/ui/theme.h"
#include "app/ui/widgets/session_list_models.h"

namespace zentik {

namespace {

QColor inkOf(const ScoreboardColors& c, SessionColumn::Ink ink) {
  switch (ink) {
    case SessionColumn::Ink::strong:
      return c.foreground;
    case SessionColumn::Ink::accent:
      return c.accent;
    case SessionColumn::Ink::muted:
      return c.muted;
  }
  return c.muted;
}

}  // namespace

void paintInSpan(QPainter& p, const ShapedLine& line, std::pair<double, double> span, Qt::Alignment align, double top,
                 double height, const QColor& color) {
  // For right alignment the start is counted back from the span's end: 50 + 60 - 20 = 90 for a
  // line of 20 in a span of 60 from 50.
  const double x = align & Qt::AlignRight ? span.first + span.second - line.width() : span.first;
  line.paint(p, QPointF(x, top + (height - line.height()) / 2), {color});
}

SessionList::Delegate::Delegate(const SessionList* list)
    : QStyledItemDelegate(const_cast<SessionList*>(list)), _list(list) {}

void SessionList::Delegate::forget() {
  _shaped.clear();
  _rowHeight = 0;
}

int SessionList::Delegate::rowHeight() const {
  // Measured on first use after forget; rounding up keeps the text from being cut by a fraction of
  // a pixel.
  if (_rowHeight == 0) _rowHeight = static_cast<int>(std::ceil(_shapedCell(0, QStringLiteral("0")).height() + 12 * _scale()));
  return _rowHeight;
}

QSize SessionList::Delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), rowHeight()};
}

void SessionList::Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The theme is looked up from the widget being painted, or from the list when the option names
  // none.
  const ScoreboardColors& c = *ScoreboardColors::of(option.widget ? option.widget : _list);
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
    painter->drawRoundedRect(row.adjusted(1, 1, -1, -1), radius, radius);
  }
  const QStringList cells = index.data(cellsRole).toStringList();
  const auto& columns = _list->_columns;
  const auto spans = _list->_spans(option.rect.width());
  for (std::size_t i = 0; i < columns.size() && i < static_cast<std::size_t>(cells.size()); ++i) {
    const ShapedLine& line = _shapedCell(i, cells[static_cast<qsizetype>(i)]);
    // Spans count from the row's left edge, so the row's own offset is added.
    paintInSpan(*painter, line, {option.rect.left() + spans[i].first, spans[i].second}, columns[i].align,
                option.rect.top(), option.rect.height(), inkOf(c, columns[i].ink));
  }
  painter->restore();
}

const ShapedLine& SessionList::Delegate::_shapedCell(std::size_t column, const QString& text) const {
  const QString key = QString::number(column) + QLatin1Char('\x1f') + text;
  // A hit also marks the line as recently used, which keeps the rows in sight in the cache while
  // older ones go.
  if (const ShapedLine* hit = _shaped.object(key)) return *hit;
  const bool strong = _list->_columns[column].ink == SessionColumn::Ink::strong;
  auto* line = new ShapedLine(text, brandStyle(Qt::black, strong ? 600 : 500, sessionRowTextSize * _scale(), {.tabular = true}));
  // Ownership passes to the cache, so the returned reference must not be kept beyond the next
  // call.
  _shaped.insert(key, line);
  return *line;
}

}  // namespace zentik
