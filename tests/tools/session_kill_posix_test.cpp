// Two real programs, each with its Hub on a pseudo-terminal, in one data
// folder and restarted in turn: each session holds only its own Hub's shots,
// and no journal is written by both.
//
// kill -9 of the real program while a simulated Hub shoots: afterwards the
// session's journal holds every shot the program took, in order, each once,
// and nothing it did not take; the next start continues the same session.
//
// The program runs offscreen with a data and a settings folder of its own;
// the Hub is a pseudo-terminal the test writes frames to. A shot counts as
// taken once its line is in the journal, which the test learns from the
// kernel (inotify), never by waiting a while. Each run sends a few shots one
// after another, each once the last is in (so these were surely shown), then
// a burst of up to 20 in one piece, and kills the program at once or as the
// journal grows: before it reads the burst, while it writes its lines, or
// after. Of the burst, any first part may have been taken; of the shots
// before it, every one must still be there.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "app/session/journal_reader.h"
#include "app/session/session_folder.h"
#include "platform/system/pseudo_terminal.h"

namespace zentik {
namespace {

using namespace std::chrono;

constexpr int kills = 8;

// Wakes when anything in a folder is written.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder) : _fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(_fd, folder.c_str(), IN_MODIFY | IN_CREATE);
  }
  ~FolderWatch() { ::close(_fd); }
  // Waits until something was written, or `limit` has passed.
  void wait(milliseconds limit) {
    pollfd p{_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) > 0) {
      char events[4096];
      while (::read(_fd, events, sizeof events) > 0) {
      }
    }
  }

 private:
  int _fd;
};

class SessionKill : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sessions);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.remove("DBUS_SESSION_BUS_ADDRESS");  // no wake lock or desktop settings of the user's
  }

  JournalContents journal() {
    const auto journals = journalsIn(sessions);
    EXPECT_LE(journals.size(), 1u) << "one session across every restart";
    if (journals.empty()) return {};
    std::string error;
    auto read = readJournal(journals.front(), error);
    EXPECT_TRUE(read) << error;
    return read ? *read : JournalContents{};
  }
  std::vector<std::int64_t> counts() {
    std::vector<std::int64_t> out;
    // The shots fired; the ones lost on their way in a kill come back as
    // missed shots before the next run's first.
    for (const auto& e : journal().entries) {
      if (!e.missed) out.push_back(e.count);
    }
    return out;
  }
  bool journalled(std::int64_t count) {
    const auto c = counts();
    return !c.empty() && c.back() >= count;
  }

  QTemporaryDir home;
  std::filesystem::path sessions = std::filesystem::path(home.filePath("data").toStdString()) / "zentik-scoreboard/sessions";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(SessionKill, EveryShotTakenBeforeAKillIsInTheJournalInOrderOnceAndTheSessionGoesOn) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  FolderWatch watch(sessions);

  std::vector<std::int64_t> expected;  // every shot the journal must hold
  std::uint32_t next = 1;
  std::size_t takenInFlight = 0, lostInFlight = 0, splitBursts = 0;
  for (int run = 0; run < kills; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    PseudoTerminal hub;
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(ZENTIK_BIN_DIR "/zentik_scoreboard",
                  {"--hub-port", QString::fromStdString(hub.slavePath() + "=KILL0001")});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The first shot of the run, sent again until the program has taken it
    // (it clears the line's input as it opens it): a repeated counter is no
    // new shot, so only one of the copies can count.
    const auto shoot = [&](std::uint32_t count) { hub.write(encodeHubFrame(count, static_cast<int>(count % 25))); };
    const std::uint32_t first = next++;
    const auto deadline = steady_clock::now() + seconds(20);
    while (!journalled(first) && steady_clock::now() < deadline) {
      shoot(first);
      watch.wait(milliseconds(100));
    }
    ASSERT_TRUE(journalled(first)) << "the program never took a shot";
    expected.push_back(first);

    // Shots one after another, each once the one before is in the journal.
    for (int i = std::uniform_int_distribution(0, 12)(random); i > 0; --i) {
      const std::uint32_t count = next++;
      shoot(count);
      while (!journalled(count) && steady_clock::now() < deadline) watch.wait(milliseconds(1000));
      ASSERT_TRUE(journalled(count));
      expected.push_back(count);
    }
    // Then a burst of shots in one piece, which the program takes in one go,
    // writing line after line; the kill comes as the journal grows (after a
    // random number of wake-ups), or at once.
    const std::uint32_t firstInFlight = next;
    const std::uint32_t inFlight = std::uniform_int_distribution(1u, 20u)(random);
    std::vector<std::uint8_t> burst;
    for (std::uint32_t i = 0; i < inFlight; ++i, ++next) {
      const auto frame = encodeHubFrame(next, static_cast<int>(next % 25));
      burst.insert(burst.end(), frame.begin(), frame.end());
    }
    hub.write(burst);
    for (int i = std::uniform_int_distribution(0, 2)(random); i > 0; --i) watch.wait(milliseconds(1000));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGKILL), 0);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

    // The shots on their way were taken or not, but only in order, each
    // once, from the first of them on; and every earlier shot is still there.
    const auto after = counts();
    ASSERT_GE(after.size(), expected.size());
    ASSERT_EQ(std::vector(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    const std::size_t taken = after.size() - expected.size();
    ASSERT_LE(taken, inFlight);
    for (std::size_t i = 0; i < taken; ++i) {
      ASSERT_EQ(after[expected.size() + i], firstInFlight + i) << "only the shots on their way, in order, each once";
    }
    expected = after;
    takenInFlight += taken;
    lostInFlight += inFlight - taken;
    if (taken > 0 && taken < inFlight) ++splitBursts;
  }

  // Where the kills fell, for whoever reads the log: a kill that always came
  // before or always after the shots on their way would test less.
  std::printf("%d kills: %zu shots of the bursts were taken, %zu were not; %zu kills fell inside a burst\n", kills,
              takenInFlight, lostInFlight, splitBursts);

  // One session: each shot numbered in it, every counter once and in order,
  // the shots a kill lost on their way missed in their place.
  const auto entries = journal();
  EXPECT_LE(entries.skippedLines.size(), static_cast<std::size_t>(kills)) << "at most one line cut by each kill";
  std::size_t fired = 0;
  for (std::size_t i = 0; i < entries.entries.size(); ++i) {
    const auto& e = entries.entries[i];
    EXPECT_EQ(e.number, static_cast<std::int64_t>(i + 1)) << "line " << i;
    EXPECT_EQ(e.count, static_cast<std::int64_t>(i + 1)) << "line " << i;
    if (!e.missed) {
      ++fired;
      EXPECT_EQ(e.raw, e.count % 25);
    }
    EXPECT_EQ(e.hubSerial, "KILL0001");
  }
  EXPECT_EQ(fired, expected.size());
}

class TwoPrograms : public SessionKill {
 protected:
  // The real program with its Hub on a pseudo-terminal; ended with the object.
  struct Program {
    PseudoTerminal hub;
    QProcess process;
    ~Program() {
      process.terminate();
      if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
      }
    }
  };
  std::unique_ptr<Program> start(const std::string& serial) {
    auto p = std::make_unique<Program>();
    p->process.setProcessEnvironment(env);
    p->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->process.start(ZENTIK_BIN_DIR "/zentik_scoreboard",
                     {"--hub-port", QString::fromStdString(p->hub.slavePath() + "=" + serial)});
    EXPECT_TRUE(p->process.waitForStarted(10000));
    return p;
  }
  // Each journal's Hubs and shots: "HUB-A: 1 2".
  std::vector<std::string> held() {
    std::vector<std::string> out;
    for (const auto& path : journalsIn(sessions)) {
      std::string error, hubs, shots;
      const auto read = readJournal(path, error);
      if (!read) continue;
      for (const auto& e : read->entries) {
        if (hubs.find(e.hubSerial) == std::string::npos) hubs += (hubs.empty() ? "" : " ") + e.hubSerial;
        shots += " " + std::to_string(e.count);
      }
      out.push_back(hubs + ":" + shots);
    }
    return out;
  }
  // Sends the shot until a journal holds it (the program clears the line's
  // input as it opens it; a repeated counter is no new shot).
  bool shoot(Program& p, std::uint32_t count) {
    const std::string wanted = " " + std::to_string(count);
    const auto holds = [&] {
      for (const auto& j : held()) {
        if ((j + " ").find(wanted + " ") != std::string::npos) return true;
      }
      return false;
    };
    const auto deadline = steady_clock::now() + seconds(20);
    while (!holds() && steady_clock::now() < deadline) {
      p.hub.write(encodeHubFrame(count, 5));
      watch.wait(milliseconds(100));
    }
    return holds();
  }

  FolderWatch watch{sessions};
};

TEST_F(TwoPrograms, WithTwoHubsInOneDataFolderEachSessionHoldsOnlyItsHubsShots) {
  auto a = start("HUB-A");
  ASSERT_TRUE(shoot(*a, 1));
  auto b = start("HUB-B");
  ASSERT_TRUE(shoot(*b, 101));
  ASSERT_TRUE(shoot(*a, 2));
  ASSERT_TRUE(shoot(*b, 102));
  a.reset();  // a restart of each while the other runs
  a = start("HUB-A");
  ASSERT_TRUE(shoot(*a, 3));
  b.reset();
  b = start("HUB-B");
  ASSERT_TRUE(shoot(*b, 103));
  a.reset();
  b.reset();
  EXPECT_EQ(held(), (std::vector<std::string>{"HUB-A: 1 2 3", "HUB-B: 101 102 103"}));
}

}  // namespace
}  // namespace zentik
