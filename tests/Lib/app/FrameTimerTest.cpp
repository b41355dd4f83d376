#include "Lib/app/FrameTimer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/Clock.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"

namespace {

// One frame as the main loop runs it: tick at the start, `ms` of work and
// pacing, then the end time is written.
u32 FrameTimerFrame(plat::FakeClock& clock, FrameTimer& t, u32 ms) {
  u32 capped = t.Tick();
  clock.Advance(ms);
  t.EndFrame();
  return capped;
}

TEST(FrameTimer, MeasuresThePreviousFrameAndCapsIt) {
  plat::FakeClock clock;
  plat::ScopedClock use(&clock);
  clock.SetTick(5000);
  FrameTimer t;
  EXPECT_EQ(FrameTimerFrame(clock, t, 250), 0u);  // the first frame measures 0
  EXPECT_EQ(t.rawElapsed, 0u);
  EXPECT_EQ(FrameTimerFrame(clock, t, 16), 100u);  // the 250 ms frame
  EXPECT_EQ(t.rawElapsed, 250u);
  EXPECT_EQ(FrameTimerFrame(clock, t, 0), 16u);
  // A frame that took no time leaves the tick time, so the next one spans both.
  EXPECT_EQ(FrameTimerFrame(clock, t, 7), 0u);
  EXPECT_EQ(t.Tick(), 7u);
  EXPECT_EQ(t.totalRaw, 250u + 16u + 7u);
  EXPECT_EQ(t.totalCapped, 100u + 16u + 7u);
}

// A box over the game (a modal loop of the dialog host) takes no time from
// it: the frame it stood in measures only its own time, the scene clock
// stands still while it is up, and a box shown between two frames (where
// the loop serves other threads' boxes) changes nothing either.
TEST(FrameTimer, TheTimeABoxIsUpIsNoTimeOfTheGame) {
  plat::FakeClock clock;
  plat::ScopedClock use(&clock);
  plat::ui::HeadlessHost host;
  auto box = [&](u32 upMs) {
    bool once = false;
    host.SetStepObserver([&, upMs](plat::ui::Dialog&) {
      if (!once) clock.Advance(upMs);
      once = true;
    });
    plat::ui::RunMessageBox(host, nullptr, u"text", u"caption", plat::ui::box::Ok);
  };
  FrameTimer t;
  FrameTimerFrame(clock, t, 16);
  const u32 scene = SceneClockMs();
  t.Tick();
  clock.Advance(5);
  box(1300);
  EXPECT_EQ(SceneClockMs(), scene + 5);
  clock.Advance(11);
  t.EndFrame();
  EXPECT_EQ(t.Tick(), 16u);
  EXPECT_EQ(t.rawElapsed, 1316u);  // what the wall clock saw
  EXPECT_EQ(SceneClockMs(), scene + 16);
  // Two boxes in one frame and one after its end.
  clock.Advance(4);
  box(700);
  box(90);
  clock.Advance(20);
  t.EndFrame();
  box(5000);
  EXPECT_EQ(t.Tick(), 24u);
  // A frame that was all box measures none of it, and the next its own.
  box(40);
  t.EndFrame();
  EXPECT_EQ(t.Tick(), 0u);
  clock.Advance(16);
  t.EndFrame();
  EXPECT_EQ(t.Tick(), 16u);
}

TEST(FrameTimer, ResetRequestZeroesOneCappedValue) {
  plat::FakeClock clock;
  plat::ScopedClock use(&clock);
  FrameTimer t;
  FrameTimerFrame(clock, t, 40);
  t.resetRequest = 1;
  EXPECT_EQ(FrameTimerFrame(clock, t, 30), 0u);
  EXPECT_EQ(t.rawElapsed, 40u);  // still measured
  EXPECT_EQ(t.resetRequest, 0u);
  EXPECT_EQ(FrameTimerFrame(clock, t, 0), 30u);
  EXPECT_EQ(t.totalCapped, 30u);
  t.SetElapsed(12);
  EXPECT_EQ(t.rawElapsed, 12u);
  EXPECT_EQ(t.cappedElapsed, 12u);
}

TEST(FrameTimer, WrapsLikeTheTickCounter) {
  plat::FakeClock clock;
  plat::ScopedClock use(&clock);
  clock.SetTick(0xFFFFFFF0u);
  FrameTimer t;
  FrameTimerFrame(clock, t, 0x20);
  EXPECT_EQ(FrameTimerFrame(clock, t, 0), 0x20u);
}

TEST(FpsCounter, UpdatesOncePerSecond) {
  plat::FakeClock clock;
  plat::ScopedClock use(&clock);
  FpsCounter c;
  c.Reset();
  clock.SetTick(100000);
  c.Tick();  // the first update divides by the time since the timer's zero
  EXPECT_EQ(c.fps, 0u);
  EXPECT_EQ(c.lastUpdate, 100000u);
  for (int i = 0; i < 59; ++i) {
    clock.Advance(16);
    c.Tick();
  }
  EXPECT_EQ(c.fps, 0u);  // 944 ms: no update yet
  clock.Advance(56);     // exactly 1000 ms after the last update
  c.Tick();
  EXPECT_EQ(c.fps, 60u);
  EXPECT_EQ(c.lastUpdate, 101000u);
  EXPECT_EQ(c.lastTick, 101000u);
  clock.Advance(999);
  c.Tick();
  EXPECT_EQ(c.fps, 60u);
  clock.Advance(1001);
  c.Tick();
  EXPECT_EQ(c.fps, 2u * 1000u / 2000u);
}

struct FakeCpu {
  static inline u32 edx = 0;
  static inline bool mmx = true;
  static inline bool available = true;
  static void Query(u32 leaf, u32 r[4]) {
    if (leaf == 0) {
      r[0] = 1;
      std::memcpy(&r[1], "Genu", 4);
      std::memcpy(&r[3], "ineI", 4);
      std::memcpy(&r[2], "ntel", 4);
    } else {
      r[0] = 0x000306A9;  // type 0, family 6, model 0xA, stepping 9
      r[1] = r[2] = 0;
      r[3] = edx;
    }
  }
};

TEST(CpuFeatures, KeepsOnlyWhatTheSystemRuns) {
  const CpuidSource fake{[] { return FakeCpu::available; }, &FakeCpu::Query, [] { return FakeCpu::mmx; }};
  SetCpuidSource(&fake);
  FakeCpu::edx = 0xFFFFFFFFu;
  FakeCpu::mmx = true;
  ASSERT_EQ(DetectCpuFeatures(), 1);
  EXPECT_EQ(GetCpuFeatures(), 0xFFFFFFFFu & ~(cpufeature::kSse | cpufeature::kSse2 | cpufeature::k3DNow |
                                             cpufeature::k3DNowExt));
  EXPECT_TRUE(HasCpuFeature(cpufeature::kMmx));
  // Without MMX support in the system, bit 23 is cleared though CPUID reports it.
  FakeCpu::mmx = false;
  ASSERT_EQ(DetectCpuFeatures(), 1);
  EXPECT_FALSE(HasCpuFeature(cpufeature::kMmx));

  u32 features = 0, model = 0, family = 0, type = 9;
  char vendor[13];
  ASSERT_TRUE(GetCpuInfo(&features, &model, &family, &type, vendor));
  EXPECT_STREQ(vendor, "GenuineIntel");
  EXPECT_EQ(features, 0xFFFFFFFFu);
  EXPECT_EQ(model, 0xAu);
  EXPECT_EQ(family, 6u);
  EXPECT_EQ(type, 0u);

  FakeCpu::available = false;
  EXPECT_EQ(DetectCpuFeatures(), 0);
  EXPECT_FALSE(GetCpuInfo(nullptr, nullptr, nullptr, nullptr, nullptr));
  FakeCpu::available = true;
  SetCpuidSource(nullptr);
  DetectCpuFeatures();  // the real processor: never SSE in the word
  EXPECT_FALSE(HasCpuFeature(cpufeature::kSse));
}

TEST(BitFlagTable, RowsAndFileRoundTrip) {
  BitFlagTable t;
  t.Allocate();
  EXPECT_EQ(t.TotalWords(), 1475u);
  t.Set(0, 82 * 32 - 1);
  t.Set(199, 0);
  t.Set(5, 37);
  EXPECT_TRUE(t.Test(0, 82 * 32 - 1));
  EXPECT_TRUE(t.Test(5, 37));
  EXPECT_FALSE(t.Test(5, 36));
  t.Clear(5, 37);
  EXPECT_FALSE(t.Test(5, 37));
  // Outside the table: refused, nothing touched.
  t.Set(200, 0);
  t.Set(1, 7 * 32);
  EXPECT_FALSE(t.Test(200, 0));
  EXPECT_FALSE(t.Test(1, 7 * 32));

  char name[] = "/tmp/lwbitsXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(t.Write(fd), 1);
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 4 + 1475 * 4);
  BitFlagTable back;
  back.Allocate();
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(back.Read(fd), 1);
  EXPECT_TRUE(back.Test(0, 82 * 32 - 1));
  EXPECT_TRUE(back.Test(199, 0));
  // A different word count, or a cut file, is refused.
  lseek(fd, 0, SEEK_SET);
  u32 wrong = 1474;
  ASSERT_EQ(write(fd, &wrong, 4), 4);
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(back.Read(fd), 0);
  ASSERT_EQ(ftruncate(fd, 100), 0);
  lseek(fd, 0, SEEK_SET);
  u32 right = 1475;
  ASSERT_EQ(write(fd, &right, 4), 4);
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(back.Read(fd), 0);
  close(fd);
  unlink(name);
}

}  // namespace
