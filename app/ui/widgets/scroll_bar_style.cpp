/*
 * Draws scroll bars as a bare rounded handle and hands every other control and metric on to the
 * base style. The handle's rectangle is worked out in subControlRect alone; drawComplexControl
 * asks for that same rectangle, so what is painted agrees with what the scroll bar tests the mouse
 * against.
 */
#include "app/ui/widgets/scroll_bar_style.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

#include "app/ui/theme.h"

namespace zentik {

int ScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_ScrollBarExtent) return extent;
  if (metric == PM_ScrollBarSliderMin) return 24;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                     const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, part, widget);
  const QRect groove = bar->rect;
  const bool vertical = bar->orientation == Qt::Vertical;
  const int length = vertical ? groove.height() : groove.width();
  const int range = bar->maximum - bar->minimum;
  // The handle takes the page's share of the whole: a 200 px groove with range 300 and pageStep
  // 100 gives 200 * 100 / 400 = 50. The product is formed in 64 bits so that a long list does not
  // overflow it. The lower bound is itself capped at the groove's length, because std::clamp needs
  // its low bound no higher than its high one.
  const int handle = range <= 0 ? length
                                : std::clamp(static_cast<int>(static_cast<qint64>(length) * bar->pageStep /
                                                              std::max(1, range + bar->pageStep)),
                                             std::min(length, pixelMetric(PM_ScrollBarSliderMin, option, widget)),
                                             length);
  // The value is mapped onto the travel the handle leaves free: in that example 150 px, so halfway
  // through the range lies at 75.
  const int at = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                         bar->upsideDown);
  const QRect slider = vertical ? QRect(groove.left(), groove.top() + at, groove.width(), handle)
                                : QRect(groove.left() + at, groove.top(), handle, groove.height());
  switch (part) {
    case SC_ScrollBarSlider:
      return slider;
    case SC_ScrollBarGroove:
      return groove;
    case SC_ScrollBarSubPage:
      return vertical ? QRect(groove.left(), groove.top(), groove.width(), at)
                      : QRect(groove.left(), groove.top(), at, groove.height());
    case SC_ScrollBarAddPage:
      // QRect's bottom() and right() are the last pixels inside, so the page area starts one
      // further on: a handle from 75 to 124 leaves 125 to 199.
      return vertical ? QRect(groove.left(), slider.bottom() + 1, groove.width(), groove.bottom() - slider.bottom())
                      : QRect(slider.right() + 1, groove.top(), groove.right() - slider.right(), groove.height());
    default:  // no arrow buttons, no first/last
      return {};
  }
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                        const QWidget* widget) const {
  if (control != CC_ScrollBar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  const ScoreboardColors& c = *ScoreboardColors::of(widget);
  QColor handle = c.muted;
  handle.setAlphaF(option->state & (State_Sunken | State_MouseOver) ? 0.7F : 0.45F);
  // The inset leaves 6 px of the 10 px extent, which makes the radius 3 and the ends half circles.
  const QRectF slider = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2, 2, -2, -2);
  const double radius = std::min(slider.width(), slider.height()) / 2;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(handle);
  painter->drawRoundedRect(slider, radius, radius);
  painter->restore();
}

}  // namespace zentik
