#pragma once
// The look of the bar's menus: entries 48 high, dividers 16, a one-pixel
// frame, and the check mark and hover layer of the scoreboard's own icons and
// colours, on the theme's base colour in the brand font (Inter 500, 16).
//
// Built on Fusion, Qt's own style, on every platform. A proxy made without a
// base takes the platform's style, which in the Windows program is Qt's
// "Windows" (whatever the application's style): it fills each entry with
// its own button colour, and the dark theme's light text sat on white. The
// proxy owns its base; a widget does not own its style: the style must
// outlive every menu made with it.

#include <QProxyStyle>
#include <functional>
#include <optional>

#include "app/ui/theme.h"

class QAction;
class QActionGroup;
class QMenu;

namespace zentik {

class MenuStyle : public QProxyStyle {
 public:
  MenuStyle();

  // The colours of the theme in force when a menu opens.
  void setColors(ColorsRef colors) { _colors = std::move(colors); }

  // A new menu under `parent` in this style: `palette` (the bar's) with its
  // window, highlight and text roles set for a menu.
  QMenu* makeMenu(QWidget* parent, const QPalette& palette);

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;

 private:
  ColorsRef _colors;
};

// An entry of `menu` that runs `action` (when set) when picked; `checked`
// makes it one that shows a check mark, `group` one of a choice.
QAction* addMenuEntry(QMenu* menu, const QString& text, std::optional<bool> checked, std::function<void()> action,
                      QActionGroup* group = nullptr);

}  // namespace zentik
