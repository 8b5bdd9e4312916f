#include "app/session/journal_writer.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/session/session_folder.h"

namespace zentik {

// The thread that makes the written lines durable. Asked after each line;
// one sync covers every line written before it began.
struct JournalWriter::Sync {
  Sync() : thread([this] { _loop(); }) {}
  ~Sync() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    thread.join();
  }

  // `newIn`: the folder of a file just made, whose entry is made durable too.
  void ask(std::shared_ptr<JournalFile> file, std::filesystem::path newIn) {
    {
      std::lock_guard lock(mutex);
      latest = std::move(file);
      if (!newIn.empty()) folder = std::move(newIn);
      ++asked;
    }
    wake.notify_one();
  }
  void waitForAll() {
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return synced == asked; });
  }

  std::mutex mutex;
  std::condition_variable wake, done;
  std::shared_ptr<JournalFile> latest;  // the file the last line went to, until synced
  std::filesystem::path folder;         // the folder of a file just made, until synced
  std::uint64_t asked = 0, synced = 0;
  bool stopping = false;
  bool reported = false;
  std::thread thread;  // last: it starts once the rest is there

 private:
  void _loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return asked != synced || stopping; });
      if (asked == synced) return;  // stopping, and everything is durable
      const std::uint64_t target = asked;
      // Held only while it syncs: a file deleted meanwhile goes once the
      // writer lets go of it (Windows keeps its name until then).
      const std::shared_ptr<JournalFile> file = std::exchange(latest, nullptr);
      const std::filesystem::path newIn = std::exchange(folder, {});
      lock.unlock();
      std::string error;
      bool ok = file->sync(error);
      if (ok && !newIn.empty() && !syncFolder(newIn)) {
        ok = false;
        error = lastWriteFailure().reason;
      }
      lock.lock();
      if (!ok && !std::exchange(reported, true)) {
        // The lines are in the system's cache; only a power cut loses them.
        std::fprintf(stderr, "zentik: cannot make the session journal durable: %s\n", error.c_str());
      }
      synced = target;
      done.notify_all();
    }
  }
};

JournalWriter::JournalWriter(std::filesystem::path path) : _path(std::move(path)) {}

JournalWriter::~JournalWriter() = default;

bool JournalWriter::claim(WriteFailure& error) {
  if (_file) return true;
  std::error_code ec;
  std::filesystem::create_directories(_path.parent_path(), ec);
  if (ec) {
    error = {"cannot make the folder " + pathText(_path.parent_path()) + ": " + ec.message(),
             ec == std::errc::no_space_on_device};
    return false;
  }
  _file = JournalFile::open(_path, error, _lockedElsewhere);
  if (!_file) return false;
  _madeFile = _file->size() == 0;
  const auto last = _file->lastByte();
  _startFreshLine = last && *last != '\n';
  return true;
}

bool JournalWriter::fileDeleted() {
  if (!_file || !_file->deleted()) return false;
  _file.reset();
  return true;
}

void JournalWriter::waitUntilDurable() {
  if (_sync) _sync->waitForAll();
}

bool JournalWriter::append(const JournalEntry& entry, WriteFailure& error) {
  return _appendLine(journalLine(entry), error);
}

bool JournalWriter::append(const LaneLabel& label, WriteFailure& error) { return _appendLine(laneLine(label), error); }

bool JournalWriter::_appendLine(const std::string& line, WriteFailure& error) {
  if (!claim(error)) return false;
  const auto before = _file->size();
  std::string bytes = _startFreshLine ? "\n" : "";
  bytes += line;
  const std::int64_t written = _file->append(bytes, error);
  if (written == static_cast<std::int64_t>(bytes.size())) {
    _startFreshLine = false;
    if (!_sync) _sync = std::make_unique<Sync>();
    _sync->ask(_file, std::exchange(_madeFile, false) ? _path.parent_path() : std::filesystem::path());
    return true;
  }
  if (written > 0) {
    std::string ignored;
    if (!before || !_file->truncate(*before, ignored)) _startFreshLine = true;
  }
  return false;
}

}  // namespace zentik
