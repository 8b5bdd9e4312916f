#pragma once
// The bar's round buttons: one Material icon in a 48 × 48 circle (a narrower
// button is a stadium), and the About button, which holds the logo mark.
//
// - The icon is of the icon theme's size (28), in the muted colour; a
//   disabled button shows it in the foreground at 38 %.
// - Checked (a toggle that is on), the button lies on the accent colour at
//   18 %, as the selected half of the layout switch does, and its icon takes
//   the foreground colour.
// - Under the pointer, with the focus or pressed, the state layer
//   (value_button.h) lies over it.
// - The tooltip is also the button's accessible name.

#include <QString>
#include <optional>

#include "app/ui/widgets/material_icon.h"
#include "app/ui/widgets/value_button.h"

namespace zentik {

class IconButton : public ValueButton {
 public:
  explicit IconButton(QWidget* parent, int width = 48);

  void setIcon(const MaterialIcon& icon);
  // Sets the tooltip and the accessible name, only when they change: each
  // setting tells assistive technology the name changed.
  void setTip(const QString& tip);

 protected:
  static constexpr double iconSize = 28;

  // Draws what the button holds in `box` (iconSize square, centred).
  virtual void paintContent(QPainter& p, const QRectF& box, const QColor& color);
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<MaterialIcon> _icon;
};

// The logo mark, 34 square, in the foreground colour: "About Zentik
// Scoreboard".
class AboutButton : public IconButton {
 public:
  explicit AboutButton(QWidget* parent);

 protected:
  void paintContent(QPainter& p, const QRectF& box, const QColor&) override;
};

}  // namespace zentik
