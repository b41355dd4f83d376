/*
 * Plays wave files through the player into a sink that moves only when a test renders frames, so
 * the end of a file comes at an exact frame. The notices the device layer sends are collected in a
 * global list, and the tests pass them on to the player by hand through OnNotifyFile. Until that
 * call the player still counts as playing, even when the sound has run out.
 */
#include "Lib/app/MciPlayer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/audio/FrameClockSink.h"
#include "platform/audio/MciDevices.h"

namespace {

struct Notice {
  void* window;
  u32 flags;
  u32 device;
};
// Guards g_notices, so Record may be called from a thread other than the test's.
std::mutex g_lock;
std::vector<Notice> g_notices;

void Record(void* window, u32 flags, u32 device) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_notices.push_back({window, flags, device});
}

// Empties the list as it reads it, so each count covers only the notices since the last call.
std::vector<Notice> TakeNotices() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<Notice> out;
  out.swap(g_notices);
  return out;
}

// A mono 44100 Hz 16-bit WAVE file of `frames` frames, sample f = f + 1.
std::vector<u8> Wave(u32 frames, bool withFact = false) {
  // Starting at 1 keeps the first frame apart from silence, and a sample's value tells which frame
  // it came from.
  std::vector<i16> s(frames);
  for (u32 f = 0; f < frames; ++f) s[f] = static_cast<i16>(f + 1);
  return lwfix::BuildWave(44100, 1, 16, lwfix::PcmBytes(s), withFact);
}

struct Rig {
  std::shared_ptr<plat::audio::FrameClockSink> sink = std::make_shared<plat::audio::FrameClockSink>();
  lwfix::TempDir dir;
  Rig() {
    plat::audio::SetConfiguredSink(sink);
    plat::mci::SetNotifyHandler(&Record);
    sink->SetRecording(true);
    // Drops what an earlier test may have left in the global list.
    TakeNotices();
  }
  ~Rig() {
    plat::mci::SetNotifyHandler(nullptr);
    plat::audio::SetConfiguredSink(nullptr);
  }
  std::vector<i16> Render(u32 frames) {
    // Throws away what was recorded before, so the answer holds just these frames, two samples to
    // a frame.
    sink->TakeRecording();
    sink->RenderFrames(frames);
    return sink->TakeRecording();
  }
};

// Only its address matters: it stands for the window and comes back in the notice.
int g_window;

TEST(MciPlayerTest, WaveFilePlaysThroughTheMixerAndNotifiesItsWindow) {
  Rig rig;
  ASSERT_TRUE(rig.dir.WriteFile(u"a.wav", Wave(1000, true)));
  CMciPlayer p;
  ASSERT_TRUE(p.SetAlias(u"bgm"));
  ASSERT_TRUE(p.OpenFile((rig.dir / u"a.wav").c_str(), kMciTypeWaveAudio));
  const u32 id = p.DeviceId();
  ASSERT_NE(id, 0u);
  // The alias is found whatever its case.
  EXPECT_EQ(plat::mci::GetDeviceId(u"BGM"), id);
  ASSERT_TRUE(p.Play(&g_window));
  EXPECT_FALSE(p.PlayTrack(1, &g_window));  // refused while playing
  auto mix = rig.Render(1200);
  for (u32 f = 0; f < 1000; ++f) ASSERT_EQ(mix[2 * f], static_cast<i16>(f + 1)) << f;
  EXPECT_EQ(mix[2 * 1000], 0);
  auto notices = TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].window, &g_window);
  EXPECT_EQ(notices[0].flags, plat::mci::kNotifySuccessful);
  EXPECT_EQ(notices[0].device, id);

  p.OnNotifyFile(id + 1);  // another device: nothing changes
  EXPECT_TRUE(p.IsPlaying());
  p.repeat = 1;
  p.OnNotifyFile(id);  // plays again from the start
  mix = rig.Render(10);
  EXPECT_EQ(mix[0], 1);
  // 10 + 1000 frames pass the end of the 1000-frame file, and the new notice shows that the repeat
  // asked for one again.
  rig.Render(1000);
  ASSERT_EQ(TakeNotices().size(), 1u);
  p.repeat = 0;
  p.OnNotifyFile(id);  // the end without repeat: stopped and closed
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(p.DeviceId(), 0u);
  EXPECT_EQ(plat::mci::GetDeviceId(u"bgm"), 0u);
}

TEST(MciPlayerTest, StopAbortsThePendingNotification) {
  Rig rig;
  ASSERT_TRUE(rig.dir.WriteFile(u"a.wav", Wave(5000)));
  CMciPlayer p;
  p.SetAlias(u"se");
  ASSERT_TRUE(p.OpenFile((rig.dir / u"a.wav").c_str(), kMciTypeWaveAudio));
  ASSERT_TRUE(p.Play(&g_window));
  rig.Render(100);
  p.StopIfPlaying();
  auto notices = TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].flags, plat::mci::kNotifyAborted);
  EXPECT_EQ(p.DeviceId(), 0u);
  EXPECT_EQ(p.Stop(), plat::mci::err::InvalidDeviceName);  // already closed
}

TEST(MciPlayerTest, DevicesThatAreMissing) {
  Rig rig;
  // The file exists, so the failures below come from the device types and not from a missing file.
  ASSERT_TRUE(rig.dir.WriteFile(u"a.mid", std::string_view("MThd")));
  ASSERT_TRUE(rig.dir.WriteFile(u"bad.wav", std::string_view("RIFF....WAVEjunk")));
  CMciPlayer p;
  EXPECT_FALSE(p.OpenCdAudio());  // no alias yet
  p.SetAlias(u"cd");
  EXPECT_FALSE(p.OpenCdAudio());
  EXPECT_FALSE(p.OpenFile((rig.dir / u"a.mid").c_str(), kMciTypeSequencer));
  EXPECT_FALSE(p.OpenFile((rig.dir / u"a.mid").c_str(), kMciTypeAviVideo));
  EXPECT_FALSE(p.OpenFile((rig.dir / u"missing.wav").c_str(), kMciTypeWaveAudio));
  EXPECT_FALSE(p.OpenFile((rig.dir / u"bad.wav").c_str(), kMciTypeWaveAudio));
  // A device whose driver is missing and a name that was never opened give different errors.
  EXPECT_EQ(plat::mci::SendString(u"open cdaudio Alias cd", nullptr, 0, nullptr), plat::mci::err::CannotLoadDriver);
  EXPECT_EQ(plat::mci::SendString(u"play nothing", nullptr, 0, nullptr), plat::mci::err::InvalidDeviceName);
  EXPECT_EQ(p.DeviceId(), 0u);
  EXPECT_FALSE(p.Play(nullptr));
}

}  // namespace
