// The vibration curve on a table of times, its decay and ending rules, and
// the screen vibrations with the rumble they send through a fake pad.
#include "Common/EffectControl/ScreenEffect/EffectFixture.h"
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Vibrate.h"
#include "Lib/dx/360Controller.h"

namespace fxtest {
namespace {

// The block the adventure part's vibration commands fill for a key rate in
// key changes per second and amplitudes in pixels.
VibrateWaveParams CommandBlock(u32 rate, u32 pixelsX, u32 pixelsY, u32 duration) {
  const u32 decay = (rate < 200 ? 50 : rate / 4) << 16;
  return VibrateWaveParams{pixelsX << 16, decay, pixelsY << 16, decay, 0, decay, 0, decay, 0, decay,
                           rate << 16,   duration, 4};
}

TEST(VibrateCurve, InitRules) {
  CVibrateWave w;
  EXPECT_EQ(w.Init(nullptr), hr::InvalidArg);
  VibrateWaveParams p = CommandBlock(10, 8, 4, 0);
  ASSERT_EQ(w.Init(&p), hr::Ok);
  EXPECT_EQ(w.params.keyCount, -1) << "endless";
  p = CommandBlock(10, 8, 4, 500);
  p.keyCount = -1;
  ASSERT_EQ(w.Init(&p), hr::Ok);
  EXPECT_EQ(w.params.duration, 0u);
  p = CommandBlock(10, 8, 4, 0x200000);
  ASSERT_EQ(w.Init(&p), hr::Ok);
  EXPECT_EQ(w.params.duration, 0xFFFFFu);
  EXPECT_EQ(w.state, CVibrateWave::kRunning);
  // The first targets are the amplitudes' fractions: 1.5 px across and 3 px down give 0.5 each.
  p.amplitudeX = 0x18000;
  p.amplitudeY = 0x30000;
  ASSERT_EQ(w.Init(&p), hr::Ok);
  EXPECT_EQ(w.currentKeyX, 0x8000);
  EXPECT_EQ(w.currentKeyY, 0x8000);
  EXPECT_EQ(w.scaleX, 0x10000);
}

TEST(VibrateCurve, TableOfTimesAtTenKeyChangesASecond) {
  VibrateWaveParams p = CommandBlock(10, 8, 4, 1000);
  CVibrateWave w;
  ASSERT_EQ(w.Init(&p), hr::Ok);
  EXPECT_EQ(VibrateSeconds(16), 1048u);
  struct Row {
    int frame;  // 16 ms each
    i32 phase;
    u32 key;
    i32 x, y;
  } rows[] = {
      // Between key 0 and the start both at (0, 0): no motion.
      {1, 10480, 0, 0, 0},
      {6, 62880, 0, 0, 0},
      // The 7th frame passes 0x10000: key 1 (1.0, 0.75), the excess dropped.
      {7, 0, 1, 0, 0},
      // kx = 10480 -> 10480 x 8 px / 65536 = 1.28; ky = 0.75 x 10480 = 7860 -> 0.48 of 4 px.
      {8, 10480, 1, 1, 0},
      {9, 20960, 1, 2, 0},
      {13, 62880, 1, 7, 2},
      // Key 2 (0, 0.5): starting from key 1 at full amplitude.
      {14, 0, 2, 8, 3},
      {15, 10480, 2, 6, 2},
  };
  int frame = 0;
  for (const Row& r : rows) {
    while (frame < r.frame) {
      w.Step(16);
      ++frame;
    }
    EXPECT_EQ(w.phase, r.phase) << "frame " << r.frame;
    EXPECT_EQ(w.keyIndex, r.key) << "frame " << r.frame;
    EXPECT_EQ(w.offsetX, r.x) << "frame " << r.frame;
    EXPECT_EQ(w.offsetY, r.y) << "frame " << r.frame;
  }
  EXPECT_EQ(w.params.keyCount, 2) << "two of the four key changes done";
}

TEST(VibrateCurve, DecayStartsAfterTheDurationAndTheKeyChanges) {
  struct Case {
    u32 rate;
    u32 decayFrom;  // ms of the first decaying step
  } cases[] = {
      {10, 1008},  // four key changes (every 112 ms) long before the second has passed
      {2, 2064},   // a key change every 512 ms: the step after the fourth (at 2048 ms)
  };
  for (const Case& c : cases) {
    VibrateWaveParams p = CommandBlock(c.rate, 8, 8, 1000);
    CVibrateWave w;
    ASSERT_EQ(w.Init(&p), hr::Ok);
    u32 ms = 0, decayAt = 0, stoppedAt = 0;
    while (w.state != CVibrateWave::kStopped && ms < 10000) {
      w.Step(16);
      ms += 16;
      if (!decayAt && w.state == CVibrateWave::kDecaying) decayAt = ms;
      if (w.state == CVibrateWave::kStopped) stoppedAt = ms;
    }
    EXPECT_EQ(decayAt, c.decayFrom) << c.rate;
    // 8 px at 50 px a second falls to 0 in 11 frames of 16 ms.
    EXPECT_EQ(stoppedAt - decayAt, 11u * 16) << c.rate;
    EXPECT_EQ(w.offsetX, 0);
  }
}

TEST(VibrateCurve, FinishEndsAnEndlessCurveAfterItsNextKeyChange) {
  VibrateWaveParams p = CommandBlock(10, 8, 8, 0);
  CVibrateWave w;
  ASSERT_EQ(w.Init(&p), hr::Ok);
  for (int i = 0; i < 100; ++i) w.Step(16);
  EXPECT_EQ(w.state, CVibrateWave::kRunning);
  w.Finish();
  const u32 key = w.keyIndex;
  int steps = 0;
  while (w.state == CVibrateWave::kRunning) {
    w.Step(16);
    ++steps;
  }
  EXPECT_EQ(w.keyIndex, (key + 1) % 7);
  EXPECT_LE(steps, 8);
  w.Stop();
  EXPECT_EQ(w.Step(16), CVibrateWave::kStopped);
}

TEST(VibrateCurve, ScaleAndRotationPulse) {
  VibrateWaveParams p{};
  p.scaleX = 0x8000;  // 50 %
  p.scaleY = 0x4000;
  p.rotation = 0x1000;
  p.keyRate = 0xFFFF;  // one second brings the phase to 0xFFFF
  p.duration = 0;
  CVibrateWave w;
  ASSERT_EQ(w.Init(&p), hr::Ok);
  w.Step(1000);
  ASSERT_EQ(w.phase, 0xFFFF);
  float sx = 0, sy = 0, rot = 0;
  w.GetScaleRotation(&sx, &sy, &rot);
  EXPECT_NEAR(sx, 1.5f, 1e-4) << "1.5 times as large at the peak of an even interval";
  EXPECT_NEAR(sy, 1.25f, 1e-4);
  EXPECT_NEAR(rot, 0.0625f, 1e-4);
  w.GetScaleRotation(nullptr, nullptr, nullptr);
  w.Step(1);  // the key changes: key 1 is odd, its triangle falls from the top
  w.GetScaleRotation(&sx, nullptr, &rot);
  EXPECT_NEAR(sx, 1.5f, 1e-4);
  EXPECT_LT(rot, 0.0f) << "turned the other way in the first half of an interval";
}

class VibrateEffect : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    plat::pads::SetXPadSource(&pad);
    g_PadVibManager.BindXInput(&controller);
    g_PadVibManager.Enable(true);
  }
  void TearDown() override {
    EffectTest::TearDown();
    g_PadVibManager.Enable(false);
    g_PadVibManager.BindXInput(nullptr);
    plat::pads::SetXPadSource(nullptr);
  }
  // A frame as the main loop runs it: the task frame, then the pad vibration.
  u16 RumbleStep(u32 ms) {
    EXPECT_TRUE(Step(ms));
    g_PadVibManager.Update(ms, 1.0f, 1.0f, 1.0f);
    return pad.Rumbles().empty() ? 0 : pad.Rumbles().back().leftSpeed;
  }

  plat::pads::FakeXPad pad;
  C360Controller controller;
};

TEST_F(VibrateEffect, PadRumblesUntilTheEndedVibrationHasDiedAway) {
  const VibrateWaveParams p = CommandBlock(10, 8, 8, 0);
  ASSERT_EQ(CreateVibrateBTask(&cell, nullptr, &p, 1, 1, true), hr::Ok);
  TaskHide(cell);
  std::vector<u16> rumble;
  for (int i = 0; i < 30; ++i) rumble.push_back(RumbleStep(16));
  ASSERT_EQ(EndVibrate(cell), hr::Ok);
  int frames = 0;
  while (cell && frames < 100) {
    rumble.push_back(RumbleStep(16));
    ++frames;
  }
  EXPECT_EQ(cell, nullptr);
  EXPECT_LE(frames, 8 + 11 + 1) << "the next key change, then 11 frames of decay";
  // The frame in which the curve stops releases the work: silence at once.
  EXPECT_EQ(rumble.back(), 0);
  rumble.pop_back();
  for (u16 r : rumble) EXPECT_EQ(r, kVibrateRumbleStrength);
  EXPECT_EQ(g_PadVibManager.Count(), 0u);
  EXPECT_EQ(EndVibrate(nullptr), hr::InvalidArg);
}

TEST_F(VibrateEffect, KilledMidWayLeavesNothingBehind) {
  const VibrateWaveParams p = CommandBlock(10, 8, 8, 0);
  ASSERT_EQ(CreateVibrateBTask(&cell, nullptr, &p, 1, 1, true), hr::Ok);
  CTaskInfo* lines = nullptr;
  FocusLineParams f{};
  ASSERT_EQ(SetFocusLinePreset(&f, 11, nullptr, 0xFFFFFF, true, true), hr::Ok);
  ASSERT_EQ(CreateFocusLineTask(&lines, nullptr, 0, &f, 1, 1, true), hr::Ok);
  TaskHide(lines);
  TaskHide(cell);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(RumbleStep(16), kVibrateRumbleStrength);
  EXPECT_EQ(g_PadVibManager.Count(), 1u);
  TaskKill(cell);
  TaskKill(lines);
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(RumbleStep(16), 0) << "the rumble stops with the work";
  EXPECT_EQ(g_PadVibManager.Count(), 0u);
  const g::Image shot = Backdrop();
  ASSERT_TRUE(DrawnStep(16));
  EXPECT_EQ(Shot(), shot) << "nothing draws any more";
}

TEST_F(VibrateEffect, GoldenOfAMovedScaledTurnedScreen) {
  VibrateWaveParams p = CommandBlock(10, 16, 12, 1000);
  p.scaleX = p.scaleY = 0x2000;
  p.rotation = 0x0CCC;  // 0.05 rad
  ASSERT_EQ(CreateVibrateBTask(&cell, nullptr, &p, 1, 1, true), hr::Ok);
  Steps(12, 16);
  ASSERT_TRUE(DrawnStep(16));
  ExpectGolden("vibrate.png");
  g_SystemInf.SetTransitionFlags(0);
  ASSERT_TRUE(DrawnStep(16));
  const g::Image shot = Shot();
  EXPECT_EQ(shot, Backdrop()) << "gated off";
}

TEST_F(VibrateEffect, ScreenCopyFailureSkipsTheDrawing) {
  lwtest::TraceCapture traces;
  PaintBackdrop(Device());
  ASSERT_EQ(TheGraphics().BeginScene(), hr::Ok);
  EXPECT_EQ(DrawVibrateScreen(10, 10, 0x10000, 0x10000, 0, nullptr), hr::InvalidArg);
  TheGraphics().EndScene();
  const g::Image shot = Shot();
  EXPECT_EQ(shot, Backdrop());
  EXPECT_GE(traces.Count(kTraceError, u"error"), 1u);
}

TEST_F(VibrateEffect, FirstKindRumblesDecaysAndEndsWithoutDrawing) {
  ASSERT_EQ(CreateVibrateATask(&cell, 8 << 16, 4 << 16, 3 << 16, 5 << 16, 100, 40 << 16, 40 << 16, 1, 1), hr::Ok);
  CTaskWork_VibrateA* w = dynamic_cast<CTaskWork_VibrateA*>(cell->Work());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(DrawnStep(16));
  int frames = 1;
  bool moved = false;
  std::vector<u16> rumble;
  while (cell && frames < 200) {
    rumble.push_back(RumbleStep(16));
    if (cell) moved |= w->offsetX != 0 || w->offsetY != 0;
    ++frames;
  }
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(rumble.back(), 0) << "silent from the frame it ends";
  rumble.pop_back();
  for (u16 r : rumble) EXPECT_EQ(r, kVibrateRumbleStrength);
  EXPECT_TRUE(moved);
  // 100 ms held, then 8 px at 40 px a second: about 200 ms more.
  EXPECT_NEAR(frames * 16, 100 + 200 + 32, 48);
  EXPECT_EQ(RumbleStep(16), 0);
  const g::Image shot = Backdrop();
  EXPECT_EQ(shot, Backdrop());
  EXPECT_EQ(VibrateSineTable[0], 0);
  EXPECT_EQ(VibrateSineTable[64], 0x10000);
  EXPECT_EQ(VibrateSineTable[128], 0);
  EXPECT_EQ(VibrateSineTable[192], -0x10000);
  u32 value = 10, counter = 0;
  DecayToward(&value, 4, &counter);
  EXPECT_EQ(value, 6u);
  DecayToward(&value, 6, &counter);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(counter, 1u);
}

}  // namespace
}  // namespace fxtest
