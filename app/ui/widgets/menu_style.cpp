/*
 * Gives menus fixed measures, flat colours and an icon check mark by overriding some of Fusion's
 * answers and passing the rest on. setColors has to come before makeMenu and before any painting,
 * since both read through _colors. The palette and the painting work as a pair: makeMenu turns
 * Fusion's own highlight transparent, and drawControl lays the hover layer instead. A check mark
 * goes from drawControl to Fusion and comes back through drawPrimitive.
 */
#include "app/ui/widgets/menu_style.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "app/ui/widgets/material_icon.h"

namespace zentik {

MenuStyle::MenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QMenu* MenuStyle::makeMenu(QWidget* parent, const QPalette& base) {
  const ScoreboardColors& colors = *_colors;
  auto* menu = new QMenu(parent);
  menu->setStyle(this);
  QPalette palette = base;
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  // The style lays its own hover layer; Fusion's highlight would be a
  // block of the accent colour.
  palette.setColor(QPalette::Highlight, Qt::transparent);
  palette.setColor(QPalette::HighlightedText, colors.foreground);
  // A disabled entry's text is faint, as in the theme's palette.
  QColor faint = colors.foreground;
  faint.setAlphaF(0.38F);
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    palette.setColor(role, colors.foreground);
    // setColor without a group sets every group, so the Disabled colour must come second or it
    // would be overwritten.
    palette.setColor(QPalette::Disabled, role, faint);
  }
  menu->setPalette(palette);
  menu->setFont(brandStyle(colors.foreground, 500, 16).font());
  return menu;
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
  QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type == CT_MenuItem) {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const bool divider = item && item->menuItemType == QStyleOptionMenuItem::Separator;
    // Heights are fixed whatever the font. Only entries get 24 more width: 120 becomes 144, while
    // a divider keeps its own.
    s.setHeight(divider ? 16 : 48);
    if (!divider) s.setWidth(s.width() + 24);
  }
  return s;
}

int MenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* data) const {
  // Fusion would print a disabled entry twice, the second time a pixel off
  // in the palette's light colour: a blur on the dark theme.
  if (hint == SH_EtchDisabledText) return 0;
  return QProxyStyle::styleHint(hint, option, widget, data);
}

int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_SmallIconSize:
      return 24;
    case PM_MenuVMargin:
      return 8;
    case PM_MenuHMargin:
      return 0;
    case PM_MenuPanelWidth:
      // Matches the one-pixel pen that PE_FrameMenu is drawn with; change both together.
      return 1;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

void MenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  switch (element) {
    case PE_IndicatorCheckBox: {
      // An unchecked entry gets no empty box, only blank space.
      if (!(option->state & State_On)) return;
      const QRectF r = option->rect;
      const double side = 24;
      // Grown about the centre: a 16 × 16 rect at (4, 16) gives a 24 × 24 box at (0, 12).
      const QRectF box(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
      return paintMaterialIcon(*painter, box, icons::check, _colors->foreground);
    }
    case PE_PanelMenu:
      painter->fillRect(option->rect, option->palette.color(QPalette::Window));
      return;
    case PE_FrameMenu: {
      QColor edge = _colors->muted;
      edge.setAlphaF(0.35);
      painter->setPen(QPen(edge, 1));
      painter->setBrush(Qt::NoBrush);
      // Inset by half the pen's width so the line fills whole pixels: on a 200-wide rect at 0 it
      // runs from 0.5 to 199.5.
      painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
      return;
    }
    default:
      return QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
  if (element == CE_MenuItem) {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item && item->menuItemType == QStyleOptionMenuItem::Separator) {
      QColor line = _colors->muted;
      line.setAlphaF(0.3);
      // QRect's centre is a whole number: for rows 0 to 15 it is 7, so the fill below covers row 7
      // exactly.
      const double y = option->rect.center().y() + 0.5;
      painter->fillRect(QRectF(option->rect.left(), y - 0.5, option->rect.width(), 1), line);
      return;
    }
    // Laid before the base style draws, so the entry's text lands on top of it.
    if (item && (option->state & State_Selected)) {
      QColor hover = _colors->foreground;
      hover.setAlphaF(0.08);
      painter->fillRect(option->rect, hover);
    }
    // Fusion marks a choice with a dot of its own; here every mark is the
    // check icon, which it draws for a plain checkable entry.
    if (item && item->checkType == QStyleOptionMenuItem::Exclusive) {
      QStyleOptionMenuItem mark = *item;
      mark.checkType = QStyleOptionMenuItem::NonExclusive;
      return QProxyStyle::drawControl(element, &mark, painter, widget);
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

QAction* addMenuEntry(QMenu* menu, const QString& text, std::optional<bool> checked, std::function<void()> action,
                      QActionGroup* group) {
  QAction* a = menu->addAction(text);
  // An unset value gives a plain entry, false a checkable one without its mark.
  if (checked) {
    a->setCheckable(true);
    // Emits toggled, not triggered, so setting the first state does not run the action.
    a->setChecked(*checked);
  }
  if (group) group->addAction(a);
  // With the menu as context, the connection ends when the menu is destroyed.
  QObject::connect(a, &QAction::triggered, menu, [action = std::move(action)] {
    // Calling an empty std::function would throw.
    if (action) action();
  });
  return a;
}

}  // namespace zentik
