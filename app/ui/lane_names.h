#pragma once
// The small dialogs that name a lane and its shooter, from a tile's menu or
// a lane's bar. Each runs its own event loop, so the caller must expect to
// be gone when it returns (hold a QPointer).
//
// - "Lane name": trimmed; OK stays disabled while the name is empty.
// - "Shooter": trimmed; an empty one means the lane has none.
// Both answer none when cancelled or when the text did not change.

#include <QString>
#include <optional>

class QWidget;

namespace zentik {

std::optional<QString> askLaneName(QWidget* parent, const QString& current);
std::optional<QString> askShooter(QWidget* parent, const QString& current);

}  // namespace zentik
