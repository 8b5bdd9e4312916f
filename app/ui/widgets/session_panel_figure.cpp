/*
 * Paints one total of the session panel as two centred lines, and keeps its accessible name in
 * step with the value. set and setScale drop the shaped lines and ask for a repaint; paintEvent
 * shapes them again when they are missing.
 */
#include "app/ui/widgets/session_panel_figure.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "app/ui/theme.h"
#include "app/ui/widgets/session_list.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

constexpr double figureSize = 26;

}  // namespace

SessionPanel::Figure::Figure(const QString& label, const QString& spoken, QWidget* parent)
    : QWidget(parent), _label(label), _spoken(spoken) {
  installAccessible<Figure, AccessibleWithRole<QAccessible::StaticText>>();
  set(QStringLiteral("\u2013"), false);
}

void SessionPanel::Figure::set(const QString& value, bool known) {
  // The name carries the spoken label, not the painted one: "Centre hits 2" under the heading
  // "Centre".
  const QString name = _spoken + (known ? QLatin1Char(' ') + value : QStringLiteral(" none"));
  if (name != accessibleName()) setAccessibleName(name);
  if (value == _value) return;
  _value = value;
  // The label is shaped anew along with the value, as the two are cached as one pair.
  _shaped.reset();
  update();
}

void SessionPanel::Figure::setScale(double scale) {
  if (scale == _scale) return;
  _scale = scale;
  _shaped.reset();
  update();
}

double SessionPanel::Figure::naturalHeight() const {
  // Rounding up keeps the value's line from losing a fraction: at scale 1.8 it needs 58.5 and gets
  // 59.
  return sessionHeadingHeight(_scale) + std::ceil(figureSize * _scale * 1.25);
}

void SessionPanel::Figure::paintEvent(QPaintEvent*) {
  const ScoreboardColors& c = *ScoreboardColors::of(this);
  if (!_shaped) {
    _shaped.emplace(ShapedLine(_label, sessionHeadingStyle(c.muted, _scale)),
                    ShapedLine(_value, brandStyle(c.foreground, 600, figureSize * _scale, {.tabular = true})));
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double heading = sessionHeadingHeight(_scale);
  const auto& [label, value] = *_shaped;
  label.paint(p, QPointF((width() - label.width()) / 2, (heading - label.height()) / 2), {c.muted});
  value.paint(p, QPointF((width() - value.width()) / 2, heading), {c.foreground});
}

void SessionPanel::Figure::changeEvent(QEvent* event) {
  // The shaped lines can stay, since the colours are passed in when painting.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace zentik
