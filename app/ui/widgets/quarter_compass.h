#pragma once
// Where the hits of the inner rings lean: a small compass of the target's
// four quarters (cut along the diagonals, as on the target), each shaded by
// its share of the hits of rings 1 to 3 and with its count beside it, and an
// arrow from the centre towards the side the hits lean to.
//
// The arrow is the mean of the hits taken as unit steps towards their
// quarters, ((right − left), (bottom − top)) / hits: as long as the dial's
// radius when every hit lies in one quarter, none when they balance. So a
// run of hits low and left (a flinch) shows as an arrow to 7:30.
//
// QuarterCompassPainter paints from plain values into any QPainter;
// QuarterCompass is the widget, named for screen readers by the counts.

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "app/ui/theme.h"

class QPainter;

namespace zentik {

// Hits per quarter, in the order top, left, bottom, right.
using QuarterHits = std::array<int, 4>;

// The mean lean of the hits in units of the dial's radius (x to the right,
// y down), none without hits or when they balance.
std::optional<QPointF> quarterLean(const QuarterHits& hits);

// "Quarters of rings 1 to 3: top 3, left 1, bottom 0, right 2"
QString quarterCompassSentence(const QuarterHits& hits);

struct QuarterCompassPainter {
  ColorsRef colors;
  QuarterHits hits{};
  double scale = 1.0;

  void paint(QPainter& painter, QSizeF size) const;
  // The dial's centre and radius in a box of `size`: as large as the box
  // allows inside the counts, right below the heading.
  std::pair<QPointF, double> dial(QSizeF size) const;
};

// The widget keeps its picture, painted again only when the counts, the
// scale, the colours or the size change.
class QuarterCompass : public QWidget {
 public:
  explicit QuarterCompass(QWidget* parent = nullptr);

  void setHits(const QuarterHits& hits);
  void setScale(double scale);
  const QuarterHits& hits() const { return _hits; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QuarterHits _hits{};
  double _scale = 1.0;
  QImage _picture;
  ColorsRef _pictureColors;  // the colours it was painted in; none: to paint
};

}  // namespace zentik
