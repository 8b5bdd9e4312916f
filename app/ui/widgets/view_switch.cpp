/*
 * Draws the layout switch as two checkable halves and reports a request for the other layout
 * through `onView`. A click travels from the segment's clicked() to the handler, which compares it
 * with _view; the marks move only when setView() is called. The segments are ValueButtons, so a
 * toggle by assistive technology takes the same path as a click.
 */
#include "app/ui/widgets/view_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <tuple>

#include "app/ui/theme.h"
#include "app/ui/widgets/material_icon.h"
#include "app/ui/widgets/value_button.h"

namespace zentik {

// One half of the switch.
class ViewSwitch::Segment : public ValueButton {
 public:
  Segment(bool first, const MaterialIcon& icon, QWidget* parent) : ValueButton(parent), _first(first), _icon(icon) {
    setCheckable(true);
    setFixedSize(56, 40);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto colors = ScoreboardColors::of(this);
    // The half pixel keeps the outline, 1 wide, on whole pixels and inside the widget: 56 × 40
    // becomes 55 × 39.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A stadium cut in two: each segment draws its own half.
    QPainterPath shape;
    const double radius = r.height() / 2;
    if (_first) {
      shape.moveTo(r.right(), r.top());
      shape.lineTo(r.left() + radius, r.top());
      // From the top (90) counter-clockwise through the left side to the bottom; the other half
      // sweeps -180, clockwise through the right side.
      shape.arcTo(QRectF(r.left(), r.top(), 2 * radius, r.height()), 90, 180);
      shape.lineTo(r.right(), r.bottom());
      shape.closeSubpath();
    } else {
      shape.moveTo(r.left(), r.top());
      shape.lineTo(r.right() - radius, r.top());
      shape.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, r.height()), 90, -180);
      shape.lineTo(r.left(), r.bottom());
      shape.closeSubpath();
    }
    QColor fill = colors->accent;
    fill.setAlphaF(isChecked() ? 0.18 : 0.0);
    p.fillPath(shape, fill);
    // Laid over the accent fill, so hover shows on the selected half too.
    p.fillPath(shape, stateLayer(colors->foreground, *this));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    const QRectF box(0, 0, 28, 28);
    paintMaterialIcon(p, box.translated(QRectF(rect()).center() - box.center()), _icon,
                      isChecked() ? colors->foreground : colors->muted);
  }

 private:
  bool _first;
  MaterialIcon _icon;
};

// The segments are children of the switch, and Qt deletes them with it.
ViewSwitch::ViewSwitch(const std::function<void(ScoreView)>& onView, QWidget* parent)
    : QWidget(parent), _score(new Segment(true, icons::looksOne, this)), _target(new Segment(false, icons::trackChanges, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(_score);
  row->addWidget(_target);
  for (auto [button, value, tip] : {std::tuple{_score, ScoreView::score, "Score"},
                                    std::tuple{_target, ScoreView::target, "Target and score"}}) {
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, &onView, value = value] {
      // Asking for the layout already shown is dropped here.
      if (value != _view) onView(value);
    });
  }
  setView(ScoreView::target);
}

// showChecked() lets the mark move without emitting clicked(), so setting the view never calls
// `onView` back.
void ViewSwitch::setView(ScoreView view) {
  _view = view;
  _score->showChecked(view == ScoreView::score);
  _target->showChecked(view == ScoreView::target);
}

}  // namespace zentik
