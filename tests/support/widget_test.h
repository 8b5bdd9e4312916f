#pragma once
// Tests of screens: a QApplication on the offscreen platform (unless the
// environment names another, e.g. xcb under Xvfb) and virtual time for the
// main thread. Header only: the support library itself has no Qt.

#include <QApplication>

#include "tests/support/virtual_time.h"

namespace zentik::testing {

// The process's QApplication, made on first use and kept.
inline QApplication& widgetApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "zentik_widget_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

class WidgetTest : public VirtualTimeTest {
 protected:
  static void SetUpTestSuite() { widgetApplication(); }
};

}  // namespace zentik::testing
