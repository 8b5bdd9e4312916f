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
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/scheduler.h"

namespace zentik {

// A path in `folder` for a session whose first shot came at `firstShot`,
// not taken by any file there.
std::filesystem::path newJournalPath(const std::filesystem::path& folder, WallTime firstShot);

// A path as UTF-8 text, for messages (never fails, unlike string() on Windows).
std::string pathText(const std::filesystem::path& path);

// The journals in `folder`, oldest first; none when the folder is missing
// or cannot be read.
std::vector<std::filesystem::path> journalsIn(const std::filesystem::path& folder);

// What decides whether a journal's session is the current one: the shots
// inside it, not its name, which a clock set back makes older than it is.
struct JournalSummary {
  std::filesystem::path path;
  WallTime lastShot;    // of the last line that checks out
  WallTime latestShot;  // the latest of all its shots
  std::string hubSerial;  // of the last shot
};

// The journals in `folder` that hold a shot, the latest last shot first.
// Journals that cannot be read are left out, and named to `unreadable`
// with the reason.
std::vector<JournalSummary> journalsByLastShot(
    const std::filesystem::path& folder,
    const std::function<void(const std::filesystem::path&, const std::string&)>& unreadable = {});

}  // namespace zentik
