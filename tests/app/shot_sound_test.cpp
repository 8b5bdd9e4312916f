/*
 * Runs the client of the centre hit's sound against a host inside the test process, joined to it
 * by a messenger. The first prepare() or playCentre() reads the sound file and sends it as "load";
 * once that has succeeded, a centre hit sends "play". The fake host notes the calls and answers as
 * a test sets it, so the tests compare the order of methods sent. A failure must end in a
 * completed future without an error, which shows after the virtual clock is flushed. A host has to
 * be registered before the client's first use, since a failed load is final for that client.
 */
#include "app/service/shot_sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>
#include <optional>
#include <string>
#include <vector>

#include "host/sound_channel.h"
#include "platform/runtime/providers.h"
#include "tests/support/asset_folder.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::TempAssetFolder;

// The host's side of the sound channel, answering as told and noting every call.
class FakeSoundHost {
 public:
  // `hold` leaves a call unanswered until the test answers it through `held`.
  enum class Answer { success, error, notImplemented, hold };

  explicit FakeSoundHost(BinaryMessenger& messenger) : _channel(soundChannelName, messenger) {
    _channel.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
      // Noted before it is answered, so that refused and held calls count too.
      calls.push_back(call);
      switch (call.method == "load" ? load : play) {
        case Answer::success:
          return result.success();
        case Answer::error:
          return result.error("not_played", "PlaySound failed");
        case Answer::notImplemented:
          return result.notImplemented();
        case Answer::hold:
          // The result is kept beyond the handler's return, which is what lets the test complete
          // the call later.
          held = result;
      }
    });
  }
  // The handler captures `this` and the messenger outlives the host, so it must be taken off here;
  // the loops below also register a new host in each round.
  ~FakeSoundHost() { _channel.setMethodCallHandler({}); }

  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.method);
    return names;
  }

  Answer load = Answer::success;
  Answer play = Answer::success;
  std::vector<MethodCall> calls;
  std::optional<MethodResult> held;

 private:
  MethodChannel _channel;
};

using Names = std::vector<std::string>;

class ShotSound : public testing::VirtualTimeTest {
 protected:
  ShotSound() { folder.write(SystemShotSound::centreSoundAsset, wav); }

  // A new client has no load behind it, so a test can start over on the same folder and messenger.
  SystemShotSound sound() { return SystemShotSound(AssetBundle(folder.path()), messenger); }

  // Lets the main thread run and checks that the operation ended quietly.
  void expectQuietEnd(const Future<void>& f) {
    clock.flush();
    // Stops this helper before a future that is still pending is asked for its error.
    ASSERT_TRUE(f.isCompleted());
    EXPECT_FALSE(f.hasError());
  }

  const Bytes wav = testing::smallWav();
  TempAssetFolder folder;
  BinaryMessenger messenger;
};

TEST_F(ShotSound, TheWholeFileIsLoadedOnceAndEveryCentreHitPlaysIt) {
  FakeSoundHost host(messenger);
  SystemShotSound s = sound();
  expectQuietEnd(s.prepare());
  ASSERT_EQ(host.methods(), Names{"load"});
  EXPECT_EQ(host.calls[0].argument, ChannelValue(wav)) << "the file as it is, header included";

  expectQuietEnd(s.playCentre());
  expectQuietEnd(s.playCentre());
  // Preparing again after a successful load sends nothing.
  expectQuietEnd(s.prepare());
  EXPECT_EQ(host.methods(), (Names{"load", "play", "play"}));
  EXPECT_TRUE(host.calls[1].argument.isNone());
}

TEST_F(ShotSound, AFailedLoadLeavesTheSoundSilentForTheRun) {
  for (auto answer : {FakeSoundHost::Answer::error, FakeSoundHost::Answer::notImplemented}) {
    FakeSoundHost host(messenger);
    host.load = answer;
    SystemShotSound s = sound();
    // The hit itself starts the load, and as that fails no "play" follows; the two calls after it
    // do not try the load again.
    expectQuietEnd(s.playCentre());
    expectQuietEnd(s.prepare());
    expectQuietEnd(s.playCentre());
    EXPECT_EQ(host.methods(), Names{"load"});
  }
}

TEST_F(ShotSound, WithoutAHostTheSoundIsUnavailableEvenIfOneAppearsLater) {
  SystemShotSound s = sound();
  // This attempt meets no handler and settles the matter, so the host registered below never gets
  // a call.
  expectQuietEnd(s.prepare());
  expectQuietEnd(s.playCentre());
  FakeSoundHost host(messenger);
  expectQuietEnd(s.playCentre());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(ShotSound, AFailedPlayIsDroppedAndTheNextCentreHitTriesAgain) {
  FakeSoundHost host(messenger);
  host.play = FakeSoundHost::Answer::error;
  SystemShotSound s = sound();
  // Unlike a failed load, a failed play costs one hit: three hits give one "load" and three
  // "play".
  for (int hit = 0; hit < 3; ++hit) expectQuietEnd(s.playCentre());
  EXPECT_EQ(host.methods(), (Names{"load", "play", "play", "play"}));
}

TEST_F(ShotSound, AHostWithoutASoundDeviceIsToldApartUntilAPlaySucceeds) {
  // The host's side as both hosts serve it, over a player that plays as told.
  struct Player : SoundPlayer {
    void load(const std::vector<std::uint8_t>&) override {}
    bool play() override { return plays; }
    void stop() override {}
    bool hasDevice() const override { return device; }
    bool plays = false, device = false;
  } player;
  MethodChannel host(soundChannelName, messenger);
  host.setMethodCallHandler([&](const MethodCall& call, MethodResult& result) { handleSoundCall(player, call, result); });
  SystemShotSound s = sound();
  expectQuietEnd(s.prepare());
  EXPECT_FALSE(s.deviceMissing()) << "nothing is known before a centre hit";
  // A play that fails without a device sets the flag. A failure with a device present clears it,
  // as a success does, so the flag follows the latest hit and does not stick.
  const struct {
    bool plays, device, missing;
  } steps[] = {{false, false, true}, {false, true, false}, {false, false, true}, {true, true, false}};
  for (const auto& step : steps) {
    player.plays = step.plays;
    player.device = step.device;
    expectQuietEnd(s.playCentre());
    EXPECT_EQ(s.deviceMissing(), step.missing) << step.plays << step.device;
  }
  // The handler refers to the local player, so it is removed before that goes out of scope.
  host.setMethodCallHandler({});
}

TEST_F(ShotSound, OverlappingCallersShareOneLoadAndPlayWaitsForIt) {
  FakeSoundHost host(messenger);
  host.load = FakeSoundHost::Answer::hold;
  SystemShotSound s = sound();
  Future<void> prepared = s.prepare();
  Future<void> played = s.playCentre();
  Future<void> playedAgain = s.playCentre();
  clock.flush();
  // Three callers are waiting, yet one "load" is out and no "play" before its answer.
  EXPECT_EQ(host.methods(), Names{"load"});
  EXPECT_FALSE(prepared.isCompleted());
  EXPECT_FALSE(played.isCompleted());

  host.held->success();
  expectQuietEnd(prepared);
  expectQuietEnd(played);
  expectQuietEnd(playedAgain);
  EXPECT_EQ(host.methods(), (Names{"load", "play", "play"}));
}

TEST_F(ShotSound, AMissingOrUnreadableSoundFileMakesTheSoundUnavailable) {
  FakeSoundHost host(messenger);
  // Removed before the client's first use; the path must also be free for the folder made under
  // the same name below.
  std::filesystem::remove(folder.path() / SystemShotSound::centreSoundAsset);
  SystemShotSound missing = sound();
  expectQuietEnd(missing.prepare());
  expectQuietEnd(missing.playCentre());

  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directories(folder.path() / SystemShotSound::centreSoundAsset);
  SystemShotSound unreadable = sound();
  expectQuietEnd(unreadable.playCentre());
  expectQuietEnd(unreadable.playCentre());

  EXPECT_TRUE(host.calls.empty());
}

// Whatever goes wrong while the sound is read, the client absorbs it: the
// scoreboard's build calls prepare() and must never see it fail, and the
// read is not tried again on every centre hit.
TEST_F(ShotSound, AnyFailureToReadTheSoundMakesItUnavailableOnceWithOneLine) {
  // Not derived from std::exception, so it has no what() to report and the fixed text "unknown
  // failure" stands in the line.
  struct NotAnException {};
  // The expected lines take what() from the same kind of exception, as its wording depends on the
  // standard library.
  const struct {
    const char* what;
    std::function<void()> fail;
    std::string line;
  } cases[] = {
      {"asset error", [] { throw AssetError(SystemShotSound::centreSoundAsset, "cannot be read"); },
       "asset \"assets/sounds/centre.wav\": cannot be read"},
      {"out of memory", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
      {"file system", [] { throw std::filesystem::filesystem_error("disk gone", std::error_code()); },
       std::filesystem::filesystem_error("disk gone", std::error_code()).what()},
      {"not an exception", [] { throw NotAnException{}; }, "unknown failure"},
  };
  for (const auto& c : cases) {
    FakeSoundHost host(messenger);
    int reads = 0;
    // This constructor takes the reading function itself, so the test can make it throw and count
    // the reads.
    SystemShotSound s(
        [&]() -> Bytes {
          ++reads;
          c.fail();
          return {};
        },
        messenger);
    ::testing::internal::CaptureStderr();
    Future<void> prepared;
    ASSERT_NO_THROW(prepared = s.prepare()) << c.what;
    expectQuietEnd(prepared);
    expectQuietEnd(s.prepare());
    expectQuietEnd(s.playCentre());
    // Comparing the whole output over three calls also proves that the line is printed once.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zentik: centre sound unavailable: " + c.line + "\n")
        << c.what;
    EXPECT_EQ(reads, 1) << c.what;
    EXPECT_TRUE(host.calls.empty()) << c.what;
  }
}

TEST_F(ShotSound, AHostThatRefusesTheSoundIsReportedOnce) {
  FakeSoundHost host(messenger);
  // The host's error code and message are joined by a colon in the reported line.
  host.load = FakeSoundHost::Answer::error;
  SystemShotSound s = sound();
  ::testing::internal::CaptureStderr();
  expectQuietEnd(s.prepare());
  expectQuietEnd(s.playCentre());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zentik: centre sound unavailable: not_played: PlaySound failed\n");
}

TEST_F(ShotSound, TheProvidedSoundReadsTheDataFolderAndTalksToTheDefaultHost) {
  // Set before the provider is first read, so that the client it builds finds this folder.
  ASSERT_EQ(setenv("ZENTIK_DATA_DIR", folder.path().c_str(), 1), 0);
  FakeSoundHost host(defaultMessenger());
  {
    ProviderContainer container;
    auto s = container.read(shotSoundProvider);
    expectQuietEnd(s->playCentre());
    EXPECT_EQ(container.read(shotSoundProvider), s) << "one sound client for the run";
  }
  // Unset again so that later tests in this process are not led to this folder.
  unsetenv("ZENTIK_DATA_DIR");
  EXPECT_EQ(host.methods(), (Names{"load", "play"}));
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls[0].argument, ChannelValue(wav));
}

}  // namespace
}  // namespace zentik
