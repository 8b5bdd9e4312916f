#pragma once
// "Export session…": asks for a file with the platform's save dialog, named
// after the session's first shot, and writes the session's CSV
// (app/session/session_csv.h) there in one go (platform/resources/
// atomic_file.h): it says so only once every byte is on the disk; a failed
// export says that it failed, leaves no file of its own under the chosen
// name, and a file that was there stays whole.

#include <QString>
#include <optional>

#include "app/session/append_log.h"
#include "app/session/journal_entry.h"
#include "app/session/wall_time_text.h"
#include "app/ui/widgets/status_line.h"

class QWidget;

namespace zentik {

// The file name an export of a session that began at `start` suggests:
// "session-2026-03-14-10-00.csv" (local time of the first shot).
QString sessionExportName(const OffsetTime& start);

// Exports `shots` (the session as it is when asked; more shots while the
// dialog is open wait for the next export) where the user says, in a dialog
// over `parent`. Says how it went, for the status line; says nothing when
// there was nothing to export, the user cancelled, or `parent` went while
// the dialog was open (its own event loop runs meanwhile).
std::optional<StatusNotice> exportSession(QWidget* parent, AppendLog<JournalEntry> shots,
                                          std::optional<LaneLabel> lane = std::nullopt);

}  // namespace zentik
