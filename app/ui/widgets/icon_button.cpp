/*
 * Paints a button from back to front: the checked fill, the state layer, then the content.
 * paintEvent chooses the ink and the centred box, and the virtual paintContent draws inside it, so
 * AboutButton replaces just that last step.
 */
#include "app/ui/widgets/icon_button.h"

#include <QPainter>
#include <algorithm>

#include "app/ui/theme.h"
#include "app/ui/widgets/logo.h"

namespace zentik {

IconButton::IconButton(QWidget* parent, int width) : ValueButton(parent) {
  setFixedSize(width, 48);
  // Focus comes by Tab and not by a click.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

void IconButton::setIcon(const MaterialIcon& icon) {
  if (_icon && *_icon == icon) return;
  _icon = icon;
  update();
}

void IconButton::setTip(const QString& tip) {
  if (tip == toolTip() && tip == accessibleName()) return;
  setToolTip(tip);
  setAccessibleName(tip);
}

void IconButton::paintContent(QPainter& p, const QRectF& box, const QColor& color) {
  if (_icon) paintMaterialIcon(p, box, *_icon, color);
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto colors = ScoreboardColors::of(this);
  QColor ink = colors->muted;
  if (!isEnabled()) {
    ink = colors->foreground;
    ink.setAlphaF(0.38);
  }
  // The fill is inset by 4 on each side: a 48 by 48 button gets a circle 40 across, and one 40
  // wide gets a 32 by 40 stadium with radius 16.
  const QRectF layer = QRectF(rect()).adjusted(4, 4, -4, -4);
  const auto fillLayer = [&](const QColor& color) {
    const double radius = std::min(layer.width(), layer.height()) / 2;
    p.setBrush(color);
    if (layer.width() == layer.height()) {
      p.drawEllipse(layer);
    } else {
      p.drawRoundedRect(layer, radius, radius);
    }
  };
  p.setPen(Qt::NoPen);
  if (isChecked()) {
    QColor on = colors->accent;
    on.setAlphaF(0.18);
    fillLayer(on);
    // A disabled button keeps its faded ink even when checked.
    if (isEnabled()) ink = colors->foreground;
  }
  fillLayer(stateLayer(colors->foreground, *this));
  const QRectF box(QPointF(0, 0), QSizeF(iconSize, iconSize));
  // In a 48 square button the box runs from 10 to 38.
  paintContent(p, box.translated(QRectF(rect()).center() - box.center()), ink);
}

AboutButton::AboutButton(QWidget* parent) : IconButton(parent) { setTip("About Zentik Scoreboard"); }

void AboutButton::paintContent(QPainter& p, const QRectF& box, const QColor&) {
  const double side = 34;
  p.save();
  // The mark is larger than the box it is given, so it is centred on it and reaches 3 beyond each
  // side.
  p.translate(box.center() - QPointF(side / 2, side / 2));
  LogoPainter(ScoreboardColors::of(this)->foreground).paint(p, QSizeF(side, side));
  p.restore();
}

}  // namespace zentik
