#pragma once
// Tests of screens: the test program's QApplication with the brand fonts and
// icons loaded, and virtual time for the main thread, so that animations and
// the full-screen bar's timer run exactly and at once.

#include "app/ui/ui_assets.h"
#include "tests/support/qt_app.h"
#include "tests/support/virtual_time.h"

namespace zentik::testing {

class WidgetTest : public VirtualTimeTest {
 protected:
  // The fonts and icons from the build's asset folder, as at start-up.
  static void SetUpTestSuite() {
    qtApp();
    loadUiAssets();
  }
};

}  // namespace zentik::testing
