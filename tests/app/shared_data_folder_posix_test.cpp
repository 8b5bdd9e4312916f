// Two scoreboards of one user, each with its own Hub, sharing the sessions'
// folder and the settings file, restarted in turn: each session holds only
// its Hub's shots, no journal is written by both, and a setting changed in
// each program survives the other's rewrite.
//
// Each program is a process of its own (forked, so that the journals' and
// the settings' locks are between processes, as between two programs) with
// the session recorder and the settings store the scoreboard runs, doing
// one step at a time as the test asks over a pipe. Shot times are the
// test's own, so no clock is read.

#include <gtest/gtest.h>

#include <QString>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>

#include "app/session/journal_reader.h"
#include "app/session/session_folder.h"
#include "app/session/session_recorder.h"
#include "platform/qt/file_preferences_store.h"
#include "tests/app/session/temp_folder.h"
#include "tests/support/child_process.h"

namespace zentik {
namespace {

using namespace std::chrono;

const WallTime start = WallTime(sys_days{2026y / 3 / 14} + hours{10});
const std::vector<std::string> keys{"view", "theme", "sound"};

// One run of one program: started at `now`, ended with the object (after
// its settings are written, as the program's end does); killed should it
// not end at once. The child dies with the test process too.
class Program {
 public:
  Program(const std::filesystem::path& sessions, const QString& settings, WallTime now) {
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) return;
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid == 0) {
      testing::endWithParent(parent);
      // Only its own pipe: a copy of another program's would keep that one
      // from seeing the end of its commands.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != toChild[0] && fd != toParent[1]) ::close(fd);
      }
      serve(toChild[0], toParent[1], sessions, settings, now);
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    _commands = ::fdopen(toChild[1], "w");
    _answers = ::fdopen(toParent[0], "r");
    ask("ready");
  }
  ~Program() {
    if (_commands) std::fclose(_commands);  // the end of its commands: it ends
    int status = 0;
    if (_pid > 0 && ::waitpid(_pid, &status, 0) != _pid) ::kill(_pid, SIGKILL);
    if (_answers) std::fclose(_answers);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void shoot(std::int64_t count, WallTime at, const std::string& hub) {
    ask("shoot " + std::to_string(count) + " " + std::to_string(at.time_since_epoch().count()) + " " + hub);
  }
  void set(const std::string& key, const std::string& value) { ask("set " + key + " " + value); }
  // The counts of the session's shots, as the panel shows them.
  std::string shown() { return ask("shown"); }

 private:
  std::string ask(const std::string& command) {
    if (!_commands || !_answers) return "no program";
    std::fprintf(_commands, "%s\n", command.c_str());
    std::fflush(_commands);
    char line[4096];
    if (!std::fgets(line, sizeof line, _answers)) return "no answer";
    std::string answer(line);
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }

  static void serve(int in, int out, const std::filesystem::path& sessions, const QString& settings, WallTime now) {
    std::FILE* commands = ::fdopen(in, "r");
    std::FILE* answers = ::fdopen(out, "w");
    auto store = FilePreferencesStore::open(settings, keys);
    SessionRecorder recorder(sessions, 10, [](const std::string&) {});
    recorder.resume(now);
    char line[4096];
    while (std::fgets(line, sizeof line, commands)) {
      std::istringstream words(line);
      std::string verb;
      words >> verb;
      std::string answer = "ok";
      if (verb == "shoot") {
        std::int64_t count = 0;
        WallTime::rep at = 0;
        std::string hub;
        words >> count >> at >> hub;
        recorder.record({count, count, {WallTime(WallTime::duration(at)), minutes{60}}, 5, hub});
      } else if (verb == "set") {
        std::string key, value;
        words >> key >> value;
        (void)store->setString(key, value);
      } else if (verb == "shown") {
        answer.clear();
        for (const auto& e : recorder.shots()) answer += std::to_string(e.count) + " ";
      }
      std::fprintf(answers, "%s\n", answer.c_str());
      std::fflush(answers);
    }
    store.reset();  // writes what is pending, as the program's end does
  }

  pid_t _pid = -1;
  std::FILE* _commands = nullptr;
  std::FILE* _answers = nullptr;
};

TEST(SharedDataFolder, TwoProgramsWithTwoHubsKeepTheirSessionsAndBothSettingsChanges) {
  testing::TempFolder data;
  const auto sessions = data.path() / "sessions";
  const QString settings = QString::fromStdString((data.path() / "settings.json").string());
  auto at = [](int minute) { return start + minutes{minute}; };

  auto a = std::make_unique<Program>(sessions, settings, at(0));
  a->shoot(1, at(0), "HUB-A");
  a->shoot(2, at(1), "HUB-A");
  auto b = std::make_unique<Program>(sessions, settings, at(2));
  EXPECT_EQ(b->shown(), "") << "the running program's session is not taken up";
  b->shoot(101, at(2), "HUB-B");
  a->shoot(3, at(3), "HUB-A");
  b->shoot(102, at(4), "HUB-B");
  a->set("theme", "dark");
  b->set("view", "series");

  a.reset();  // A restarts while B runs
  a = std::make_unique<Program>(sessions, settings, at(5));
  EXPECT_EQ(a->shown(), "1 2 3 ") << "its own session, though B's last shot is later";
  a->shoot(4, at(6), "HUB-A");
  a->set("sound", "off");

  b.reset();  // B restarts while A runs
  b = std::make_unique<Program>(sessions, settings, at(7));
  EXPECT_EQ(b->shown(), "101 102 ");
  b->shoot(103, at(8), "HUB-B");
  a.reset();
  b.reset();

  const auto journals = journalsIn(sessions);
  std::vector<std::string> held;
  for (const auto& path : journals) {
    std::string error, counts, hubs;
    const auto contents = readJournal(path, error);
    ASSERT_TRUE(contents) << error;
    EXPECT_TRUE(contents->skippedLines.empty()) << "no line torn by two writers";
    for (const auto& e : contents->entries) {
      counts += std::to_string(e.count) + " ";
      if (hubs.find(e.hubSerial) == std::string::npos) hubs += e.hubSerial + " ";
    }
    held.push_back(hubs + ": " + counts);
  }
  EXPECT_EQ(held, (std::vector<std::string>{"HUB-A : 1 2 3 4 ", "HUB-B : 101 102 103 "}));

  QFile file(settings);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  EXPECT_EQ(QJsonDocument::fromJson(written).object(),
            QJsonObject({{"theme", "dark"}, {"view", "series"}, {"sound", "off"}}))
      << written.toStdString();
}

}  // namespace
}  // namespace zentik
