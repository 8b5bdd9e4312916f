#pragma once
// What the bar's buttons have in common: a check mark that shows a value
// handed in, and the Material state layer under the pointer and the focus.

#include <QAbstractButton>
#include <QColor>

namespace zentik {

// A button whose check mark (when it is checkable) shows a value handed in:
// showChecked() alone moves it. A click, or a screen reader's Toggle action,
// asks for the other value through clicked() and leaves the mark as it is
// until the value comes back changed.
class ValueButton : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;

  void showChecked(bool on);

 protected:
  void nextCheckState() override {}
  // Assistive technology toggles a button by setChecked(); the mark goes
  // back to the value shown, and the change is asked for as a click is.
  void checkStateSet() override;

 private:
  bool _showing = false;
};

// The pressed/hovered layer of a Material button, in `base` at the layer's
// strength. A disabled button has none: it cannot be pressed, and Qt does not
// repaint it when the pointer leaves, so a hover layer would stay behind.
QColor stateLayer(const QColor& base, const QAbstractButton& button);

}  // namespace zentik
