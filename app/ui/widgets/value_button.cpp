/*
 * Ties a checkable button's mark to the value handed in: _showing marks changes made through
 * showChecked(), and any other setChecked() that alters the mark becomes a clicked() request.
 */
#include "app/ui/widgets/value_button.h"

namespace zentik {

void ValueButton::showChecked(bool on) {
  _showing = true;
  setChecked(on);
  _showing = false;
}

void ValueButton::checkStateSet() {
  if (_showing) return;
  const bool asked = isChecked();
  // The mark goes back before the signal, so a handler that calls showChecked() has the last word.
  showChecked(!asked);
  emit clicked(asked);
}

QColor stateLayer(const QColor& base, const QAbstractButton& button) {
  QColor c = base;
  if (!button.isEnabled()) {
    c.setAlpha(0);
  } else if (button.isDown()) {
    c.setAlphaF(0.12);
  } else if (button.underMouse() || button.hasFocus()) {
    c.setAlphaF(0.08);
  } else {
    c.setAlpha(0);
  }
  return c;
}

}  // namespace zentik
