#include "platform/qt/file_preferences_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>

#include <cstdio>
#include <map>
#include <utility>

#include "platform/resources/atomic_file.h"
#include "platform/resources/regular_file.h"

namespace zentik {

namespace {

// One line on standard error; written in one call so that lines from the
// writer thread do not interleave with others.
void report(const QString& line) {
  const QByteArray text = (QStringLiteral("zentik-scoreboard: ") + line + QLatin1Char('\n')).toLocal8Bit();
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
  std::fflush(stderr);
}

// Replaces the file whole (platform/resources/atomic_file.h): a crash or a
// full disk leaves either the old file or the new one, never a torn or an
// empty one. Makes the folder when needed.
std::optional<WriteFailure> writeFileAtomically(const QString& path, const QByteArray& bytes) {
  return replaceFile(QFileInfo(path).filesystemFilePath(),
                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

const char* typeName(QJsonValue::Type type) {
  switch (type) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "a truth value";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "text";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    case QJsonValue::Undefined: break;
  }
  return "nothing";
}

}  // namespace

std::shared_ptr<FilePreferencesStore> FilePreferencesStore::open(const QString& filePath,
                                                                 std::vector<std::string> allowedKeys) {
  std::shared_ptr<FilePreferencesStore> store(new FilePreferencesStore(filePath, std::move(allowedKeys)));
  store->_load();
  if (auto* scheduler = Scheduler::currentOrNull()) store->_mailbox = scheduler->mailbox();
  store->_writer = std::thread([s = store.get()] { s->_writerLoop(); });
  return store;
}

FilePreferencesStore::FilePreferencesStore(QString filePath, std::vector<std::string> allowedKeys)
    : _filePath(std::move(filePath)), _allowedKeys(std::move(allowedKeys)) {}

FilePreferencesStore::~FilePreferencesStore() {
  _retry.cancel();
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_one();
  if (_writer.joinable()) _writer.join();
}

void FilePreferencesStore::_load() {
  const QString shown = QDir::toNativeSeparators(_filePath);
  const RegularFileRead file = readRegularFile(QFileInfo(_filePath).filesystemFilePath(), maxFileBytes);
  if (file.outcome == RegularFileRead::Outcome::missing) {
    report(QStringLiteral("no settings file at %1 yet; starting with the defaults").arg(shown));
    return;
  }
  if (file.outcome == RegularFileRead::Outcome::refused) {
    // Not a first run: the user's choices may be in there. Writing over them
    // would lose them for good, so this run keeps its settings in memory.
    _leaveFileAlone = true;
    report(QStringLiteral("cannot read the settings file %1 (%2); starting with the defaults and "
                          "leaving the file as it is for this run")
               .arg(shown, QString::fromStdString(file.reason)));
    return;
  }
  const QByteArray bytes = QByteArray::fromStdString(file.bytes);
  if (bytes.isEmpty()) {
    report(QStringLiteral("the settings file %1 is empty; starting with the defaults").arg(shown));
    return;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error == QJsonParseError::NoError && doc.isObject()) {
    _contents = doc.object();
    return;
  }
  // A hand edit gone wrong still holds the user's choices: kept beside the
  // file (replacing an older copy) before the first write replaces it.
  const QString why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
  const QString copyPath = _filePath + QStringLiteral(".damaged");
  const auto copyFailure = writeFileAtomically(copyPath, bytes);
  const QString copyError = copyFailure ? QString::fromStdString(copyFailure->reason) : QString();
  if (!copyFailure) {
    report(QStringLiteral("the settings file %1 is not valid (%2); starting with the defaults, with the damaged "
                          "file kept as %3")
               .arg(shown, why, QDir::toNativeSeparators(copyPath)));
  } else {
    _leaveFileAlone = true;
    report(QStringLiteral("the settings file %1 is not valid (%2) and cannot be kept as %3 (%4); starting with "
                          "the defaults and leaving the file as it is for this run")
               .arg(shown, why, QDir::toNativeSeparators(copyPath), copyError));
  }
}

std::optional<QJsonValue> FilePreferencesStore::_lookup(const std::string& key, QJsonValue::Type wanted) const {
  requireAllowed(key);
  const QJsonValue value = _contents.value(QString::fromStdString(key));
  if (value.isUndefined()) return std::nullopt;
  if (value.type() != wanted) {
    // Reported once per key: the settings are read more than once per run.
    if (_reportedMistyped.insert(key).second) {
      report(QStringLiteral("the setting \"%1\" in %2 holds %3 instead of %4; ignored")
                 .arg(QString::fromStdString(key), QDir::toNativeSeparators(_filePath),
                      QString::fromLatin1(typeName(value.type())), QString::fromLatin1(typeName(wanted))));
    }
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> FilePreferencesStore::getString(const std::string& key) const {
  auto value = _lookup(key, QJsonValue::String);
  if (!value) return std::nullopt;
  return value->toString().toStdString();
}

std::optional<bool> FilePreferencesStore::getBool(const std::string& key) const {
  auto value = _lookup(key, QJsonValue::Bool);
  if (!value) return std::nullopt;
  return value->toBool();
}

Future<void> FilePreferencesStore::setString(const std::string& key, const std::string& value) {
  return _write(key, QJsonValue(QString::fromStdString(value)));
}

Future<void> FilePreferencesStore::setBool(const std::string& key, bool value) {
  return _write(key, QJsonValue(value));
}

Future<void> FilePreferencesStore::_write(const std::string& key, QJsonValue value) {
  requireAllowed(key);
  _contents.insert(QString::fromStdString(key), value);
  _reportedMistyped.erase(key);
  if (_leaveFileAlone) return Future<void>::done();
  {
    std::lock_guard lock(_mutex);
    _changes.insert(QString::fromStdString(key), value);
  }
  Completer<void> done;
  auto* scheduler = Scheduler::currentOrNull();
  _queueWrite(Waiter{done, scheduler ? scheduler->mailbox() : nullptr});
  return done.future();
}

void FilePreferencesStore::_queueWrite(std::optional<Waiter> waiter) {
  {
    std::lock_guard lock(_mutex);
    _fallback = _contents;  // a shared copy; the writer thread only reads it
    _writeAsked = true;
    if (waiter) _waiters.push_back(std::move(*waiter));
  }
  _wake.notify_one();
}

void FilePreferencesStore::_written(std::optional<WriteFailure> failure) {
  const bool changed = failure != _unsaved;
  const QString shown = QDir::toNativeSeparators(_filePath);
  if (failure && !_unsaved) {
    report(QStringLiteral("cannot write the settings file %1 (%2); trying again every %3 s")
               .arg(shown, QString::fromStdString(failure->reason))
               .arg(retryEvery.count()));
  } else if (!failure && _unsaved) {
    report(QStringLiteral("the settings file %1 is written again").arg(shown));
  }
  _unsaved = std::move(failure);
  // Tried again from the main thread's clock, so that nothing runs while
  // every value is on the disk.
  if (_unsaved && !_retrying && Scheduler::currentOrNull()) {
    _retrying = true;
    _retry = Scheduler::current().oneShot(retryEvery, [this] {
      _retrying = false;
      if (_unsaved) _queueWrite(std::nullopt);
    });
  }
  if (changed) _unsavedListeners.notify();
}

void FilePreferencesStore::_writerLoop() {
  for (;;) {
    QJsonObject changes, fallback;
    std::vector<Waiter> waiters;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _writeAsked || _stopping; });
      if (!_writeAsked) return;  // stopping, and everything is on disk
      _writeAsked = false;
      changes = _changes;
      fallback = _fallback;
      waiters = std::exchange(_waiters, {});
    }
    std::optional<WriteFailure> failure = _writeFile(changes, fallback);
    if (!failure) {
      // Written; a key set again meanwhile stays for the next rewrite.
      std::lock_guard lock(_mutex);
      for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (_changes.value(it.key()) == it.value()) _changes.remove(it.key());
      }
    }
    if (_mailbox) {
      _mailbox->post([self = weak_from_this(), failure = std::move(failure)]() mutable {
        if (auto store = self.lock()) store->_written(std::move(failure));
      });
    } else if (failure) {
      report(QStringLiteral("cannot write the settings file %1 (%2)")
                 .arg(QDir::toNativeSeparators(_filePath), QString::fromStdString(failure->reason)));
    }
    // Futures belong to the main thread: complete them there, one task per
    // scheduler. Without a scheduler nobody can await them.
    std::map<std::shared_ptr<Scheduler::Mailbox>, std::vector<Completer<void>>> byMailbox;
    for (auto& w : waiters) {
      if (w.mailbox) byMailbox[w.mailbox].push_back(std::move(w.completer));
    }
    for (auto& [mailbox, completers] : byMailbox) {
      mailbox->post([completers = std::move(completers)]() mutable {
        for (auto& c : completers) c.complete();
      });
    }
  }
}

std::optional<WriteFailure> FilePreferencesStore::_writeFile(const QJsonObject& changes,
                                                             const QJsonObject& fallback) const {
  // Without the lock (a folder that cannot be written, say) the rewrite goes
  // ahead all the same: it still changes only this program's keys.
  QDir().mkpath(QFileInfo(_filePath).absolutePath());
  QLockFile lock(_filePath + QStringLiteral(".lock"));
  lock.tryLock(2000);
  QJsonObject contents = fallback;
  const RegularFileRead file = readRegularFile(QFileInfo(_filePath).filesystemFilePath(), maxFileBytes);
  if (file.outcome == RegularFileRead::Outcome::read) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(file.bytes));
    if (doc.isObject()) contents = doc.object();
  }
  for (auto it = changes.begin(); it != changes.end(); ++it) contents.insert(it.key(), it.value());
  return writeFileAtomically(_filePath, QJsonDocument(contents).toJson(QJsonDocument::Indented));
}

QString defaultPreferencesPath() {
#ifdef Q_OS_WIN
  QString base = qEnvironmentVariable("APPDATA");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/AppData/Roaming");
#else
  // Relative values are invalid for the XDG variables and are ignored.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
#endif
  return QDir(base).filePath(QStringLiteral("zentik-scoreboard/settings.json"));
}

}  // namespace zentik
