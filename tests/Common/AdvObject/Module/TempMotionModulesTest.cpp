/*
 * Checks the shake wave, the vibrate noise and the two modules that apply them to an object, first
 * as bare generators and then inside a scene. The generator tests step a wave or noise by hand and
 * read its offsets. The scene tests attach a module, drive it through the object's Update and read
 * the summed module offset or scale. Vibration draws its randomness from a replaceable source,
 * which the fixture points at a seeded generator so that each run sees the same numbers. The last
 * tests feed hand-built saved states to the manager and compare restored motion with fresh motion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/AdvObject/Module/ShakeModule.h"
#include "Common/AdvObject/Module/VibrateModule.h"
#include "Common/AdvObject/ModuleFixture.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/advobj/AdvStateWriter.h"

namespace advtest {
namespace {

// A small seeded generator in place of the standard one.
u32 gSeed = 1;
// Unsigned arithmetic wraps by definition, so the sequence is the same on each platform. The
// result lies in 0 to 32767; from seed 1 the first value is 16838.
int TestRandom() {
  gSeed = gSeed * 1103515245u + 12345u;
  return static_cast<int>((gSeed >> 16) & 0x7FFF);
}

// Returns the x offset after each step, so index i holds the offset at time (i + 1) * step. A
// refused Start is reported but does not stop the helper.
std::vector<i32> ShakeOffsets(u32 mode, u32 time, u32 cycles, u32 step, int updates) {
  ShakeParams p;
  p.mode = mode, p.rangeX = 10, p.time = time, p.cycles = cycles;
  ShakeWave w;
  EXPECT_EQ(w.Start(p), hr::Ok);
  std::vector<i32> xs;
  for (int i = 0; i < updates; ++i) {
    w.Step(step);
    xs.push_back(w.OffsetX());
  }
  return xs;
}

TEST(ShakeWave, TriangleShowsBothPeaksExactlyAndEnds) {
  ShakeParams p;
  p.rangeX = 10, p.time = 200, p.cycles = 2;
  ShakeWave w;
  ASSERT_EQ(w.Start(p), hr::Ok);
  std::vector<i32> xs;
  bool runningAtEnd = true;
  // Steps of 16 land on none of 50, 100, 150 or 200, so the exact 10 and -10 expected below must
  // show up without a step falling on those times.
  for (u32 t = 0; t < 400; t += 16) {
    runningAtEnd = w.Step(16);
    xs.push_back(w.OffsetX());
    if (!runningAtEnd) break;
  }
  EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 10);
  EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), -10);
  EXPECT_FALSE(w.IsRunning());
  // A cycles value of 2 ends after two lobes: one up and one down, not two full up-and-down
  // swings.
  EXPECT_EQ(w.Lobes(), 2u);
  // Rises first, then goes negative.
  const auto up = std::find(xs.begin(), xs.end(), 10), down = std::find(xs.begin(), xs.end(), -10);
  EXPECT_LT(up, down);
}

TEST(ShakeWave, SineStartsWithANegativeLobe) {
  // Index 2 is 30 time units in. Mode 1 must be below zero there, while mode 0 with the same
  // settings is above it.
  std::vector<i32> xs = ShakeOffsets(1, 200, 2, 10, 5);
  EXPECT_LT(xs[2], 0);
  EXPECT_GT(ShakeOffsets(0, 200, 2, 10, 5)[2], 0);
}

TEST(ShakeWave, EndlessNeverEndsAndShortTimesAreRefused) {
  ShakeParams p;
  p.rangeX = 4, p.time = 20, p.cycles = kShakeEndless;
  ShakeWave w;
  ASSERT_EQ(w.Start(p), hr::Ok);
  // 7000 time units in all, 350 times the period of 20, with a step that does not divide it.
  for (int i = 0; i < 1000; ++i) w.Step(7);
  EXPECT_TRUE(w.IsRunning());
  // The wave is still running from the endless part when time 0 is tried, so a refused Start must
  // also stop what ran before.
  for (u32 time : {0u, 1u}) {
    p.time = time;
    EXPECT_EQ(w.Start(p), hr::InvalidArg);
    EXPECT_FALSE(w.Step(16));  // stopped, and no division by a zero lobe
    EXPECT_FALSE(w.IsRunning());
  }
}

// Gives every test the same noise by resetting the seed and installing the generator before the
// body runs. TearDown takes the generator out again, so later tests do not draw from it.
class TempMotion : public ModuleScene {
 protected:
  void SetUp() override {
    ModuleScene::SetUp();
    gSeed = 1;
    SetVibrateRandomSource(TestRandom);
  }
  void TearDown() override {
    SetVibrateRandomSource(nullptr);
    ModuleScene::TearDown();
  }
  // Puts a vibrate module in slot 2 and starts it. Both SetParams and Start must succeed, even for
  // parameters that lead to no motion.
  CModule_TempMotion_Vibrate* Vibrate(CObject* o, const VibrateParams& p) {
    auto* m = AddModule<CModule_TempMotion_Vibrate>(o, 2, kModuleVibrate);
    EXPECT_TRUE(m->SetParams(&p, sizeof(p)));
    EXPECT_EQ(m->Start(), hr::Ok);
    return m;
  }
};

TEST_F(TempMotion, ShakeEndOptionsDeleteTheModuleOrEndTheTask) {
  CObject* o = MakeObject(1);
  auto* m = AddModule<CModule_TempMotion_Shake>(o, 3, kModuleShake);
  ShakeParams p;
  p.flags = kTempMotionDeleteSelf, p.rangeY = 6, p.time = 40, p.cycles = 1;
  ASSERT_TRUE(m->SetParams(&p, sizeof(p)));
  ASSERT_EQ(m->Start(), hr::Ok);
  (void)o->Update(10);
  Point off;
  o->GetModuleOffset(&off);
  EXPECT_EQ(off.y, 6);
  // The -1 stands in when GetPosition fails, so a failed call cannot pass for a position of 0.
  EXPECT_EQ(o->GetPosition(&off) ? off.y : -1, 0) << "the saved position is not touched";
  (void)o->Update(30);
  // 10 + 30 reaches the time of 40, and the delete option empties slot 3. m is not used after
  // this.
  EXPECT_EQ(o->FindModule(3), nullptr);

  CObject* q = MakeObject(2);
  auto* s = AddModule<CModule_TempMotion_Shake>(q, 3, kModuleShake);
  p.flags = kTempMotionEndTask;
  s->SetParams(&p, sizeof(p));
  s->Start();
  // 50 time units, past the 40 of the shake. With the end-task option the module stays in its slot
  // and the object's task goes inactive instead.
  for (int i = 0; i < 5; ++i) (void)q->Update(10);
  EXPECT_EQ(q->FindModule(3), s);
  EXPECT_FALSE(q->GetTask()->IsActive());
  char16_t text[kModuleDescribeUnits];
  ASSERT_TRUE(s->Describe(text));
  EXPECT_EQ(std::u16string(text),
            u"Option=0x10000000, Mode=0, Interval=0, RangeX=0, RangeY=6, Time=40, Cycle=1, +Half=no");
}

TEST_F(TempMotion, VibrateJitterGrowsFromBeginToEndRange) {
  CObject* o = MakeObject(1);
  VibrateParams p;
  p.time = 1000, p.interval = 16, p.speed = 500;
  // Only the end range is set, so the allowed jitter widens from 0 to 20 over the 1000 time units
  // and stays at 20 afterwards.
  p.end.x = 20;
  auto* m = Vibrate(o, p);
  i32 early = 0, late = 0;
  for (u32 t = 16; t <= 1600; t += 16) {
    (void)o->Update(16);
    Point off;
    o->GetModuleOffset(&off);
    // The bound looks one interval ahead and adds 1 for rounding. At t = 192 it is 20 * 208 / 1000
    // + 1 = 5, which is also the limit for early; from t = 984 on it is 21.
    EXPECT_LE(std::abs(off.x), static_cast<i32>(20 * std::min(t + 16, 1000u) / 1000 + 1)) << t;
    if (t <= 200) early = std::max(early, std::abs(off.x));
    if (t > 1000) late = std::max(late, std::abs(off.x));
  }
  EXPECT_LE(early, 5);
  EXPECT_GE(late, 8);
  EXPECT_FALSE(m->IsRunning());
  EXPECT_EQ(o->FindModule(2), m) << "without end options it keeps jittering";
}

TEST_F(TempMotion, VibrateScaleFlagCopiesYToX) {
  CObject* o = MakeObject(1);
  VibrateParams p;
  p.flags = kVibrateScaleXFromY, p.time = 500, p.interval = 10, p.speed = 800;
  p.begin.sx = 40, p.begin.sy = 40, p.end.sx = 40, p.end.sy = 40, p.begin.angle = 100;
  Vibrate(o, p);
  bool moved = false;
  for (int i = 0; i < 30; ++i) {
    (void)o->Update(16);
    float s[2];
    o->GetModuleScale(s);
    EXPECT_EQ(s[0], s[1]);
    // 100 is the unscaled percentage. Without this check the equality above would also hold for a
    // module that never scaled anything.
    moved = moved || s[1] != 100.0f;
  }
  EXPECT_TRUE(moved);
}

// Two intervals at speed 62 add up to 124, just short of the 125 that makes a key in one interval,
// so the last row needs three. Speed 1000 is eight times 125 and still gives one key with progress
// 0: the excess is not carried into the next key.
TEST_F(TempMotion, VibrateKeyStepsFollowTheSpeed) {
  struct Case {
    u32 speed;
    u32 intervalsPerKey;
  } cases[] = {{1000, 1}, {125, 1}, {62, 3}};
  for (const Case& c : cases) {
    VibrateParams p;
    p.time = 100000, p.interval = 10, p.speed = c.speed;
    VibrateNoise n;
    ASSERT_TRUE(n.Start(p));
    i32 x = 0, y = 0;
    float sx = 100, sy = 100, a = 0;
    for (u32 i = 0; i < c.intervalsPerKey; ++i) n.Step(10, &x, &y, &sx, &sy, &a);
    EXPECT_EQ(n.KeyIndex(), 1u) << c.speed;
    EXPECT_EQ(n.Progress(), 0u) << c.speed;
  }
}

// The module's own Start still returns Ok, as the helper checks; the refusal shows only in the
// offset staying 0.
TEST_F(TempMotion, VibrateWithZeroTimesIsRefusedAndHarmless) {
  CObject* o = MakeObject(1);
  VibrateParams p;
  p.interval = 10, p.speed = 10;  // time 0
  Vibrate(o, p);
  (void)o->Update(16);
  Point off;
  o->GetModuleOffset(&off);
  EXPECT_EQ(off.x, 0);
}

TEST(VibrateSteps, PercentRuleAndLerps) {
  // A positive percentage is added, but a negative one divides: -100 gives 100 / (1 + 1) = 50, not
  // 0.
  EXPECT_FLOAT_EQ(VibrateAdjustPercent(100, 10), 110);
  EXPECT_FLOAT_EQ(VibrateAdjustPercent(100, -100), 50);
  EXPECT_FLOAT_EQ(VibrateAdjustPercent(80, 0), 80);
  EXPECT_EQ(VibrateLerpFixed(0, 65536, 0x8000), 32768);
  EXPECT_FLOAT_EQ(VibrateLerpFloat(1, 3, 0.25f), 1.5f);
}

}  // namespace
}  // namespace advtest

namespace advtest {
namespace {

// Copies the first size bytes of the struct as they lie in memory, so size must not exceed
// sizeof(T) and the fields must be laid out as in the saved record.
template <class T>
std::vector<u8> RecordBytes(const T& params, u32 size) {
  const auto* p = reinterpret_cast<const u8*>(&params);
  return std::vector<u8>(p, p + size);
}

// Shake and vibrate come only from a saved state; a restored one starts its
// motion anew, whatever it had done when it was saved.
TEST_F(TempMotion, SavedShakeAndVibrateRestartWhenRestored) {
  ShakeParams shake;
  shake.rangeX = 12, shake.time = 100, shake.cycles = 6;
  VibrateParams vibrate;
  vibrate.time = 2000, vibrate.interval = 16, vibrate.speed = 300;
  vibrate.begin.y = 8, vibrate.end.y = 8;
  lwfix::AdvObjectParams a, b;
  // An image in bank 6 keeps the objects savable, which the Serialize further down needs.
  a.id = 1, a.width = 16, a.height = 16, a.image = 6 * kImageBankUnit;
  b = a;
  b.id = 2;
  a.modules.push_back({kModuleShake, 3, 0, 0, RecordBytes(shake, 29)});
  b.modules.push_back({kModuleVibrate, 4, 0, 0, RecordBytes(vibrate, 56)});
  std::vector<u8> state = lwfix::AdvStateImage::Of({}, {a, b}).Bytes();
  ASSERT_EQ(manager.Deserialize(&state), hr::Ok);
  ASSERT_EQ(manager.RestoreAllObjects(), hr::Ok);

  // Continues the motion from wherever it stands and returns x of object 1 and y of object 2 in
  // turn, two values per update.
  auto offsets = [&](int updates) {
    std::vector<i32> xs;
    for (int i = 0; i < updates; ++i) {
      for (CObject* o : manager.Objects()) (void)o->Update(16);
      Point s, v;
      manager.FindObject(1)->GetModuleOffset(&s);
      manager.FindObject(2)->GetModuleOffset(&v);
      xs.push_back(s.x);
      xs.push_back(v.y);
    }
    return xs;
  };
  // The seed is set before the restore because restoring starts the motion, and the numbers drawn
  // from then on must match in both runs.
  gSeed = 5;
  SetVibrateRandomSource(TestRandom);  // the same noise for both runs
  ASSERT_EQ(manager.RestoreAllObjects(), hr::Ok);
  const std::vector<i32> fresh = offsets(6);
  offsets(7);  // mid-shake, mid-vibrate
  auto* shaking = dynamic_cast<CModule_TempMotion_Shake*>(manager.FindObject(1)->FindModule(3));
  ASSERT_NE(shaking, nullptr);
  // Shows that the shake had moved on when it was saved; only then does the count of 0 after the
  // restore prove a new start.
  EXPECT_GT(shaking->Wave().Lobes(), 0u);

  std::vector<u8> saved;
  ASSERT_EQ(manager.Serialize(&saved), hr::Ok);
  manager.DeleteAllObjects();
  ASSERT_EQ(manager.Deserialize(&saved), hr::Ok);
  gSeed = 5;
  SetVibrateRandomSource(TestRandom);
  ASSERT_EQ(manager.RestoreAllObjects(), hr::Ok);
  auto* restored = dynamic_cast<CModule_TempMotion_Shake*>(manager.FindObject(1)->FindModule(3));
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->Wave().Lobes(), 0u);
  EXPECT_EQ(std::memcmp(&restored->Params(), &shake, 29), 0);
  EXPECT_EQ(offsets(6), fresh);
}

// The x and y ranges run in 16.16 fixed point: a restored range past 16
// bits (40000 would overflow as it is scaled) refuses the state; nothing
// live changes. The generator refuses such a range too.
TEST_F(TempMotion, ARestoredVibrateRangePastSixteenBitsIsBrokenData) {
  // Each case sets one member of either the begin or the end range. The limits are those of a
  // signed 16-bit number: 32767 * 65536 still fits in 32 bits, while 32768 * 65536 = 2147483648 is
  // one too many.
  struct Case {
    i32 VibrateRange::*field;
    bool begin;
    i32 value;
    bool accepted;
  } cases[] = {
      {&VibrateRange::x, true, 40000, false}, {&VibrateRange::y, true, -40000, false},
      {&VibrateRange::x, false, 32768, false}, {&VibrateRange::y, false, -32769, false},
      {&VibrateRange::x, true, 32767, true},  {&VibrateRange::y, false, -32768, true},
  };
  for (const Case& c : cases) {
    VibrateParams vibrate;
    vibrate.time = 2000, vibrate.interval = 16, vibrate.speed = 300;
    VibrateRange& range = c.begin ? vibrate.begin : vibrate.end;
    range.*(c.field) = c.value;
    lwfix::AdvObjectParams a;
    a.id = 1, a.width = 16, a.height = 16, a.image = 6 * kImageBankUnit;
    a.modules.push_back({kModuleVibrate, 4, 0, 0, RecordBytes(vibrate, 56)});
    std::vector<u8> state = lwfix::AdvStateImage::Of({}, {a}).Bytes();
    // Emptied for each case, so the object count below comes from this state alone.
    manager.DeleteAllObjects();
    EXPECT_EQ(manager.Deserialize(&state), c.accepted ? hr::Ok : kHrBrokenData) << c.value;
    EXPECT_EQ(manager.Objects().size(), c.accepted ? 1u : 0u) << c.value;
    VibrateNoise n;
    EXPECT_EQ(n.Start(vibrate), c.accepted) << c.value;
    EXPECT_EQ(n.IsStarted(), c.accepted) << c.value;
  }
}

}  // namespace
}  // namespace advtest
