/*
 * Builds a text input dialog, ties its OK button to the text and hands the trimmed result to a
 * callback. The call returns while the dialog is still open, and the dialog deletes itself on
 * closing, so the returned pointer must not be used after that.
 */
#include "app/ui/widgets/name_dialog.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

#include "app/ui/theme.h"

namespace zentik {

namespace {

constexpr int nameLengthLimit = 40;

}  // namespace

QInputDialog* openNameDialog(QWidget* parent, const QString& title, const QString& label, const QString& text,
                             bool mayBeEmpty, std::function<void(const QString&)> accept) {
  auto* dialog = new QInputDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  dialog->setLabelText(label);
  dialog->setTextValue(text);
  dialog->setPalette(dialogPalette(*themeOf(parent)));
  dialog->setFont(brandStyle(ScoreboardColors::of(parent)->foreground, 500, 16).font());
  dialog->setMinimumWidth(360);
  // A longer starting text is cut to the limit as well.
  if (auto* edit = dialog->findChild<QLineEdit*>()) edit->setMaxLength(nameLengthLimit);
  if (!mayBeEmpty) {
    const auto refuseEmpty = [dialog](const QString& value) {
      if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setEnabled(!value.trimmed().isEmpty());
      }
    };
    QObject::connect(dialog, &QInputDialog::textValueChanged, dialog, refuseEmpty);
    // The text was set before the connection, so the button's first state needs a call by hand.
    refuseEmpty(text);
  }
  QObject::connect(dialog, &QInputDialog::textValueSelected, dialog,
                   [mayBeEmpty, accept = std::move(accept)](const QString& v) {
                     const QString trimmed = v.trimmed();
                     // Tested again on the trimmed text, so accept gets an empty name only when
                     // mayBeEmpty allows it.
                     if (!trimmed.isEmpty() || mayBeEmpty) accept(trimmed);
                   });
  dialog->open();
  return dialog;
}

}  // namespace zentik
