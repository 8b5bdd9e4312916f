// The Linux host's centre sound on SDL's own drivers: how often it asks the
// system for audio when there is none to be had.

#include "host/linux/sdl_sound.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "tests/support/asset_folder.h"
#include "tests/support/qt_app.h"

namespace zentik {
namespace {

// SDL's real audio, with every start and open counted and the device list
// made to look longer by `pluggedIn`.
struct CountedAudio {
  int inits = 0, opens = 0, pluggedIn = 0;
  SdlAudio audio() {
    const SdlAudio real;
    return {.init =
                [this, real] {
                  ++inits;
                  return real.init();
                },
            .outputDevices = [this, real] { return real.outputDevices() + pluggedIn; },
            .open =
                [this, real](const SDL_AudioSpec& spec) {
                  ++opens;
                  return real.open(spec);
                }};
  }
};

class SdlSoundTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
  void TearDown() override {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
  }
  // SDL's disk driver, writing the sound to `file`.
  void diskDriver(const std::string& file) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }

  QTemporaryDir folder;
  CountedAudio counted;
};

TEST_F(SdlSoundTest, ADeviceThatWillNotOpenIsAskedAgainOnlyOnceTheDeviceListChanges) {
  diskDriver(folder.filePath("no such folder/sound.raw").toStdString());
  SdlSound sound(counted.audio());
  sound.load(testing::smallWav());
  EXPECT_FALSE(sound.play());
  EXPECT_FALSE(sound.hasDevice());
  EXPECT_FALSE(sound.play());
  EXPECT_FALSE(sound.play());
  EXPECT_EQ(counted.opens, 1) << "a second centre hit does not open the audio again";
  EXPECT_EQ(counted.inits, 1);
  EXPECT_FALSE(sound.hasDevice());

  counted.pluggedIn = 1;  // a device appears in the list
  EXPECT_FALSE(sound.play());
  EXPECT_EQ(counted.opens, 2);
  EXPECT_FALSE(sound.play());
  EXPECT_EQ(counted.opens, 2);
}

TEST_F(SdlSoundTest, AudioThatCannotStartIsStartedOncePerRun) {
  ::setenv("SDL_AUDIODRIVER", "no such driver", 1);
  SdlSound sound(counted.audio());
  sound.load(testing::smallWav());
  for (int hit = 0; hit < 3; ++hit) EXPECT_FALSE(sound.play());
  EXPECT_FALSE(sound.hasDevice());
  EXPECT_EQ(counted.inits, 1);
  EXPECT_EQ(counted.opens, 0);
}

TEST_F(SdlSoundTest, ADeviceThatOpensPlaysAndNothingPlayableIsNoMissingDevice) {
  diskDriver(folder.filePath("sound.raw").toStdString());
  SdlSound sound(counted.audio());
  EXPECT_FALSE(sound.play()) << "nothing loaded";
  EXPECT_TRUE(sound.hasDevice());
  EXPECT_EQ(counted.inits, 0) << "audio starts only for a sound to play";

  sound.load(testing::smallWav());
  EXPECT_TRUE(sound.play());
  EXPECT_TRUE(sound.hasDevice());
  EXPECT_TRUE(sound.isPlaying());
  sound.stop();
  EXPECT_TRUE(sound.play());
  EXPECT_EQ(counted.opens, 2);
  sound.stop();
}

}  // namespace
}  // namespace zentik
