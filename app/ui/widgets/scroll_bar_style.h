#pragma once
// The lists' scroll bars: a slim rounded handle in the muted colour on
// nothing, without arrow buttons, as on the rest of the card rather than
// the platform's bar; and a few plain shapes to paint.

#include <QProxyStyle>

namespace zentik {

class ScrollBarStyle : public QProxyStyle {
 public:
  static constexpr int extent = 10;

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
};

}  // namespace zentik
