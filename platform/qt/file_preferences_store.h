#pragma once
// The preferences store kept in one JSON file, e.g.
//
//   {"view": "score", "theme": "dark", "sound": false}
//
// All of the file is read when the store opens; from then on reads come from
// memory. Writes update memory at once and reach the disk on a writer thread
// of the store's own: a burst of writes becomes one rewrite of the file with
// the latest values. The file is replaced atomically (written beside it, then
// renamed: platform/resources/atomic_file.h), so a crash or a full disk
// leaves either the old or the new file, never a torn or an empty one. A
// write that failed is tried again every `retryEvery` (through the main
// thread's scheduler, while one is installed) until it succeeds; unsaved()
// says why meanwhile. Keys in the file that this program does not use are kept on rewrite.
//
// Two programs may share the file: each rewrite reads the file again, under a
// lock file beside it (<file>.lock, QLockFile), and changes in it only the
// keys this program set since its last rewrite, so that a change another
// program made meanwhile survives. A file that is missing or not a JSON
// object at that moment is replaced with this program's contents.
//
// Opening says in one line on standard error when the store starts empty:
//  - no file yet (the first run), or an empty one: the first write makes it;
//  - a file that is not a JSON object (damaged, say a hand edit with a stray
//    comma): a copy is kept beside it as <file>.damaged, replacing an older
//    copy, and the line says where; the next write then replaces the file.
//    Should the copy fail, the file is left alone as below;
//  - a file that is there but cannot be read (no permission, held by another
//    program, a folder, FIFO or device in its place, larger than
//    maxFileBytes): the store runs with the defaults in memory and leaves the
//    file as it is for the whole run, so that the user's choices in it are
//    not overwritten; writes then complete without touching the disk.
// A symbolic link to a regular file is read, and written through: settings
// kept in a folder of one's own and linked into place stay where they are.
//
// Main thread only (the writer thread is internal). The futures of writes
// complete through the main thread's scheduler that was installed when the
// write was asked for; the store must be destroyed before that scheduler.

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/preferences_store.h"
#include "platform/runtime/listener_list.h"
#include "platform/runtime/scheduler.h"

namespace zentik {

class FilePreferencesStore : public PreferencesStore, public std::enable_shared_from_this<FilePreferencesStore> {
 public:
  static constexpr std::chrono::seconds retryEvery{2};

  // Loads the file before returning. Never fails: a missing, unreadable or
  // damaged file gives an empty store.
  static std::shared_ptr<FilePreferencesStore> open(const QString& filePath, std::vector<std::string> allowedKeys);

  // Far above any settings file this program writes; a larger file is not
  // ours, and reading it whole would cost its size in memory at every start.
  static constexpr std::size_t maxFileBytes = std::size_t{1} << 20;

  // Waits until every pending write has reached the disk.
  ~FilePreferencesStore() override;
  FilePreferencesStore(const FilePreferencesStore&) = delete;
  FilePreferencesStore& operator=(const FilePreferencesStore&) = delete;

  std::optional<std::string> getString(const std::string& key) const override;
  std::optional<bool> getBool(const std::string& key) const override;
  Future<void> setString(const std::string& key, const std::string& value) override;
  Future<void> setBool(const std::string& key, bool value) override;
  const std::vector<std::string>& allowedKeys() const override { return _allowedKeys; }
  std::optional<WriteFailure> unsaved() const override { return _unsaved; }
  Subscription listenUnsaved(std::function<void()> listener) override { return _unsavedListeners.add(std::move(listener)); }

  const QString& filePath() const { return _filePath; }

 private:
  struct Waiter {
    Completer<void> completer;
    std::shared_ptr<Scheduler::Mailbox> mailbox;  // none: nobody can await it
  };

  FilePreferencesStore(QString filePath, std::vector<std::string> allowedKeys);
  void _load();
  // The stored value of an allowed key, if it has the wanted type.
  std::optional<QJsonValue> _lookup(const std::string& key, QJsonValue::Type wanted) const;
  Future<void> _write(const std::string& key, QJsonValue value);
  // Hands the contents in memory to the writer thread.
  void _queueWrite(std::optional<Waiter> waiter);
  void _writerLoop();
  // On the main thread, after a write: none when it succeeded.
  void _written(std::optional<WriteFailure> failure);
  // Reads the file again and writes it with `changes` applied, under the lock.
  std::optional<WriteFailure> _writeFile(const QJsonObject& changes, const QJsonObject& fallback) const;

  const QString _filePath;
  const std::vector<std::string> _allowedKeys;
  QJsonObject _contents;  // the whole file, unknown keys included
  bool _leaveFileAlone = false;  // it exists but could not be read
  mutable std::set<std::string> _reportedMistyped;
  std::optional<WriteFailure> _unsaved;
  ListenerList<> _unsavedListeners;
  Timer _retry;
  bool _retrying = false;
  std::shared_ptr<Scheduler::Mailbox> _mailbox;  // the main thread's, when it had a scheduler at open

  std::mutex _mutex;
  std::condition_variable _wake;
  QJsonObject _changes;    // the keys set since the last rewrite that succeeded
  QJsonObject _fallback;   // the contents in memory, for a file that is not there
  bool _writeAsked = false;
  std::vector<Waiter> _waiters;         // writes that the pending contents hold
  bool _stopping = false;
  std::thread _writer;
};

// The settings file in the user's configuration folder:
// $XDG_CONFIG_HOME (or ~/.config)/zentik-scoreboard/settings.json on Linux,
// %APPDATA%\zentik-scoreboard\settings.json on Windows.
QString defaultPreferencesPath();

}  // namespace zentik
