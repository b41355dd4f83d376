// What the player hears, through the frame-clocked recording sink: music
// cross-fades, an effect over music, music ducking under a voice, and the
// sounds of the mended faults. Each frame mixes first, with the volumes the
// previous frame's tasks left, as the main loop does.
#include <algorithm>
#include <cmath>

#include "SoundRig.h"

using namespace sndtest;

namespace {

// The amplitude a tone of full level `full` has at `millibels`.
double Expected(double full, i32 millibels) { return millibels <= -10000 ? 0 : full * std::pow(10.0, millibels / 2000.0); }

// Within 8 % of the expected level, or a small absolute distance for quiet ones.
void ExpectLevel(double measured, double expected, const char* what, int frame) {
  EXPECT_NEAR(measured, expected, 0.08 * expected + 120) << what << " in frame " << frame;
}

i32 MillibelsOf(CSndObject* o) { return o ? o->GetMillibels() : -10000; }

}  // namespace

TEST_F(SoundGameRig, BgmCrossFade) {
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  Frames(4);
  const double fullA = ToneLevel(Frames(8, 6), kBgmHz[0]);
  EXPECT_GT(fullA, 6500);

  // The scenario's cross-fade: the new track fades in over a second while
  // every other track fades out to its stop.
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 2, true, 1000, 256), hr::Ok);
  ASSERT_TRUE(StopOtherBgm(2, 1000));
  std::vector<double> a, b;
  std::vector<i32> mbA, mbB;
  for (int frame = 0; frame < 70; ++frame) {
    mbA.push_back(MillibelsOf(Bgm(1)));
    mbB.push_back(MillibelsOf(Bgm(2)));
    const std::vector<i16> heard = Frame();
    a.push_back(ToneLevel(heard, kBgmHz[0]));
    b.push_back(ToneLevel(heard, kBgmHz[1]));
  }
  EXPECT_EQ(Bgm(1), nullptr) << "the old track stopped at the end of its fade";
  ASSERT_NE(Bgm(2), nullptr);
  EXPECT_FALSE(HasSoundFade(&g_SndManager, Bgm(2)));
  const double fullB = ToneLevel(Frames(8, 6), kBgmHz[1]);
  EXPECT_GT(fullB, 6500);
  // Every frame sounds at the volumes the fades set in the frame before.
  for (size_t f = 0; f < a.size(); ++f) {
    ExpectLevel(a[f], Expected(fullA, mbA[f]), "old track", static_cast<int>(f));
    ExpectLevel(b[f], Expected(fullB, mbB[f]), "new track", static_cast<int>(f));
  }
  // The fade steps of the volume: the new track's volume after 31 frames of
  // 16 ms (its first frame it only joins): f = 496 x 256 / 1000 = 126.
  // The old track runs its fade from the first frame: 512 ms, f = 131.
  EXPECT_EQ(mbB[32], VolumeToMillibel((255 * 126) >> 8));
  EXPECT_EQ(mbA[32], VolumeToMillibel((255 * (256 - 131)) >> 8));
  EXPECT_GT(a[2], a[30]);
  EXPECT_GT(a[30], a[60]);
  EXPECT_LT(b[2], b[30]);
  EXPECT_LT(b[30], b[60]);
}

TEST_F(SoundGameRig, EffectOverMusic) {
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  Frames(4);
  const double music = ToneLevel(Frames(4), kBgmHz[0]);
  ASSERT_EQ(SeCommand(kSoundOpPlay, 1, false, 0, 256), hr::Ok);
  std::vector<double> m, e;
  for (int frame = 0; frame < 30; ++frame) {
    const std::vector<i16> heard = Frame();
    m.push_back(ToneLevel(heard, kBgmHz[0]));
    e.push_back(ToneLevel(heard, kSeHz));
  }
  // 200 ms of effect: 12 whole frames of 16 ms at full level over the
  // music, the end inside the 13th, silence after.
  for (int frame = 0; frame < 12; ++frame) EXPECT_GT(e[frame], 6500) << frame;
  for (size_t frame = 13; frame < e.size(); ++frame) EXPECT_LT(e[frame], 50) << frame;
  for (size_t frame = 0; frame < m.size(); ++frame) ExpectLevel(m[frame], music, "music", static_cast<int>(frame));
  EXPECT_EQ(Se(1), nullptr) << "a one-shot effect that ended is deleted";
  EXPECT_EQ(GetSoundState(1, kSndTypeSe, true), kSoundStateNone);
  EXPECT_TRUE(IsBgmPlaying(1));
}

// The music volume while voices are registered, written out plainly: the
// ramp position after `frames` frames of 16 ms, the level, the volume.
int DuckedVolume(int v, int d, int position, int time) {
  const int level = position * 1024 / time;
  const int c = v * d / 255 - v;
  return v + static_cast<int>(std::floor(static_cast<double>(c) * level / 1024));
}

TEST_F(SoundGameRig, MusicDucksUnderAVoice) {
  g_SystemInf.SetVolume(kVolumeBgm, 255);
  g_SystemInf.SetVolume(kVolumeBgmWhileVoice, 153);
  g_SystemInf.SetSoundEnabled(4, true);
  g_SystemInf.SetVolumeFadeTime(500);
  ASSERT_EQ(VoicePlaybackFadeReloadSettings(), 500u);
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  Frames(4);
  const double full = ToneLevel(Frames(4), kBgmHz[0]);
  EXPECT_EQ(VoicePlaybackFadeGetState(), kDuckingIdle);

  // The text command registers the voice, the voice starts and is marked
  // playing (voice id 1: file 0, entry 1, asked about as voice slot 1).
  ASSERT_TRUE(VoicePlaybackFadeAddVoice(1));
  ASSERT_EQ(VoiceCommand(kSoundOpPlay, 1, 0, false, 0), hr::Ok);
  ASSERT_TRUE(VoicePlaybackFadeSetVoiceState(1, kDuckVoicePlaying));
  EXPECT_EQ(VoicePlaybackFadeGetState(), kDuckingRamping);
  std::vector<int> states;
  int position = 0;
  for (int frame = 0; frame < 130; ++frame) {
    // The reference ramp: up by the frame time while the voice is listed,
    // down from the update that finds its object gone.
    const bool voiceEnded = Voice(1) == nullptr;
    const i32 mb = Bgm(1)->GetMillibels();
    const std::vector<i16> heard = Frame();
    ExpectLevel(ToneLevel(heard, kBgmHz[0]), Expected(full, mb), "music", frame);
    position = voiceEnded ? std::max(position - 16, 0) : std::min(position + 16, 500);
    EXPECT_EQ(VoicePlaybackFadeGetPosition(), position) << frame;
    EXPECT_EQ(Bgm(1)->GetMillibels(), VolumeToMillibel(DuckedVolume(255, 153, position, 500))) << frame;
    states.push_back(VoicePlaybackFadeGetState());
    if (frame == 40) {
      EXPECT_EQ(states.back(), kDuckingFull);
      EXPECT_NEAR(ToneLevel(heard, kBgmHz[0]), Expected(full, VolumeToMillibel(153)), 300) << "fully ducked";
      EXPECT_GT(ToneLevel(heard, kVoiceHz), 6500) << "over the voice";
    }
  }
  // 32 frames up to full ducking, held while the voice plays (one second),
  // 32 frames back down after it.
  EXPECT_EQ(states[30], kDuckingRamping);
  EXPECT_EQ(states[31], kDuckingFull);
  EXPECT_EQ(states.back(), kDuckingIdle);
  EXPECT_EQ(std::count(states.begin(), states.end(), kDuckingFull) > 20, true);
  EXPECT_EQ(VoicePlaybackFadeGetPosition(), 0);
  EXPECT_EQ(Bgm(1)->GetMillibels(), 0);
}

// The mended faults, as the player hears them.
TEST_F(SoundGameRig, NegativeVolumeIsSilence) {
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, -1), hr::Ok);
  Frames(3);
  EXPECT_EQ(Bgm(1)->GetVolume(), 0);
  EXPECT_LT(ToneLevel(Frames(6, 4), kBgmHz[0]), 20) << "-1 is silence, not full volume";
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 300), hr::Ok);
  EXPECT_EQ(Bgm(1)->GetVolume(), 256);
  EXPECT_GT(ToneLevel(Frames(6, 4), kBgmHz[0]), 6500);
}

TEST_F(SoundGameRig, PopWithoutFadeAppliesAtOnce) {
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 100), hr::Ok);
  ASSERT_EQ(g_SoundStack.Push(), hr::Ok);
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 2, true, 0, 256), hr::Ok);
  ASSERT_TRUE(StopOtherBgm(2, 0));
  Frames(6);
  ASSERT_EQ(Bgm(1), nullptr);
  ASSERT_EQ(g_SoundStack.Pop(kSoundPopBgm, 0), hr::Ok);
  EXPECT_EQ(Bgm(1)->GetVolume(), 256) << "restored at full volume at once";
  EXPECT_FALSE(Bgm(2)->IsPlaying()) << "live music the stored state lacks stops at once";
  Frames(3);
  EXPECT_EQ(Bgm(2), nullptr);
  const std::vector<i16> heard = Frames(6, 4);
  EXPECT_LT(ToneLevel(heard, kBgmHz[1]), 20);
  EXPECT_GT(ToneLevel(heard, kBgmHz[0]), 6500);
}

TEST_F(SoundGameRig, StopOtherBgmReachesEverySlot) {
  ASSERT_EQ(PlaySoundObject(&g_SndManager, MakeSoundSlotId(20, kSndTypeBgm), 0, 0, 0, 256, true, false), hr::Ok);
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 2, true, 0, 256), hr::Ok);
  Frames(4);
  ASSERT_TRUE(StopOtherBgm(2, 0));
  Frames(3);
  EXPECT_EQ(Bgm(20), nullptr) << "slot 20 is music too";
  const std::vector<i16> heard = Frames(6, 4);
  EXPECT_LT(ToneLevel(heard, kBgmHz[0]), 20);
  EXPECT_GT(ToneLevel(heard, kBgmHz[1]), 6500);
}
