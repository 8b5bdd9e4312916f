#include "platform/qt/file_preferences_store.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::vector<std::string> keys{"view", "theme", "sound", "preferredHubSerial"};

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class FilePreferencesStoreTest : public testing::VirtualTimeTest {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  std::shared_ptr<FilePreferencesStore> open() { return FilePreferencesStore::open(path, keys); }

  void writeRaw(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  // Opens the store, but should the open wait (on a FIFO in the file's
  // place, for a writer that never comes), ends the wait after `bound` by
  // playing that writer, so that the test fails rather than hangs.
  std::shared_ptr<FilePreferencesStore> openWithin(std::chrono::seconds bound) {
    std::mutex mutex;
    std::condition_variable opened;
    bool done = false, waited = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (opened.wait_for(lock, bound, [&] { return done; })) return;
      waited = true;
      const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    });
    auto store = open();
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    opened.notify_one();
    watchdog.join();
    EXPECT_FALSE(waited) << "opening the store waited on what is in the file's place";
    return store;
  }

  // A file's bytes; empty when there is none.
  static QByteArray contentsOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // The file's contents; fails the test when they are not a JSON object.
  QJsonObject onDisk() {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "no file at " << path.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(doc.isObject());
    return doc.object();
  }

  void waitFor(const Future<void>& f) {
    ASSERT_TRUE(clock.pumpUntil([&] { return f.isCompleted(); })) << "the write never completed";
    EXPECT_FALSE(f.hasError());
  }

  QTemporaryDir dir;
  // In a folder that does not exist yet, as on a first run.
  QString path = dir.filePath("config/zentik-scoreboard/settings.json");
};

TEST_F(FilePreferencesStoreTest, FirstRunStartsEmptyWithOneLineAndWritesReachTheDiskAndSurviveAReopen) {
  ::testing::internal::CaptureStderr();
  auto store = open();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_THAT(said, HasSubstr("starting with the defaults"));
  EXPECT_EQ(store->getString("view"), std::nullopt);
  EXPECT_EQ(store->getBool("sound"), std::nullopt);

  auto first = store->setString("view", "score");
  EXPECT_EQ(store->getString("view"), "score");  // in memory before any disk work
  waitFor(first);
  EXPECT_EQ(onDisk(), QJsonObject({{"view", "score"}}));

  waitFor(store->setBool("sound", false));
  waitFor(store->setString("view", "target"));
  store.reset();

  auto reopened = open();
  EXPECT_EQ(reopened->getString("view"), "target");
  EXPECT_EQ(reopened->getBool("sound"), false);
  EXPECT_EQ(reopened->getString("theme"), std::nullopt);
}

// A hand edit gone wrong: the user's choices are still in the file, so a copy
// is kept beside it (replacing an older copy) before a write replaces it, and
// the one line says where. An empty file holds nothing to keep, and leaves an
// older copy alone.
TEST_F(FilePreferencesStoreTest, DamagedFileOpensEmptyWithOneLineOnStderrAndTheNextWriteRepairsIt) {
  const QString copyPath = path + ".damaged";
  const struct {
    const char* what;
    QByteArray bytes;
    bool copied;
  } cases[] = {
      {"a trailing comma", R"({"view": "score", "theme": "dark", "sound": false,})", true},
      {"not JSON", "view=score\n", true},
      {"cut short", R"({"view": "sco)", true},
      {"empty", "", false},
      {"an array", R"(["view", "score"])", true},
      {"binary", QByteArray("\x00\xff\xfe{", 4), true},
  };
  QByteArray lastCopied;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeRaw(c.bytes);
    ::testing::internal::CaptureStderr();
    auto store = open();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_THAT(err, HasSubstr("settings.json"));
    EXPECT_EQ(store->getString("view"), std::nullopt);
    if (c.copied) {
      EXPECT_THAT(err, HasSubstr("kept as " + copyPath.toStdString()));
      lastCopied = c.bytes;
    } else {
      EXPECT_THAT(err, Not(HasSubstr(".damaged")));
    }

    waitFor(store->setBool("sound", false));
    EXPECT_EQ(store->getBool("sound"), false);
    EXPECT_EQ(onDisk(), QJsonObject({{"sound", false}}));
    EXPECT_EQ(contentsOf(copyPath), lastCopied);
  }
}

// Where no copy can be kept, the damaged file is not written over either.
TEST_F(FilePreferencesStoreTest, ADamagedFileThatCannotBeCopiedIsNeverOverwritten) {
  const QByteArray handEdit = R"({"view": "score", "theme": "dark",})";
  writeRaw(handEdit);
  ASSERT_TRUE(QDir().mkpath(path + ".damaged"));  // a folder where the copy would go
  ::testing::internal::CaptureStderr();
  auto store = open();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lineCount(err), 1) << err;
  EXPECT_THAT(err, HasSubstr("cannot be kept as " + path.toStdString() + ".damaged"));
  EXPECT_THAT(err, HasSubstr("leaving the file as it is"));

  waitFor(store->setString("preferredHubSerial", "F00D"));
  EXPECT_EQ(store->getString("preferredHubSerial"), "F00D");
  store.reset();
  EXPECT_EQ(contentsOf(path), handEdit);
}

// Takes the file-permission overrides (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH)
// out of the calling thread's effective capabilities for as long as it
// lives, so that a test run as root meets a file's permissions as a user
// does. Threads started meanwhile keep the reduced set. Capabilities are per
// thread on Linux, and the permitted set is kept, so they can be put back.
class WithoutPermissionOverrides {
 public:
  WithoutPermissionOverrides() {
    _header.version = _LINUX_CAPABILITY_VERSION_3;
    _header.pid = 0;
    _ok = syscall(SYS_capget, &_header, _saved) == 0;
    if (!_ok) return;
    __user_cap_data_struct reduced[2] = {_saved[0], _saved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    _ok = syscall(SYS_capset, &_header, reduced) == 0;
  }
  ~WithoutPermissionOverrides() {
    if (_ok) syscall(SYS_capset, &_header, _saved);
  }
  WithoutPermissionOverrides(const WithoutPermissionOverrides&) = delete;
  WithoutPermissionOverrides& operator=(const WithoutPermissionOverrides&) = delete;
  bool ok() const { return _ok; }

 private:
  __user_cap_header_struct _header{};
  __user_cap_data_struct _saved[2]{};
  bool _ok = false;
};

// What is at the path, as far as a write would change it: a write replaces
// the file by a new one (another inode) or changes its size or time.
struct FileIdentity {
  ino_t inode;
  mode_t mode;
  off_t size;
  timespec modified;
  bool operator==(const FileIdentity& o) const {
    return inode == o.inode && mode == o.mode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};
void PrintTo(const FileIdentity& f, std::ostream* os) {
  *os << "inode " << f.inode << ", mode " << std::oct << f.mode << std::dec << ", " << f.size << " bytes, modified "
      << f.modified.tv_sec << "." << f.modified.tv_nsec;
}
std::optional<FileIdentity> identityOf(const QString& file) {
  struct stat st {};
  if (::lstat(QFile::encodeName(file).constData(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_ino, st.st_mode, st.st_size, st.st_mtim};
}

// A settings file that is there but cannot be read holds the user's choices,
// or is no settings file at all: the store runs on the defaults and leaves
// the file alone, however many writes the run makes (the Hub's serial is
// stored as soon as one is found). Nothing in the file's place may hang the
// start (a FIFO waits for a writer) or cost its size in memory.
TEST_F(FilePreferencesStoreTest, AFileThatExistsButCannotBeReadIsNeverOverwritten) {
  const QByteArray usersChoices = R"({"view": "score", "theme": "dark", "preferredHubSerial": "E1A2"})";
  enum class Kind { unreadable, folder, fifo, linkToFifo, overTheLimit, huge };
  const struct {
    const char* what;
    Kind kind;
    const char* why;
  } cases[] = {
      {"no read permission", Kind::unreadable, "Permission denied"},
      {"a folder in its place", Kind::folder, "it is a folder"},
      {"a FIFO in its place", Kind::fifo, "it is not a regular file"},
      {"a link to a FIFO", Kind::linkToFifo, "it is not a regular file"},
      {"valid, one byte over the limit", Kind::overTheLimit, "it is larger than 1 MiB"},
      {"a sparse 8 GiB file", Kind::huge, "it is larger than 1 MiB"},
  };
  const QString fifo = dir.filePath("fifo");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(path);
    QDir(path).removeRecursively();
    QFile::remove(fifo);
    switch (c.kind) {
      case Kind::unreadable:
        writeRaw(usersChoices);
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
        break;
      case Kind::folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
      case Kind::fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
      case Kind::linkToFifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(fifo, path));
        break;
      case Kind::overTheLimit:
        writeRaw(usersChoices + QByteArray(FilePreferencesStore::maxFileBytes + 1 - usersChoices.size(), ' '));
        break;
      case Kind::huge: {
        writeRaw("");
        QFile f(path);
        ASSERT_TRUE(f.resize(qint64{8} << 30));  // sparse: no disk space taken
        break;
      }
    }
    const auto before = identityOf(path);
    ASSERT_TRUE(before.has_value());
    std::shared_ptr<FilePreferencesStore> store;
    std::string err;
    {
      WithoutPermissionOverrides asAUser;
      ASSERT_TRUE(asAUser.ok());
      ::testing::internal::CaptureStderr();
      store = openWithin(std::chrono::seconds(10));
      err = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_THAT(err, HasSubstr("cannot read the settings file " + path.toStdString() + " (" + c.why + ")"));
    EXPECT_THAT(err, HasSubstr("leaving the file as it is"));
    EXPECT_EQ(store->getString("view"), std::nullopt);

    ::testing::internal::CaptureStderr();
    waitFor(store->setString("preferredHubSerial", "F00D"));
    waitFor(store->setBool("sound", false));
    store.reset();  // waits for anything the writer still had
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());

    EXPECT_EQ(identityOf(path), before) << "the file was replaced or changed";
    if (c.kind == Kind::unreadable) {
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      EXPECT_EQ(contentsOf(path), usersChoices);
    }
    EXPECT_FALSE(QFileInfo::exists(path + ".damaged")) << "nothing was read, so nothing is kept";
  }
}

// Settings kept in a folder of one's own (say a repository of dotfiles) and
// linked into place: read through the link, and written through it, so that
// the link stays a link and the settings stay where the user keeps them.
TEST_F(FilePreferencesStoreTest, ALinkToARegularFileIsReadAndWrittenThrough) {
  const QString kept = dir.filePath("dotfiles/zentik-settings.json");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  {
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"view": "score"})");
  }
  ASSERT_TRUE(QFile::link(kept, path));

  ::testing::internal::CaptureStderr();
  auto store = open();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
  EXPECT_EQ(store->getString("view"), "score");

  waitFor(store->setBool("sound", false));
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  EXPECT_EQ(QFileInfo(path).symLinkTarget(), kept);
  EXPECT_EQ(QJsonDocument::fromJson(contentsOf(kept)).object(), QJsonObject({{"view", "score"}, {"sound", false}}));
}

TEST_F(FilePreferencesStoreTest, FailedWritesKeepTheStoreWorkingInMemory) {
  // A file where the settings folder should be: nothing can be written.
  writeRaw("");
  const QString blocked = dir.filePath("blocked");
  QFile::rename(path, blocked);
  path = blocked + "/settings.json";
  ::testing::internal::CaptureStderr();
  auto store = open();
  ::testing::internal::GetCapturedStderr();

  ::testing::internal::CaptureStderr();
  auto write = store->setString("view", "score");
  waitFor(write);  // completes, without an error, although nothing was written
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lineCount(err), 1) << err;
  EXPECT_THAT(err, HasSubstr("cannot write"));
  EXPECT_EQ(store->getString("view"), "score");
}

TEST_F(FilePreferencesStoreTest, ValueOfTheWrongTypeReadsAsMissingAndIsReportedOncePerKey) {
  writeRaw(R"({"view": true, "sound": "yes", "theme": "dark", "preferredHubSerial": 42})");
  auto store = open();
  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(store->getString("view"), std::nullopt);
    EXPECT_EQ(store->getBool("sound"), std::nullopt);
    EXPECT_EQ(store->getString("preferredHubSerial"), std::nullopt);
    EXPECT_EQ(store->getBool("theme"), std::nullopt);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lineCount(err), 4) << err;
  EXPECT_THAT(err, HasSubstr("\"view\""));
  EXPECT_EQ(store->getString("theme"), "dark");

  waitFor(store->setBool("sound", true));
  EXPECT_EQ(store->getBool("sound"), true);
  EXPECT_EQ(onDisk().value("sound"), QJsonValue(true));
}

TEST_F(FilePreferencesStoreTest, KeysOutsideTheAllowListAreRefusedEvenWhenTheFileHoldsThem) {
  writeRaw(R"({"colour": "red"})");
  auto store = open();
  EXPECT_THROW(store->getString("colour"), std::invalid_argument);
  EXPECT_THROW(store->getBool("colour"), std::invalid_argument);
  EXPECT_THROW(store->setString("colour", "blue"), std::invalid_argument);
  EXPECT_THROW(store->setBool("View", true), std::invalid_argument);  // names are exact
  store.reset();
  EXPECT_EQ(onDisk(), QJsonObject({{"colour", "red"}}));  // untouched
}

TEST_F(FilePreferencesStoreTest, KeysThisProgramDoesNotUseSurviveARewrite) {
  const QJsonObject geometry{{"x", 10}, {"y", 20}};
  writeRaw(QJsonDocument(QJsonObject{{"view", "score"}, {"windowGeometry", geometry}}).toJson());
  auto store = open();
  waitFor(store->setBool("sound", false));
  EXPECT_EQ(onDisk(), QJsonObject({{"view", "score"}, {"windowGeometry", geometry}, {"sound", false}}));
}

// Two programs with one settings file, each with the copy it read at start:
// a rewrite by one keeps what the other changed meanwhile, key by key, and
// the latest change of a key both set wins.
TEST_F(FilePreferencesStoreTest, TwoStoresOnOneFileMergeTheirChangesKeyByKey) {
  writeRaw(QJsonDocument(QJsonObject{{"view", "score"}, {"theme", "light"}}).toJson());
  auto first = open();
  auto second = open();
  waitFor(first->setString("theme", "dark"));
  waitFor(second->setBool("sound", false));
  EXPECT_EQ(onDisk(), QJsonObject({{"view", "score"}, {"theme", "dark"}, {"sound", false}}));
  waitFor(first->setString("view", "target"));
  waitFor(second->setString("view", "series"));
  waitFor(first->setBool("sound", true));
  EXPECT_EQ(onDisk(), QJsonObject({{"view", "series"}, {"theme", "dark"}, {"sound", true}}));
  first.reset();
  second.reset();
  EXPECT_EQ(open()->getString("theme"), "dark");
  EXPECT_FALSE(QFile::exists(path + ".lock")) << "the lock file goes with the rewrite";
}

TEST_F(FilePreferencesStoreTest, BurstOfWritesNeverLeavesATornFileAndTheLastValueWins) {
  auto store = open();
  waitFor(store->setString("view", "score"));

  // A reader racing the writer thread sees the old file or the new one, whole.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!stop) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) continue;
      if (!QJsonDocument::fromJson(f.readAll()).isObject()) ++torn;
      ++reads;
    }
  });

  std::vector<Future<void>> writes;
  const std::string longSerial(4000, 'x');  // a bigger file takes longer to write
  for (int i = 0; i < 300; ++i) {
    writes.push_back(store->setString("preferredHubSerial", longSerial + std::to_string(i)));
    writes.push_back(store->setBool("sound", i % 2 == 0));
  }
  EXPECT_TRUE(clock.pumpUntil([&] {
    return std::all_of(writes.begin(), writes.end(), [](const auto& f) { return f.isCompleted(); });
  }));
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";

  EXPECT_EQ(onDisk().value("preferredHubSerial").toString().toStdString(), longSerial + "299");
  EXPECT_EQ(onDisk().value("sound"), QJsonValue(false));
}

TEST_F(FilePreferencesStoreTest, DestroyingTheStoreWritesWhatIsPending) {
  auto store = open();
  for (int i = 0; i < 20; ++i) unawaited(store->setString("preferredHubSerial", "ZH-" + std::to_string(i)));
  unawaited(store->setString("theme", "dark"));
  store.reset();  // no main-thread turn in between
  EXPECT_EQ(onDisk(), QJsonObject({{"preferredHubSerial", "ZH-19"}, {"theme", "dark"}}));
}

TEST(DefaultPreferencesPath, FollowsXdgConfigHomeAndFallsBackToDotConfig) {
  const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
  const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", "/home/ann");

  const std::vector<std::pair<const char*, QString>> cases{
      {"/srv/cfg", "/srv/cfg/zentik-scoreboard/settings.json"},
      {"", "/home/ann/.config/zentik-scoreboard/settings.json"},
      {"relative/cfg", "/home/ann/.config/zentik-scoreboard/settings.json"},  // ignored: must be absolute
  };
  for (const auto& [xdg, expected] : cases) {
    SCOPED_TRACE(xdg);
    qputenv("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(defaultPreferencesPath(), expected);
  }
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(defaultPreferencesPath(), "/home/ann/.config/zentik-scoreboard/settings.json");

  qputenv("HOME", savedHome);
  if (hadXdg) qputenv("XDG_CONFIG_HOME", savedXdg);
}

}  // namespace
}  // namespace zentik
