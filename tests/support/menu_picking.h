#pragma once
// Picking an entry of an open menu the way a user does: a submenu opened by
// the keyboard, the entry clicked. Header only, for the tests of screens.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>

namespace zentik::testing {

// Picks the entry at `path` (the titles of the submenus on the way, then the
// entry's text) in the open menu `menu`.
inline void pickMenuEntry(QMenu* menu, const QStringList& path) {
  for (int i = 0; i < path.size(); ++i) {
    QAction* entry = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == path[i]) entry = a;
    }
    ASSERT_NE(entry, nullptr) << path[i].toStdString();
    if (i + 1 == path.size()) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
      QCoreApplication::processEvents();
      return;
    }
    ASSERT_NE(entry->menu(), nullptr) << path[i].toStdString();
    menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Right);
    QCoreApplication::processEvents();
    menu = entry->menu();
    ASSERT_TRUE(menu->isVisible()) << path[i].toStdString();
  }
}

}  // namespace zentik::testing
