/*
 * Checks how music is lowered while voices are registered. Adding a voice puts its key in a list,
 * and each update moves a position towards the fade time while the list holds a voice and back
 * towards 0 when it does not. Apply turns that position and the while-voice volume into the music
 * level. The list and position are shared state, so the order of the steps within a test matters.
 */
#include "Common/SoundControl/VoicePlaybackFade.h"

#include "SoundRig.h"

using namespace sndtest;

namespace {

class DuckingTest : public SoundGameRig {
 protected:
  void SetUp() override {
    SoundGameRig::SetUp();
    g_SystemInf.SetSoundEnabled(4, true);
    // 153 of 255 turns a music volume of 127 into 76, the full-duck level used in the worked value
    // below.
    g_SystemInf.SetVolume(kVolumeBgmWhileVoice, 153);
    g_SystemInf.SetVolumeFadeTime(1000);
    VoicePlaybackFadeReloadSettings();
  }
};

TEST_F(DuckingTest, LevelsOfTheRamp) {
  EXPECT_EQ(VoicePlaybackFadeApply(127), 127) << "no voice yet";
  // A voice registered but never marked playing holds the music down.
  ASSERT_TRUE(VoicePlaybackFadeAddVoice(5));
  ASSERT_TRUE(VoicePlaybackFadeUpdate(500));
  EXPECT_EQ(VoicePlaybackFadeGetPosition(), 500);
  // 500 of 1000 ms is level 512 of 1024. The shift rounds -25.5 down to -26, and 127 - 26 = 101.
  EXPECT_EQ(VoicePlaybackFadeApply(127), 101) << "c = 76 - 127 = -51, -51 x 512 >> 10 = -26";
  EXPECT_EQ(VoicePlaybackFadeLevel(), 512);
  // The while-voice volume scales the music volume: at 255 nothing changes.
  g_SystemInf.SetVolume(kVolumeBgmWhileVoice, 255);
  EXPECT_EQ(VoicePlaybackFadeApply(127), 127) << "the same volume with and without voice";
  g_SystemInf.SetVolume(kVolumeBgmWhileVoice, 153);
  g_SystemInf.SetSoundEnabled(4, false);
  EXPECT_EQ(VoicePlaybackFadeApply(127), 127) << "ducking switched off";
  g_SystemInf.SetSoundEnabled(4, true);

  // A longer ramp time keeps the level.
  g_SystemInf.SetVolumeFadeTime(2000);
  ASSERT_TRUE(VoicePlaybackFadeUpdate(0));
  // The position is rescaled with the fade time: 500 of 1000 becomes 1000 of 2000.
  EXPECT_EQ(VoicePlaybackFadeGetPosition(), 1000);
  EXPECT_EQ(VoicePlaybackFadeApply(127), 101);

  // An elapsed time above 100000 ms (also a negative one) counts as 100000.
  ASSERT_TRUE(VoicePlaybackFadeUpdate(0xFFFFFFFFu));
  EXPECT_EQ(VoicePlaybackFadeGetPosition(), 2000);
  EXPECT_EQ(VoicePlaybackFadeGetVoiceState(5), kDuckVoiceRegistered);
  Frames(5);
  EXPECT_EQ(VoicePlaybackFadeCount(), 1u) << "a registered voice stays until removed";
  EXPECT_FALSE(VoicePlaybackFadeRemoveVoice(5)) << "removing by key answers false";
  EXPECT_EQ(VoicePlaybackFadeCount(), 0u);
  // With the list empty the position falls, 2000 - 1500 = 500, and the next 600 stops at 0.
  ASSERT_TRUE(VoicePlaybackFadeUpdate(1500));
  EXPECT_EQ(VoicePlaybackFadeGetPosition(), 500);
  ASSERT_TRUE(VoicePlaybackFadeUpdate(600));
  EXPECT_EQ(VoicePlaybackFadeGetPosition(), 0);
}

TEST_F(DuckingTest, Registration) {
  lwtest::TraceCapture trace;
  // The higher key goes in first, so finding 100001 at index 0 proves the sorting.
  ASSERT_TRUE(VoicePlaybackFadeAddVoice(300002));
  ASSERT_TRUE(VoicePlaybackFadeAddVoice(100001));
  EXPECT_FALSE(VoicePlaybackFadeAddVoice(100001));
  EXPECT_TRUE(trace.Has(u"warning"));
  ASSERT_EQ(VoicePlaybackFadeVoices().size(), 2u);
  EXPECT_EQ(VoicePlaybackFadeVoices()[0].key, 100001u) << "by key";
  EXPECT_TRUE(VoicePlaybackFadeSetVoiceState(100001, kDuckVoicePlaying));
  EXPECT_FALSE(VoicePlaybackFadeSetVoiceState(7, kDuckVoicePlaying));
  EXPECT_EQ(VoicePlaybackFadeGetVoiceState(7), 0);
  EXPECT_TRUE(VoicePlaybackFadeRemoveVoice(0)) << "a voiceless text empties the list";
  EXPECT_EQ(VoicePlaybackFadeCount(), 0u);

  // Voices switched off: voiced texts never lower the music.
  g_SystemInf.SetVoiceEnabled(false);
  // The call still answers true although no voice is listed.
  EXPECT_TRUE(VoicePlaybackFadeAddVoice(1));
  EXPECT_EQ(VoicePlaybackFadeCount(), 0u);

  // No music playing: the ducking has nothing to act on.
  EXPECT_EQ(VoicePlaybackFadeGetState(), kDuckingOff);
}

TEST_F(DuckingTest, NothingMovesWithoutSound) {
  ASSERT_TRUE(VoicePlaybackFadeAddVoice(5));
  SoundShutdown();
  EXPECT_TRUE(VoicePlaybackFadeUpdate(16));
  EXPECT_EQ(VoicePlaybackFadeCount(), 0u) << "the list is emptied every frame";
  EXPECT_EQ(VoicePlaybackFadeGetPosition(), 0);
  EXPECT_EQ(VoicePlaybackFadeGetState(), kDuckingOff);
}

}  // namespace
