// Flash, shake and surprise: their timing tables, refusals, the skipped
// frame of a scene that cannot begin, and golden frames.
#include "Common/EffectControl/ScreenEffect/EffectFixture.h"
#include "Common/EffectControl/ScreenEffect/Flash.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Surprise.h"
#include "Common/ExitError.h"
#include "Common/TraceCapture.h"

namespace fxtest {
namespace {

// ---- flash --------------------------------------------------------------------------

// The alpha after each 16 ms step until the flash ends (the last entry is
// the step that ends it, -1).
std::vector<int> FlashAlphas(u32 maxAlpha, u32 rise, u32 hold, u32 fall, u32 repetitions, u32 dt = 16) {
  CTaskWork_Flash w;
  w.maxAlpha = maxAlpha;
  w.repetitions = repetitions;
  w.Setup(rise, hold, fall);
  std::vector<int> out;
  for (int i = 0; i < 1000; ++i) {
    if (!w.Step(dt)) {
      out.push_back(-1);
      break;
    }
    out.push_back(static_cast<int>(w.alpha));
  }
  return out;
}

TEST(FlashSteps, PhasesShowTheirEndsAndRepeat) {
  // The adventure part's flash: hold 100 ms at 128, ending in the first
  // update after 100 ms have passed.
  EXPECT_EQ(FlashAlphas(128, 0, 100, 0, 1), (std::vector<int>{128, 128, 128, 128, 128, 128, -1}));
  // No phase at all: one hold of 0 ms.
  EXPECT_EQ(FlashAlphas(200, 0, 0, 0, 1), (std::vector<int>{200, -1}));
  // Rise and fall of 64 ms: the maximum shows exactly in the frame the fall begins.
  EXPECT_EQ(FlashAlphas(255, 64, 0, 64, 1), (std::vector<int>{63, 127, 191, 255, 192, 128, 64, -1}));
  // The fall's exact 0 shows in the frame the second repetition begins.
  EXPECT_EQ(FlashAlphas(100, 64, 0, 64, 2),
            (std::vector<int>{25, 50, 75, 100, 75, 50, 25, 0, 25, 50, 75, 100, 75, 50, 25, -1}));
  // A phase passed over in one long frame still shows its end value once.
  EXPECT_EQ(FlashAlphas(90, 10, 0, 0, 1, 100), (std::vector<int>{90, -1}));
}

class Effects : public EffectTest {};

TEST_F(Effects, FlashRefusesZeroRepetitionsAndEndsItself) {
  EXPECT_EQ(CreateFlashTask(&cell, nullptr, 0xFFFFFF, 128, 1, 0, 100, 0, 0, 1, 1), hr::InvalidArg);
  EXPECT_EQ(cell, nullptr);
  ASSERT_EQ(CreateFlashTask(&cell, nullptr, 0xFFFFFF, 128, 1, 0, 100, 0, 1, 1, 1), hr::Ok);
  const u32 frames = StepsUntilGone(16);
  EXPECT_EQ(frames, 8u) << "one frame to attach, six at 128, the seventh ends it";
}

TEST_F(Effects, FlashGoldenOfTheAdventureFlash) {
  ASSERT_EQ(CreateFlashTask(&cell, nullptr, 0x4080FF, 128, blendslot::Add, 0, 100, 0, 1, 1, 1), hr::Ok);
  Steps(2, 16);
  ASSERT_TRUE(DrawnStep(16));
  ExpectGolden("flash_add.png");
}

TEST_F(Effects, SceneThatCannotBeginSkipsTheFrameForEveryEffect) {
  // The fixture's cells: the tasks outlive the test's body, which the
  // fixture's tear-down releases, clearing their cells.
  const char* const names[] = {"flash", "shake", "surprise"};
  ASSERT_EQ(CreateFlashTask(&cells[names[0]], nullptr, 0xFFFFFF, 255, 0, 0, 1000, 0, 1, 1, 1), hr::Ok);
  const ShakeParams shake{10, 0, 100, 0, kShakeTriangle, 0, {}};
  ASSERT_EQ(CreateShakeTask(&cells[names[1]], nullptr, &shake, 1, 2, false), hr::Ok);
  ASSERT_EQ(CreateSurpriseTask(&cells[names[2]], nullptr, 1, 3, 1000, 0.1f, 0.1f, 200, 0, 1, 0xFFFFFF, 255, 0), hr::Ok);
  ASSERT_TRUE(Step(16));
  ASSERT_TRUE(Step(16));
  PaintBackdrop(Device());
  ASSERT_EQ(Device()->BeginScene(), hr::Ok);  // a scene left open: every effect's begin fails
  g_FrameTimer.cappedElapsed = 16;
  EXPECT_TRUE(controller.RunFrame());
  Device()->EndScene();
  EXPECT_FALSE(HasFatalError());
  g::Image shot = Shot();
  EXPECT_EQ(shot, Backdrop());
  for (const char* name : names) EXPECT_NE(cells[name], nullptr) << name << ": the effects keep running";
}

TEST_F(Effects, RefusedBlendSlotsAreTracedOnceNotEveryFrame) {
  CTaskInfo*& surprise = cells["surprise"];  // the fixture's: it outlives the task
  ASSERT_EQ(CreateFlashTask(&cell, nullptr, 0xFFFFFF, 255, blendslot::Negative, 0, 1000, 0, 1, 1, 1), hr::Ok);
  ASSERT_EQ(CreateSurpriseTask(&surprise, nullptr, 1, 2, 1000, 0.1f, 0.1f, 200, 9, 2, 0xFFFFFF, 255, 5), hr::Ok);
  ASSERT_TRUE(DrawnStep(16));
  ASSERT_TRUE(DrawnStep(16));
  ASSERT_TRUE(DrawnStep(16));
  const size_t traced = trace.Lines().size();
  EXPECT_GE(traced, 3u);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(DrawnStep(16));
  EXPECT_EQ(trace.Lines().size(), traced);
  EXPECT_NE(cell, nullptr);
  EXPECT_NE(surprise, nullptr);
  EXPECT_FALSE(HasFatalError());
}

// ---- shake --------------------------------------------------------------------------

struct ShakeFrame {
  u32 time;
  u32 halfSwings;
  i32 offset;
};

std::vector<ShakeFrame> ShakeFrames(const ShakeParams& p, int frames, u32 dt = 16) {
  CTaskWork_Shake w;
  CTaskInfo task;
  CVTexture* texture = reinterpret_cast<CVTexture*>(&task);  // never drawn here
  EXPECT_EQ(w.Init(&task, texture, p, false), hr::Ok);
  std::vector<ShakeFrame> out;
  for (int i = 0; i < frames; ++i) {
    const bool going = w.Step(dt);
    out.push_back({w.time, w.halfSwings, w.offsetX});
    if (!going) break;
  }
  return out;
}

TEST(ShakeSteps, QuarterMarksShowThePeakExactly) {
  const ShakeParams p{1000, 0, 100, 4, kShakeTriangle, 0, {}};
  const std::vector<ShakeFrame> f = ShakeFrames(p, 100);
  // 16 ms frames, but the peak at 25 ms is held: time is set back to it.
  EXPECT_EQ(f[0].time, 16u);
  EXPECT_EQ(f[1].time, 25u);
  EXPECT_EQ(f[1].offset, 1000);
  EXPECT_EQ(f[3].halfSwings, 1u);
  // Odd half swings go the other way.
  bool sawNegativePeak = false;
  for (const ShakeFrame& s : f) sawNegativePeak |= s.halfSwings == 1 && s.offset == -1000;
  EXPECT_TRUE(sawNegativePeak);
  // Four half swings of 50 ms, plus the frames held at the peaks.
  EXPECT_EQ(f.back().halfSwings, 4u);
  EXPECT_EQ(f.size(), 16u);
}

TEST(ShakeSteps, DecayFactorsOverTheCountedSwings) {
  const ShakeParams p{1000, 0, 100, 4, kShakeTriangle, 1, {}};
  std::vector<i32> peaks;
  for (const ShakeFrame& s : ShakeFrames(p, 100))
    if (s.time == 25) peaks.push_back(s.offset);
  // 1, 0.5, 0.293 and 0.134 of the amplitude, alternating sides.
  EXPECT_EQ(peaks, (std::vector<i32>{1000, -500, 292, -133}));
}

TEST(ShakeSteps, SineStartsTowardTheNegativeSide) {
  const ShakeParams p{100, 0, 200, 0, kShakeSine, 0, {}};
  const std::vector<ShakeFrame> f = ShakeFrames(p, 300);
  EXPECT_LT(f[0].offset, 0);
  EXPECT_EQ(f.size(), 300u) << "endless";
  for (const ShakeFrame& s : f) EXPECT_LE(s.halfSwings, 1u) << "an endless shake keeps only the parity";
}

TEST_F(Effects, ShakeRefusesDegeneratePeriodsAndUnknownWaveforms) {
  // Each refusal says what it refuses.
  struct Case {
    const char* what;
    ShakeParams p;
    const char16_t* told;
  } cases[] = {
      {"period 0", {10, 10, 0, 0, kShakeTriangle, 0, {}}, u"shake : a period of 0 ms is below 2 ms"},
      {"period 1", {10, 10, 1, 0, kShakeTriangle, 0, {}}, u"shake : a period of 1 ms is below 2 ms"},
      {"waveform 2", {10, 10, 100, 0, 2, 0, {}}, u"shake : waveform 2 is not 0 to 1"},
  };
  for (const Case& c : cases) {
    lwtest::TraceCapture trace;
    EXPECT_EQ(CreateShakeTask(&cell, nullptr, &c.p, 1, 1, false), hr::InvalidArg) << c.what;
    EXPECT_EQ(cell, nullptr) << c.what;
    EXPECT_EQ(trace.Count(kTraceError, c.told), 1u) << c.what;
  }
  EXPECT_EQ(CreateShakeTask(&cell, nullptr, nullptr, 1, 1, false), hr::InvalidArg);
  SetSharedScreenTexture(nullptr);
  const ShakeParams good{10, 10, 100, 0, kShakeTriangle, 0, {}};
  EXPECT_EQ(CreateShakeTask(&cell, nullptr, &good, 1, 1, false), hr::InvalidArg) << "no screen texture";
  EXPECT_EQ(cell, nullptr);
  SetSharedScreenTexture(screen);
  // Period 2 is the shortest that runs.
  ShakeParams shortest = good;
  shortest.period = 2;
  shortest.swingCount = 3;
  ASSERT_EQ(CreateShakeTask(&cell, nullptr, &shortest, 1, 1, false), hr::Ok);
  EXPECT_EQ(StepsUntilGone(16), 7u) << "two frames a half swing: the peak mark of a 1 ms half swing is 0";
}

TEST_F(Effects, EndlessShakeGivenACountDiesAway) {
  const ShakeParams p{20, 0, 100, 0, kShakeTriangle, 0, {}};
  ASSERT_EQ(CreateShakeTask(&cell, nullptr, &p, 1, 1, true), hr::Ok);
  Steps(40, 16);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(SetShakeSwingCount(cell, 3), hr::Ok);
  CTaskWork_Shake* w = nullptr;
  ASSERT_EQ(GetShakeWork(cell, &w), hr::Ok);
  EXPECT_TRUE(w->decay);
  EXPECT_LE(StepsUntilGone(16), 15u);
  EXPECT_EQ(SetShakeSwingCount(nullptr, 1), hr::InvalidArg);
}

TEST_F(Effects, ShakeGoldenAtItsFirstPeakAndGate) {
  const ShakeParams p{24, -10, 100, 0, kShakeTriangle, 0, {}};
  ASSERT_EQ(CreateShakeTask(&cell, nullptr, &p, 1, 1, true), hr::Ok);
  Steps(2, 16);
  ASSERT_TRUE(DrawnStep(16));  // the peak at 25 ms: shifted by (24, -10)
  ExpectGolden("shake_peak.png");
  g_SystemInf.SetTransitionFlags(0);
  ASSERT_TRUE(DrawnStep(16));
  g::Image shot = Shot();
  EXPECT_EQ(shot, Backdrop()) << "gated off: runs unseen";
}

TEST_F(Effects, FailedScreenCopySkipsTheShakeAndSurpriseFrame) {
  CVTexture* gone = nullptr;
  ASSERT_EQ(TheGraphics().CreateVideoTexture(&gone, 256, 1, g::fmt::X8R8G8B8, true, u"gone"), hr::Ok);
  ASSERT_EQ(gone->Evict(), hr::Ok);  // no device texture to copy into
  CTaskInfo*& surprise = cells["surprise"];  // the fixture's: it outlives the task
  const ShakeParams p{24, -10, 100, 0, kShakeTriangle, 0, {}};
  ASSERT_EQ(CreateShakeTask(&cell, nullptr, &p, 1, 1, false), hr::Ok);
  ASSERT_EQ(CreateSurpriseTask(&surprise, nullptr, 1, 2, 500, 0.1f, 0.1f, 200, 0, 2, 0xFFFFFF, 0, 0), hr::Ok);
  CTaskWork_Shake* shake = nullptr;
  CTaskWork_Surprise* pulse = nullptr;
  ASSERT_EQ(GetShakeWork(cell, &shake), hr::Ok);
  ASSERT_EQ(GetSurpriseWork(surprise, &pulse), hr::Ok);
  shake->texture = gone;
  pulse->texture = gone;
  trace.Clear();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(DrawnStep(16));
  EXPECT_FALSE(HasFatalError());
  const g::Image shot = Shot();
  EXPECT_EQ(shot, Backdrop());
  EXPECT_GE(trace.Count(kTraceError, u"error"), 2u);
  EXPECT_NE(cell, nullptr);
  TheGraphics().ReleaseVideoTexture(gone);
}

// ---- surprise -----------------------------------------------------------------------

TEST(SurpriseSteps, HalfASineOfLevelAndZoom) {
  CTaskWork_Surprise w;
  w.duration = 200;
  w.remaining = 200;
  w.copyAlpha = 255;
  w.zoomX = 0.1f;
  w.zoomY = 0.2f;
  EXPECT_TRUE(w.Step(50));
  EXPECT_EQ(w.level, 180);  // sin(pi / 4) x 255
  EXPECT_TRUE(w.Step(50));
  EXPECT_EQ(w.level, 255);
  EXPECT_FLOAT_EQ(w.currentZoomY, 0.2f);
  EXPECT_TRUE(w.Step(99));
  EXPECT_FALSE(w.Step(16));
  EXPECT_EQ(w.remaining, 0);
  EXPECT_EQ(w.level, 0);
}

TEST_F(Effects, SurpriseClampsAndStartsInItsSecondFrame) {
  ASSERT_EQ(CreateSurpriseTask(&cell, nullptr, 1, 1, 0, 0.1f, 0.1f, 200, 0, 0, 0xFFFFFF, 255, 0), hr::Ok);
  CTaskWork_Surprise* w = nullptr;
  ASSERT_EQ(GetSurpriseWork(cell, &w), hr::Ok);
  EXPECT_EQ(w->duration, 1u) << "duration 0 runs 1 ms";
  EXPECT_EQ(w->copies, 1u) << "copies 0: one copy";
  EXPECT_EQ(StepsUntilGone(16), 3u) << "attach, switch procedure, the 1 ms pulse";
  ASSERT_EQ(CreateSurpriseTask(&cell, nullptr, 1, 1, 100000, 0, 0, 0, 0, 40, 0, 0, 0), hr::Ok);
  ASSERT_EQ(GetSurpriseWork(cell, &w), hr::Ok);
  EXPECT_EQ(w->duration, 32767u);
  EXPECT_EQ(w->copies, 17u);
  Steps(2, 16);
  EXPECT_EQ(w->remaining, 32767) << "no time passes before the pulse starts";
  Steps(1, 16);
  EXPECT_EQ(w->remaining, 32767 - 16);
}

TEST_F(Effects, SurpriseGoldenNearItsPeak) {
  ASSERT_EQ(CreateSurpriseTask(&cell, nullptr, 1, 1, 200, 0.03f, 0.03f, 160, blendslot::Normal, 3, 0xFFFFFF, 96,
                               blendslot::Add),
            hr::Ok);
  Steps(7, 16);  // 96 ms into the pulse
  ASSERT_TRUE(DrawnStep(16));
  ExpectGolden("surprise.png");
}

TEST_F(Effects, SurpriseWithoutCopiesShowsOnlyItsFlash) {
  ASSERT_EQ(CreateSurpriseTask(&cell, nullptr, 1, 1, 200, 0.5f, 0.5f, 255, blendslot::Normal, 0, 0x000000, 255,
                               blendslot::Normal),
            hr::Ok);
  Steps(7, 16);
  ASSERT_TRUE(DrawnStep(16));
  const g::Image shot = Shot();
  const g::Image back = Backdrop();
  // Black at the level's opacity over the unzoomed picture: darker, same place.
  for (u32 x : {10u, 400u, 900u}) {
    const u32 a = shot.At(x, 300), b = back.At(x, 300);
    EXPECT_LT(a & 0xFF, (b & 0xFF) + 1u);
    EXPECT_LT((a >> 8) & 0xFF, ((b >> 8) & 0xFF) / 2 + 2u);
  }
}

}  // namespace
}  // namespace fxtest
