#pragma once
// The one QApplication of a test program, made on first use (the tests run
// on the offscreen platform unless told otherwise).

#include <QApplication>
#include <QEvent>

namespace zentik::testing {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "zentik-test";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QApplication::instance())) return *existing;
  return *new QApplication(argc, argv);
}

}  // namespace zentik::testing

namespace zentik::testing {

// Counts the paint events a widget receives, to show that nothing repaints
// while nothing changes.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace zentik::testing
