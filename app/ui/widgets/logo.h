#pragma once
// The maker's mark: five filled shapes (a ring, a Z of three strokes and the
// dot of a hit) in a design square of 264.5833 units, scaled to the box it
// is given and filled in one colour.

#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <array>
#include <optional>

class QPainter;

namespace zentik {

inline constexpr double logoDesignSize = 264.5833;

// The five shapes in design units, parsed once and kept.
const std::array<QPainterPath, 5>& logoPaths();

class LogoPainter {
 public:
  explicit LogoPainter(QColor color) : _color(color) {}
  // Fills the shapes scaled to `size` (x by width, y by height).
  void paint(QPainter& painter, QSizeF size) const;
  QColor color() const { return _color; }

 private:
  QColor _color;
};

// The mark as a widget: `size` square, accessible as "Zentik". Without a
// colour it takes the theme's foreground, following theme changes.
class ZentikLogo : public QWidget {
 public:
  explicit ZentikLogo(double size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  double _size;
  std::optional<QColor> _color;
};

}  // namespace zentik
