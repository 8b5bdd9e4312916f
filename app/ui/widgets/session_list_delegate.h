#pragma once
// Internal to the session list (session_list.cpp): the delegate that paints
// its rows, and what the rows and the headings above them share. Nothing
// else of the program includes this.
//
// A row is its cells (cellsRole) in the list's columns, in the brand's type
// with tabular figures; a row that is filling up (fillingRole) lies on the
// accent colour, and the row with the focus has an accent outline. Shaped
// cells are kept (a few thousand of them) so that scrolling does not shape
// them again; rows are all one height.

#include <QCache>
#include <QString>
#include <QStyledItemDelegate>
#include <utility>

#include "app/ui/widgets/session_list.h"
#include "app/ui/widgets/tabular_text.h"

namespace zentik {

// The rows' text size, before the screen's scale.
inline constexpr double sessionRowTextSize = 15;

// `line` in the span, aligned as the column is, centred in `height` from `top`.
void paintInSpan(QPainter& p, const ShapedLine& line, std::pair<double, double> span, Qt::Alignment align, double top,
                 double height, const QColor& color);

class SessionList::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(const SessionList* list);

  // Drops what was shaped, after a change of scale.
  void forget();
  int rowHeight() const;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  double _scale() const { return _list->_scale; }
  // The cell's text shaped in its column's style (colours are given when
  // painting), kept for the next paint.
  const ShapedLine& _shapedCell(std::size_t column, const QString& text) const;

  const SessionList* _list;
  mutable QCache<QString, ShapedLine> _shaped{4000};
  mutable int _rowHeight = 0;
};

}  // namespace zentik
