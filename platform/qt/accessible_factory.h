#pragma once
// What assistive technology is told a widget of ours is.
//
// Qt picks a widget's accessible interface by its class name, and our widgets
// (no Q_OBJECT of their own) all answer to "QWidget": each would be an
// unnamed "filler" with no actions, whatever it is. installAccessible<W, I>()
// makes every W answer through I, an interface made from a W*; call it from
// W's constructor (a QApplication exists by then); it installs once per pair,
// ahead of Qt's own widget interfaces. AccessibleWithRole<role> is the plain
// case: a widget that is what the role R says and nothing more.
//
// The factories stay installed for the process's life, so the code that
// holds them must too (the application module is never unloaded).

#include <QAccessible>
#include <QAccessibleWidget>

namespace zentik {

template <class W, class I>
void installAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
      auto* widget = dynamic_cast<W*>(object);
      return widget ? new I(widget) : nullptr;
    });
    return true;
  }();
  (void)installed;
}

template <QAccessible::Role R>
class AccessibleWithRole : public QAccessibleWidget {
 public:
  explicit AccessibleWithRole(QWidget* widget) : QAccessibleWidget(widget, R) {}
};

}  // namespace zentik
