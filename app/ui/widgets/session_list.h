#pragma once
// A list of the session's rows (shots or series) in columns, under a line
// of column headings: a QListView over a model that offers each row's cells
// (cellsRole, session_list_models.h), drawn by a delegate in the brand's
// type with tabular figures, so the numbers of one column line up.
//
// - Only the rows in sight are painted, and a cell's shaped text is kept
//   (a few thousand of them) so that scrolling does not shape it again;
//   rows are all one height, so a list of 10 000 rows scrolls as one of 10,
//   pixel by pixel.
// - The list takes the keyboard's focus by Tab (never by a click, so the
//   screen's keys stay where they were) and then moves through the rows
//   with the arrow keys; each row is named for screen readers by its
//   sentence (Qt::AccessibleTextRole). Keys it has no use for (F11, Esc) go
//   on to the screen.
// - A row that is filling up (fillingRole) lies on the accent colour.

#include <QListView>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/ui/widgets/tabular_text.h"

class QAbstractItemModel;

namespace zentik {

// The style of the session panel's headings, and the line they take.
TextStyle sessionHeadingStyle(const QColor& color, double scale);
double sessionHeadingHeight(double scale);

struct SessionColumn {
  enum class Ink { muted, strong, accent };
  QString heading;
  double ems = 3;  // width in units of the rows' text size, at least the heading's
  Qt::Alignment align = Qt::AlignLeft;
  Ink ink = Ink::muted;
};

class SessionList : public QWidget {
 public:
  SessionList(const QString& name, std::vector<SessionColumn> columns, QAbstractItemModel* model,
              QWidget* parent = nullptr);
  ~SessionList() override;

  // Text sizes follow the screen's scale (1.0 to 1.8).
  void setScale(double scale);
  QListView* view() const { return _view; }
  // The width that shows every column whole, a scroll bar beside them.
  double naturalWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Delegate;
  double _headingHeight() const;
  void _clearViewBackground();
  // Where each column lies across a row `width` wide: its left edge and width.
  std::vector<std::pair<double, double>> _spans(double width) const;
  const std::vector<ShapedLine>& _shapedHeadings() const;

  std::vector<SessionColumn> _columns;
  mutable std::vector<ShapedLine> _headings;  // shaped when first needed after a change of scale
  double _scale = 1.0;
  QListView* _view;
  Delegate* _delegate;
};

}  // namespace zentik
