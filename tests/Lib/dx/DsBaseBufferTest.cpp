/*
 * Plays a numbered ramp through streamed, static and multi-voice buffers on a test sound device
 * and compares the rendered mix frame by frame. The ramp voice feeds the base class through Fill,
 * Seek and Tell, so a skipped, repeated or late refill appears as a wrong number. The second
 * argument of Create picks the kind: 0 streams, 1 makes a single static voice and 3 a set of
 * three. Tests that need a device declare it ahead of their voices, so the voices are destroyed
 * while it still exists.
 */
#include "Lib/dx/DsBaseBuffer.h"

#include <gtest/gtest.h>

#include "Lib/dx/DS2.h"
#include "Lib/dx/DsBaseBufferList.h"
#include "Lib/dx/TestSoundDevice.h"

namespace {

// Mono 44100 Hz; frame f of the source holds Value(f), never 0, so silence
// in the mix shows exactly where the voice stopped.
class RampVoice : public CDsBaseBuffer {
 public:
  // Freed here because, once the base destructor runs, a virtual call no longer reaches the Fill,
  // Seek and Tell overrides.
  ~RampVoice() override { Free(); }
  // Ranges from 1 to 30000, which fits i16: frame 29999 gives 30000 and frame 30000 wraps to 1.
  static i16 Value(u32 f) { return static_cast<i16>(f % 30000 + 1); }
  u32 fills = 0;

 protected:
  // Carries on from next_ without regard to the length given to Create, so a stream that overruns
  // its end plays more nonzero values, not silence. The source is 16-bit mono, so bytes / 2 is
  // also the number of frames.
  HRESULT Fill(u8* destination, u32, u32 bytes, bool) override {
    ++fills;
    auto* s = reinterpret_cast<i16*>(destination);
    for (u32 i = 0; i < bytes / 2; ++i) s[i] = Value(next_++);
    return hr::Ok;
  }
  HRESULT Seek(u32 frame) override {
    next_ = frame;
    return hr::Ok;
  }
  HRESULT Tell(u32* frame) override {
    *frame = next_;
    return hr::Ok;
  }

 private:
  u32 next_ = 0;
};

const plat::audio::PcmFormat kMono = plat::audio::MakePcmFormat(44100, 1, 16);
constexpr u32 kRingFrames = 88200;

// Looks at the first sample of each stereo pair, hence the step of 2, so the result is in frames.
u32 CountSounding(const std::vector<i16>& mix) {
  u32 n = 0;
  for (size_t i = 0; i < mix.size(); i += 2) n += mix[i] != 0;
  return n;
}

TEST(DsBaseBufferTest, StreamEndsExactlyAtItsLength) {
  // Shorter than the ring, one ring exactly (end offset moved back one
  // frame), several rings, and lengths on a quarter boundary.
  const u32 lengths[] = {1000, kRingFrames, kRingFrames * 3, kRingFrames + 22050, 22050, 150001};
  for (u32 length : lengths) {
    lwtest::TestSoundDevice dev;
    RampVoice v;
    ASSERT_EQ(v.Create(&kMono, 0, length, nullptr, nullptr), hr::Ok);
    ASSERT_EQ(v.Play(false), hr::Ok);
    // The extra 30000 frames leave room for a voice that overruns its end to be counted.
    const auto mix = dev.Render(length + 30000);
    EXPECT_FALSE(v.IsPlaying()) << length;
    // An end on a quarter's notification moves back a frame: one frame less.
    const u32 expect = length % (kRingFrames / 4) == 0 ? length - 1 : length;
    EXPECT_EQ(CountSounding(mix), expect) << length;
    for (u32 f = 0; f < expect; ++f) ASSERT_EQ(mix[2 * f], RampVoice::Value(f)) << length << " at " << f;
  }
}

TEST(DsBaseBufferTest, StreamLoopsAndRefillsOnTime) {
  lwtest::TestSoundDevice dev;
  RampVoice v;
  ASSERT_EQ(v.Create(&kMono, 0, 5000, nullptr, nullptr), hr::Ok);
  ASSERT_EQ(v.Play(true), hr::Ok);
  const auto mix = dev.Render(44100 * 5);
  EXPECT_TRUE(v.IsPlaying());
  // Looping does not bring the values back to frame 0 at 5000: the ramp's Fill never wraps, so the
  // mix must follow next_ without a gap.
  for (u32 f = 0; f < 44100 * 5; ++f) ASSERT_EQ(mix[2 * f], RampVoice::Value(f)) << f;
  // Four quarters fill the ring; the 220500 rendered frames then cross nine quarter boundaries
  // (22050 to 198450) before the last frame.
  EXPECT_GE(v.fills, 4u + 9u);
}

TEST(DsBaseBufferTest, StreamEndedPlaysAgainFromStartStoppedContinues) {
  lwtest::TestSoundDevice dev;
  RampVoice v;
  ASSERT_EQ(v.Create(&kMono, 0, 3000, nullptr, nullptr), hr::Ok);
  v.Play(false);
  dev.Render(4000);
  EXPECT_FALSE(v.IsPlaying());
  v.Play(false);
  auto mix = dev.Render(10);
  EXPECT_EQ(mix[0], RampVoice::Value(0));
  dev.Render(990);
  // 10 + 990 frames have played, so the Play after this Stop must resume at frame 1000.
  v.Stop(true);
  v.Play(false);
  mix = dev.Render(10);
  EXPECT_EQ(mix[0], RampVoice::Value(1000));
}

TEST(DsBaseBufferTest, StreamStartedPastItsLengthEndsAtOnce) {
  lwtest::TestSoundDevice dev;
  RampVoice v;
  ASSERT_EQ(v.Create(&kMono, 0, 100, nullptr, nullptr), hr::Ok);
  v.Play(true);
  dev.Render(30000);  // quarter 1 now plays: its source frame is past the length
  v.Stop(true);
  u32 pos = 0;
  v.GetPlayPosition(&pos);
  EXPECT_GE(pos, 100u);
  EXPECT_EQ(v.Play(false), hr::Ok);
  EXPECT_FALSE(v.IsPlaying());
  EXPECT_EQ(CountSounding(dev.Render(1000)), 0u);
  // The next Play starts over from frame 0.
  v.Play(false);
  EXPECT_EQ(CountSounding(dev.Render(1000)), 100u);
}

TEST(DsBaseBufferTest, VoiceSetPlaysRoundRobinAndRestartsAfterItsEnd) {
  lwtest::TestSoundDevice dev;
  RampVoice v;
  ASSERT_EQ(v.Create(&kMono, 3, 100, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(v.VoiceCount(), 3u);
  EXPECT_TRUE(v.IsAlwaysAudible());
  std::vector<i16> mix;
  for (int i = 0; i < 4; ++i) {
    // Read before Play, the index names the voice that this Play will take.
    EXPECT_EQ(v.RoundRobinIndex(), static_cast<u32>(i % 3));
    v.Play(false);
    auto part = dev.Render(40);
    mix.insert(mix.end(), part.begin(), part.end());
  }
  // Voices start at 0, 40, 80 and 120 (voice 0 again, ended by then).
  for (u32 t = 0; t < 160; ++t) {
    i32 expect = 0;
    for (u32 start : {0u, 40u, 80u, 120u}) {
      // At t = 80 three voices overlap: 81 + 41 + 1 = 123.
      if (t >= start && t - start < 100) expect += RampVoice::Value(t - start);
    }
    ASSERT_EQ(mix[2 * t], expect) << t;
  }
  u32 pos = 0;
  EXPECT_EQ(v.GetPlayPosition(&pos), kDsNotForVoiceSet);
  EXPECT_EQ(v.SetPlayPosition(0), kDsNotForVoiceSet);
  dev.Render(200);
  EXPECT_FALSE(v.IsPlaying());
  EXPECT_FALSE(v.IsPlayingByStatus());
}

TEST(DsBaseBufferTest, StaticVoicePositionsVolumeAndSmallSounds) {
  lwtest::TestSoundDevice dev;
  RampVoice v;
  EXPECT_EQ(v.SetVolume(-1000), hr::False);  // lost: Create begins with Free
  ASSERT_EQ(v.Create(&kMono, 1, 500, nullptr, nullptr), hr::Ok);
  i32 vol = 1;
  v.GetVolume(&vol);
  EXPECT_EQ(vol, 0);
  EXPECT_EQ(v.SetPlayPosition(10000), hr::Ok);  // past the end: the last frame
  u32 pos = 0;
  v.GetPlayPosition(&pos);
  EXPECT_EQ(pos, 499u);
  v.Play(false);
  auto mix = dev.Render(3);
  EXPECT_EQ(mix[0], RampVoice::Value(499));
  EXPECT_EQ(mix[2], 0);
  RampVoice tiny;
  ASSERT_EQ(tiny.Create(&kMono, 1, 1, nullptr, nullptr), hr::Ok);  // 2 bytes -> a 4-byte buffer
  u32 len = 0;
  tiny.GetLength(&len);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(tiny.Create(nullptr, 1, 1, nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(tiny.Create(&kMono, 1, 0, nullptr, nullptr), hr::InvalidArg);
}

TEST(DsBaseBufferTest, ListSwitchHoldsOrdinaryVoicesOnly) {
  lwtest::TestSoundDevice dev;
  RampVoice stream, keep;
  ASSERT_EQ(stream.Create(&kMono, 0, 44100, nullptr, nullptr), hr::Ok);
  // Set before Create and still in force after it, unlike a volume set that early.
  keep.SetAlwaysAudible(true);
  ASSERT_EQ(keep.Create(&kMono, 0, 44100, nullptr, nullptr), hr::Ok);
  EXPECT_TRUE(g_DsBaseBufferList.Contains(&stream));
  EXPECT_EQ(g_DsBaseBufferList.Add(nullptr), hr::InvalidArg);
  EXPECT_EQ(g_DsBaseBufferList.Add(&stream), hr::Ok);
  g_DsBaseBufferList.SetEnabled(false);
  stream.Play(true);
  keep.Play(true);
  // IsPlaying keeps the request made by Play, while IsPlayingByStatus shows whether the voice
  // really runs; the disabled list separates the two.
  EXPECT_TRUE(stream.IsPlaying());
  EXPECT_FALSE(stream.IsPlayingByStatus());
  EXPECT_TRUE(keep.IsPlayingByStatus());
  // The list is global, so enabling it also restores it for later tests. The held stream is then
  // started by ApplyPlayState.
  g_DsBaseBufferList.SetEnabled(true);
  stream.ApplyPlayState();
  EXPECT_TRUE(stream.IsPlayingByStatus());
  stream.Free();
  EXPECT_FALSE(g_DsBaseBufferList.Contains(&stream));
  EXPECT_EQ(g_DsBaseBufferList.Remove(&stream), hr::False);
}

// With no test device in scope, Create fails with the same code as Play on a voice that was never
// created.
TEST(DsBaseBufferTest, PlayWithoutDeviceOrBuffer) {
  RampVoice v;
  EXPECT_EQ(v.Play(false), kDsNoBuffer);
  EXPECT_EQ(v.Create(&kMono, 0, 100, nullptr, nullptr), kDsNoBuffer);
  EXPECT_FALSE(v.IsPlaying());
}

}  // namespace
