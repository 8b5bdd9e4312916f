/*
 * Both public questions run through one modal helper, which returns the trimmed text only if it
 * was accepted and differs from the current one; otherwise the caller gets nullopt.
 */
#include "app/ui/lane_names.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPointer>
#include <QPushButton>

namespace zentik {

namespace {

std::optional<QString> ask(QWidget* parent, const char* objectName, const QString& title, const QString& label,
                           const QString& current, bool mayBeEmpty) {
  // exec() spins a nested event loop in which the parent can be destroyed along with this child;
  // the QPointer then reads null instead of dangling.
  QPointer<QInputDialog> dialog = new QInputDialog(parent);
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(title);
  dialog->setLabelText(label);
  dialog->setTextValue(current);
  dialog->setInputMode(QInputDialog::TextInput);
  if (!mayBeEmpty) {
    auto enableOk = [dialog](const QString& text) {
      if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        if (auto* ok = buttons->button(QDialogButtonBox::Ok)) ok->setEnabled(!text.trimmed().isEmpty());
      }
    };
    QObject::connect(dialog, &QInputDialog::textValueChanged, dialog, enableOk);
    // textValueChanged fires only on later edits, so the initial text is checked here by hand.
    enableOk(current);
  }
  const int answer = dialog->exec();
  if (!dialog) return std::nullopt;  // gone with its parent meanwhile
  const QString text = dialog->textValue().trimmed();
  delete dialog;
  // Only the new text is trimmed: with current "A ", pressing OK untouched yields "A", which
  // counts as a change.
  if (answer != QDialog::Accepted || text == current || (!mayBeEmpty && text.isEmpty())) return std::nullopt;
  return text;
}

}  // namespace

std::optional<QString> askLaneName(QWidget* parent, const QString& current) {
  return ask(parent, "laneNameDialog", "Lane name", "Name of this lane:", current, false);
}

// Clearing "Ann" returns an empty string, meaning no shooter; nullopt means leave the name as it
// is.
std::optional<QString> askShooter(QWidget* parent, const QString& current) {
  return ask(parent, "shooterDialog", "Shooter", "Shooter on this lane (empty for none):", current, true);
}

}  // namespace zentik
