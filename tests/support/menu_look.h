#pragma once
// What an open menu shows, read off its picture as the user sees it: the
// colour behind an entry, the strongest colour of an entry's text, of a
// disabled entry's text and of a check mark; and the check that the bar's
// settings menu shows its theme's colours. Header only, for the screens'
// tests on Linux and the Windows program's test under Wine.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/ui/theme.h"
#include "app/ui/widgets/top_bar.h"

namespace zentik::testing {

// Each colour, but the background, is the pixel furthest from the background
// in its part of the entry.
struct MenuLook {
  QColor background;  // inside an entry, left of its text
  QColor text;
  QColor disabledText;
  QColor checkMark;       // left of the text in a checked entry
  QRect checkMarkBounds;  // the check mark's pixels, in the entry
};

// How far apart two colours are: the largest difference of a channel.
inline int colourDistance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The entry of `menu` whose text is `text`, or null.
inline QAction* menuEntry(const QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

// Reads `picture` (the menu's, at one pixel per logical pixel) at the
// entries named: `plain` an enabled entry without a mark or icon, `disabled`
// a disabled one, `checked` one with its check mark. The text begins where
// the plain entry's first differs from its background; the check mark lies
// left of it.
inline MenuLook readMenuLook(QMenu* menu, const QImage& picture, const QString& plain, const QString& disabled,
                             const QString& checked) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  auto rectOf = [&](const QString& text) {
    QAction* a = menuEntry(menu, text);
    return a ? menu->actionGeometry(a).intersected(image.rect()) : QRect();
  };
  const QRect plainRect = rectOf(plain);
  MenuLook look;
  if (plainRect.isEmpty()) return look;
  look.background = image.pixelColor(plainRect.left() + 4, plainRect.top() + 4);
  auto columnDiffers = [&](int x) {
    for (int y = plainRect.top(); y <= plainRect.bottom(); ++y) {
      if (colourDistance(image.pixelColor(x, y), look.background) > 16) return true;
    }
    return false;
  };
  // Two pixels in from the entry's ends, where a style may leave an edge.
  int textLeft = plainRect.left() + 2;
  while (textLeft < plainRect.right() - 2 && !columnDiffers(textLeft)) ++textLeft;
  auto strongest = [&](QRect area) {
    QColor best = look.background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (colourDistance(c, look.background) > colourDistance(best, look.background)) best = c;
      }
    }
    return best;
  };
  auto textArea = [&](QRect r) { return QRect(QPoint(textLeft, r.top()), QPoint(r.right() - 2, r.bottom())); };
  auto markArea = [&](QRect r) { return QRect(QPoint(r.left() + 2, r.top()), QPoint(textLeft - 3, r.bottom())); };
  look.text = strongest(textArea(plainRect));
  look.disabledText = strongest(textArea(rectOf(disabled)));
  const QRect checkedRect = rectOf(checked);
  const QRect mark = markArea(checkedRect);
  look.checkMark = strongest(mark);
  for (int y = mark.top(); y <= mark.bottom(); ++y) {
    for (int x = mark.left(); x <= mark.right(); ++x) {
      if (colourDistance(image.pixelColor(x, y), look.background) > 16) look.checkMarkBounds |= QRect(x, y, 1, 1);
    }
  }
  look.checkMarkBounds.translate(-checkedRect.topLeft());
  return look;
}

// Opens the compact bar's settings menu in the theme `brightness` and checks
// its pixels: the panel in the palette's base colour, text and check marks in
// the foreground colour (a choice's in a submenu the same check mark),
// disabled entries faint (the foreground at 38 %), the entry under the
// pointer on a layer of the foreground at 8 %. With ZENTIK_TEST_PNG naming a
// folder, the menu's picture is saved there as menu-`name`.png.
inline void expectMenuInThemeColours(Brightness brightness, const QString& name) {
  QWidget window;
  const ScoreboardTheme theme = buildTheme(brightness);
  installTheme(&window, theme);
  TopBar bar({}, &window);
  window.resize(400, 200);
  bar.setGeometry(0, 0, 400, TopBar::barHeight);
  bar.setValues({.view = ScoreView::score, .sessionHasShots = false});
  window.show();
  auto* settings = bar.findChild<QAbstractButton*>("settings");
  ASSERT_NE(settings, nullptr);
  settings->click();
  QMenu* menu = bar.openMenu();
  ASSERT_NE(menu, nullptr);
  const QImage picture = menu->grab().toImage();
  if (const char* dir = std::getenv("ZENTIK_TEST_PNG")) picture.save(QString("%1/menu-%2.png").arg(dir, name));
  const MenuLook look = readMenuLook(menu, picture, "Target and score", "New session", "Score only");

  const QColor panel = theme.palette.color(QPalette::Base);
  const QColor text = theme.colors->foreground;
  EXPECT_EQ(look.background.name().toStdString(), panel.name().toStdString());
  EXPECT_LE(colourDistance(look.text, text), 8) << look.text.name().toStdString();
  EXPECT_LE(colourDistance(look.checkMark, text), 8) << look.checkMark.name().toStdString();
  const QColor faint = lerpColor(panel, text, 0.38);
  EXPECT_LE(colourDistance(look.disabledText, faint), 8) << look.disabledText.name().toStdString();

  // A choice's mark, in a submenu, is the same check mark.
  QMenu* series = menuEntry(menu, "Series size")->menu();
  series->popup(menu->mapToGlobal(menu->actionGeometry(menuEntry(menu, "Series size")).topRight()));
  const MenuLook choice = readMenuLook(series, series->grab().toImage(), "5 shots", {}, "10 shots");
  EXPECT_LE(colourDistance(choice.checkMark, text), 8) << choice.checkMark.name().toStdString();
  auto size = [](QRect r) { return std::to_string(r.width()) + " x " + std::to_string(r.height()); };
  EXPECT_EQ(size(choice.checkMarkBounds), size(look.checkMarkBounds));
  series->close();

  menu->setActiveAction(menuEntry(menu, "Target and score"));
  const MenuLook hovered = readMenuLook(menu, menu->grab().toImage(), "Target and score", "New session", "Score only");
  EXPECT_LE(colourDistance(hovered.background, lerpColor(panel, text, 0.08)), 2)
      << hovered.background.name().toStdString();
  menu->close();
}

}  // namespace zentik::testing
