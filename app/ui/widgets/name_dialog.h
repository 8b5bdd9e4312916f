#pragma once
// The small dialog that asks for a lane's name or its shooter's, from a
// tile's menu or a lane's bar: in the theme's colours, at most 40
// characters, trimmed. It opens without a loop of its own (window modal)
// and calls `accept` with the trimmed text when OK is pressed; with
// `mayBeEmpty` false, OK stays disabled while the text is empty. It is the
// parent's child, so it goes with the parent.

#include <QString>
#include <functional>

class QInputDialog;
class QWidget;

namespace zentik {

QInputDialog* openNameDialog(QWidget* parent, const QString& title, const QString& label, const QString& text,
                             bool mayBeEmpty, std::function<void(const QString&)> accept);

}  // namespace zentik
