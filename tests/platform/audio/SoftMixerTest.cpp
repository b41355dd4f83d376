/*
 * Drives the software mixer by rendering exact numbers of frames through a sink, so that samples,
 * cursors and notifications can be checked to the frame. Rig opens a device on the sink and starts
 * recording, and its Make creates a buffer filled with samples. A typical test then sets
 * notifications, plays, renders and compares the recording, which is interleaved stereo whatever
 * the source format.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/audio/FrameClockSink.h"
#include "platform/audio/SoundDevice.h"

namespace plat::audio {
namespace {

FrameClockSink::Knobs Acknowledging(bool on) {
  FrameClockSink::Knobs k;
  k.acknowledge = on;
  return k;
}

// Nobody handles the events here, so the mixer does not wait for them
// unless a test asks for it.
struct Rig {
  std::shared_ptr<FrameClockSink> sink;
  SoundDevice device;
  explicit Rig(bool acknowledge = false) : sink(std::make_shared<FrameClockSink>(Acknowledging(acknowledge))) {
    EXPECT_EQ(device.Open(sink), hr::Ok);
    sink->SetRecording(true);
  }
  // The size is two bytes for each element whatever the format, so with 8 bits one element holds
  // two samples.
  std::unique_ptr<VoiceBuffer> Make(u32 rate, u16 channels, u16 bits, const std::vector<i16>& samples) {
    const PcmFormat f = MakePcmFormat(rate, channels, bits);
    std::unique_ptr<VoiceBuffer> b;
    EXPECT_EQ(device.CreateBuffer({0x81E8, static_cast<u32>(samples.size() * 2), &f}, &b), hr::Ok);
    void* p = nullptr;
    u32 n = 0;
    EXPECT_EQ(b->Lock(0, b->Size(), &p, &n, nullptr, nullptr), hr::Ok);
    std::memcpy(p, samples.data(), n);
    return b;
  }
};

// The ramp starts at step, not at zero, so its first sample differs from silence: Ramp(3, 10)
// gives 10, 20, 30. The product n * step must fit in an i16.
std::vector<i16> Ramp(u32 n, i16 step) {
  std::vector<i16> v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<i16>((i + 1) * step);
  return v;
}

// A gain of 32768 is full level, and a level in millibels becomes 32768 * 10^(mB / 2000). A
// positive pan lowers the left side only: volume -600 with pan 600 gives -1200 on the left, hence
// 10^-0.6, and -600 on the right, hence 10^-0.3.
TEST(SoftMixerTest, GainsFollowMillibelsAndPan) {
  struct Case {
    i32 volume, pan, left, right;
  } cases[] = {
      {0, 0, 32768, 32768},
      {-10000, 0, 0, 0},
      {-1210, 0, static_cast<i32>(std::lround(32768 * std::pow(10.0, -0.605))), 0},
      {0, 10000, 0, 32768},
      {0, -10000, 32768, 0},
      {-600, 600, static_cast<i32>(std::lround(32768 * std::pow(10.0, -0.6))), static_cast<i32>(std::lround(32768 * std::pow(10.0, -0.3)))},
  };
  for (const Case& c : cases) {
    i32 l = -1, r = -1;
    SoftMixer::ComputeGains(c.volume, c.pan, &l, &r);
    EXPECT_EQ(l, c.left) << c.volume << " " << c.pan;
    // This row leaves its right value at 0 in the table; with no pan both sides must be equal, so
    // right is compared with left.
    if (c.volume == -1210) {
      EXPECT_EQ(r, l);
    } else {
      EXPECT_EQ(r, c.right) << c.volume << " " << c.pan;
    }
  }
}

TEST(SoftMixerTest, SameRateStereoPassesThroughAndNaturalEndRewinds) {
  Rig rig;
  auto src = Ramp(200, 3);  // 100 stereo frames
  auto b = rig.Make(44100, 2, 16, src);
  auto events = std::make_shared<EventSet>(2);
  // A stereo 16-bit frame takes 4 bytes, so offset 49 * 4 + 3 = 199 is the last byte of frame 49.
  // It is passed by the 50th rendered frame, not the 49th.
  const NotifyPosition notes[] = {{kOffsetStop, events, 1}, {49 * 4 + 3, events, 0}};
  ASSERT_EQ(b->SetNotificationPositions(2, notes), hr::Ok);
  ASSERT_EQ(b->Play(0), hr::Ok);
  // Positions cannot be changed while the buffer plays.
  EXPECT_EQ(b->SetNotificationPositions(1, notes), audiohr::InvalidCall);
  rig.sink->RenderFrames(49);
  EXPECT_FALSE(events->IsSet(0));
  rig.sink->RenderFrames(1);
  EXPECT_TRUE(events->IsSet(0));
  EXPECT_FALSE(events->IsSet(1));
  // This makes 110 frames in all: 100 from the buffer and 10 of silence, so 220 recorded samples
  // with the last 20 zero.
  rig.sink->RenderFrames(60);
  EXPECT_TRUE(events->IsSet(1));
  u32 status = 9, pos = 9;
  b->GetStatus(&status);
  b->GetCurrentPosition(&pos, nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(pos, 0u);
  auto rec = rig.sink->TakeRecording();
  ASSERT_EQ(rec.size(), 220u);
  for (u32 i = 0; i < 200; ++i) ASSERT_EQ(rec[i], src[i]) << i;
  for (u32 i = 200; i < 220; ++i) ASSERT_EQ(rec[i], 0) << i;
}

TEST(SoftMixerTest, HalfRateSourceInterpolatesAndNotifiesInOutputFrames) {
  Rig rig;
  auto src = Ramp(1000, 10);  // mono 22050 Hz
  auto b = rig.Make(22050, 1, 16, src);
  auto events = std::make_shared<EventSet>(1);
  // Source frame 99 covers output frames 198 and 199 at half rate, so the event is due only once
  // 200 frames are rendered.
  const NotifyPosition note{99 * 2, events, 0};
  ASSERT_EQ(b->SetNotificationPositions(1, &note), hr::Ok);
  ASSERT_EQ(b->Play(0), hr::Ok);
  rig.sink->RenderFrames(199);
  EXPECT_FALSE(events->IsSet(0));
  rig.sink->RenderFrames(1);
  EXPECT_TRUE(events->IsSet(0));
  auto rec = rig.sink->TakeRecording();
  // A ramp interpolates exactly: output frame m sits at source frame m / 2.
  for (u32 m = 0; m < 200; ++m) {
    // Output frame 1 lies halfway between source values 10 and 20 and gives 15. The mono source
    // goes to both sides unchanged.
    const i32 expect = 10 + 5 * static_cast<i32>(m);
    ASSERT_EQ(rec[2 * m], expect) << m;
    ASSERT_EQ(rec[2 * m + 1], expect) << m;
  }
}

TEST(SoftMixerTest, DuplicatesShareBytesKeepOwnCursorsAndSaturate) {
  Rig rig;
  std::vector<i16> loud(64, 30000);
  auto a = rig.Make(44100, 1, 16, loud);
  std::unique_ptr<VoiceBuffer> b;
  ASSERT_EQ(rig.device.Duplicate(a.get(), &b), hr::Ok);
  a->Play(0);
  rig.sink->RenderFrames(32);
  // The duplicate starts 32 frames later, so a covers output frames 0 to 63 and b covers 32 to 95.
  // Where both play, the sum of 60000 is beyond an i16.
  b->Play(0);
  rig.sink->RenderFrames(64);
  auto rec = rig.sink->TakeRecording();
  EXPECT_EQ(rec[0], 30000);
  EXPECT_EQ(rec[2 * 40], 32767);   // both play: clamped
  EXPECT_EQ(rec[2 * 70], 30000);   // a ended, b goes on
  u32 pa = 1, pb = 1;
  a->GetCurrentPosition(&pa, nullptr);
  b->GetCurrentPosition(&pb, nullptr);
  // Both buffers have ended by frame 96, and each cursor has gone back to the start.
  EXPECT_EQ(pa, 0u);
  EXPECT_EQ(pb, 0u);
}

TEST(SoftMixerTest, StopKeepsCursorAndFiresStopNotification) {
  Rig rig;
  // Both bytes of each element are 0x7F, so this makes 100 equal 8-bit samples.
  auto b = rig.Make(44100, 1, 8, std::vector<i16>(50, 0x7F7F));
  auto events = std::make_shared<EventSet>(1);
  const NotifyPosition stop{kOffsetStop, events, 0};
  ASSERT_EQ(b->SetNotificationPositions(1, &stop), hr::Ok);
  b->Play(kPlayLooping);
  rig.sink->RenderFrames(130);
  u32 pos = 0;
  b->GetCurrentPosition(&pos, nullptr);
  EXPECT_EQ(pos, 30u);  // 100 one-byte frames, looped once
  // Looping past the end is not a stop, so the event waits for Stop, which sets it without further
  // rendering.
  EXPECT_FALSE(events->IsSet(0));
  b->Stop();
  EXPECT_TRUE(events->IsSet(0));
  b->GetCurrentPosition(&pos, nullptr);
  EXPECT_EQ(pos, 30u);
  auto rec = rig.sink->TakeRecording();
  // 8-bit samples are unsigned with silence at 128, so 0x7F becomes -1 * 256 = -256.
  EXPECT_EQ(rec[0], (0x7F - 128) * 256);
}

TEST(SoftMixerTest, RefusesFormatsItCannotMix) {
  Rig rig;
  std::unique_ptr<VoiceBuffer> b;
  PcmFormat six = MakePcmFormat(44100, 6, 16);
  PcmFormat floaty = MakePcmFormat(44100, 2, 32);
  EXPECT_EQ(rig.device.CreateBuffer({0, 1024, &six}, &b), audiohr::BadFormat);
  EXPECT_EQ(rig.device.CreateBuffer({0, 1024, &floaty}, &b), audiohr::BadFormat);
  EXPECT_EQ(rig.device.CreateBuffer({0, 1024, nullptr}, &b), hr::InvalidArg);
  // A primary buffer is created without size or format. SetFormat then accepts 44100 Hz 16-bit
  // stereo but refuses the same layout at 22050 Hz.
  ASSERT_EQ(rig.device.CreateBuffer({bufflag::kPrimary, 0, nullptr}, &b), hr::Ok);
  const PcmFormat out = MakePcmFormat(44100, 2, 16);
  const PcmFormat other = MakePcmFormat(22050, 2, 16);
  EXPECT_EQ(b->SetFormat(&out), hr::Ok);
  EXPECT_EQ(b->SetFormat(&other), audiohr::BadFormat);
}

TEST(SoftMixerTest, FrameClockDoesNotDriftAtSixteenMilliseconds) {
  Rig rig;
  // One step of 16 ms is 705.6 frames. The fraction must carry over: dropping it each time would
  // give 705000 frames after 1000 steps instead of 705600.
  for (int i = 0; i < 1000; ++i) rig.sink->Advance(16);
  EXPECT_EQ(rig.sink->FramesMixed(), 16000u * 44100 / 1000);
}

// A whole-game run lets its sink run free and acknowledges only while it
// records: the switch reaches the running mixer and stays for a new start.
TEST(SoftMixerTest, AcknowledgeModeSwitchesWhileTheSinkRuns) {
  Rig rig;
  ASSERT_FALSE(rig.device.Mixer()->AcknowledgeMode());
  rig.sink->SetAcknowledge(true);
  EXPECT_TRUE(rig.device.Mixer()->AcknowledgeMode());
  rig.sink->SetAcknowledge(false);
  EXPECT_FALSE(rig.device.Mixer()->AcknowledgeMode());
  rig.sink->SetAcknowledge(true);
  // A mixer that was not there when the switch was made must take the setting from the sink at
  // Start.
  auto mixer = std::make_shared<SoftMixer>();
  rig.sink->Stop();
  ASSERT_EQ(rig.sink->Start(mixer), hr::Ok);
  EXPECT_TRUE(mixer->AcknowledgeMode());
}

TEST(SoftMixerTest, AcknowledgeWaitGivesUpOnAClosedSet) {
  // Acknowledging is turned on here, since without it the mixer would not wait at all.
  Rig rig(true);
  auto b = rig.Make(44100, 1, 16, std::vector<i16>(10, 1));
  auto events = std::make_shared<EventSet>(1);
  const NotifyPosition stop{kOffsetStop, events, 0};
  b->SetNotificationPositions(1, &stop);
  events->Close();  // nobody listens: the mixer must not wait
  b->Play(0);
  // The buffer's 10 frames end within these 20, which fires the stop notification. The call has to
  // return, and the closed set still records the event.
  rig.sink->RenderFrames(20);
  EXPECT_TRUE(events->IsSet(0));
}

}  // namespace
}  // namespace plat::audio
