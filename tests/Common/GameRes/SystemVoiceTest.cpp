#include "Common/GameRes/SystemVoice.h"

#include <cstdlib>

#include "Common/SoundControl/SoundRig.h"

using namespace sndtest;

TEST_F(SoundGameRig, SystemVoicePlaysARandomVoiceOfItsEvent) {
  g_SystemInf.SetVolume(kVolumeSystemSound, 100);
  std::srand(7);
  const u32 pick = static_cast<u32>(std::rand()) % 5;
  std::srand(7);
  CSystemVoice voice;
  voice.Play(3);
  EXPECT_FALSE(voice.IsPlaying()) << "opened, not started";
  voice.Start();
  EXPECT_TRUE(voice.IsPlaying());
  const std::vector<i16> heard = Frames(6, 4);
  // The system-sound volume doubled: 200.
  EXPECT_NEAR(ToneLevel(heard, kTitleVoiceHz[pick]), kToneAmplitude * std::pow(10.0, VolumeToMillibel(200) / 2000.0),
              600);
  for (u32 i = 0; i < 5; ++i) {
    if (i == pick) continue;
    EXPECT_LT(ToneLevel(heard, kTitleVoiceHz[i]), 150) << i;
  }
  voice.Stop();
  EXPECT_FALSE(voice.IsPlaying());

  lwtest::TraceCapture trace;
  voice.Play(5);
  EXPECT_TRUE(trace.Has(u"error")) << "no event 5";
  // Event 2 has no voices; a missing file leaves the player closed.
  voice.Play(2);
  voice.Play(0);
  EXPECT_TRUE(trace.Has(u"hr=0x"));
  voice.Start();
  EXPECT_FALSE(voice.IsPlaying());
  // System sounds switched off: nothing plays.
  g_SystemInf.SetSystemSoundEnabled(false);
  voice.Play(3);
  voice.Start();
  EXPECT_FALSE(voice.IsPlaying());
}
