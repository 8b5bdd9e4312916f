#pragma once
// The folder of session journals: how a new journal is named and which
// journals are there, oldest first.
//
// A journal is named after the UTC time of its first shot, so that names sort
// by when their sessions began whatever the time zone or daylight saving:
// "session-20260314T100000Z.journal". A name already taken (two sessions
// begun within one second) gets "-2", "-3", ... before ".journal", and sorts
// after the names before it. Files of any other name are not journals.
//
// No Qt: the command-line tool and the Windows build share it.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/scheduler.h"

namespace zentik {

// A path in `folder` for a session whose first shot came at `firstShot`,
// not taken by any file there.
std::filesystem::path newJournalPath(const std::filesystem::path& folder, WallTime firstShot);

// A path as UTF-8 text, for messages (never fails, unlike string() on Windows).
std::string pathText(const std::filesystem::path& path);

// The journals in `folder`, oldest first; none when the folder is missing
// or cannot be read.
std::vector<std::filesystem::path> journalsIn(const std::filesystem::path& folder);

}  // namespace zentik
