/*
 * Plays key frame motions on scene objects with a hand-driven clock and checks the position,
 * opacity or image option they leave behind. Frames are built first, Give hands them to a module
 * and starts it, and each Update then advances the motion by the milliseconds passed. A motion
 * that plays to its end frees its slot, so many tests look at both the object's value and the
 * slot. The interpolation functions are also checked directly, with progress as a 16-bit fraction
 * where 0x10000 would be the whole segment.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/AdvObject/Module/KeyFrameMotionModule.h"
#include "Common/AdvObject/ModuleFixture.h"

namespace advtest {
namespace {

// Two frames as a script's motion without easing builds them: the start
// takes the object's values, the end is (x, y) after `ms`.
std::vector<MotionFrame> LinearMove(i32 x, i32 y, u32 ms) {
  std::vector<MotionFrame> f(2);
  f[0].flags = kFrameTakeCurrent;
  f[1].time = ms;
  f[1].x = x;
  f[1].y = y;
  // The interpolation of a segment is set on the frame that ends it; the start frame needs none.
  f[1].interp[kTrackPosition] = kInterpLinear;
  return f;
}

class KeyFrameMotion : public ModuleScene {
 protected:
  // Adds, fills and starts a motion in one go. The frames vector dies when the call is over, so
  // later updates rely on the module not reading through p.frames any more.
  CModule_Animation_KeyFrameMotion* Give(CObject* o, u32 flags, std::vector<MotionFrame> frames, u32 slot = 11) {
    auto* m = AddModule<CModule_Animation_KeyFrameMotion>(o, slot, kModuleKeyFrameMotion);
    KeyFrameMotionParams p;
    p.count = static_cast<u16>(frames.size());
    p.flags = flags;
    p.frames = frames.data();
    EXPECT_TRUE(m->SetParams(&p, sizeof(p)));
    EXPECT_EQ(m->Start(), hr::Ok);
    return m;
  }
  static Point Pos(CObject* o) {
    Point p;
    o->GetPosition(&p);
    return p;
  }
};

TEST_F(KeyFrameMotion, RelativeAndAbsoluteMovesEndWhereTheySay) {
  struct Case {
    u32 flags;
    Point end;
  } cases[] = {{kMotionPosition | kMotionRelative, {110, 70}}, {kMotionPosition, {100, 50}}};
  for (const Case& c : cases) {
    CObject* o = MakeObject(1);
    o->SetPosition(10, 20);
    Give(o, c.flags, LinearMove(100, 50, 100));
    // The 100 ms motion is over at the seventh update (112 ms); the limit of ten only keeps a
    // motion that never ends from hanging the test.
    for (int i = 0; i < 10 && o->FindModule(11); ++i) (void)o->Update(16);
    EXPECT_EQ(o->FindModule(11), nullptr) << "a finished motion leaves its slot";
    EXPECT_EQ(Pos(o).x, c.end.x);
    EXPECT_EQ(Pos(o).y, c.end.y);
    // Frees id 1 for the next case.
    manager.DeleteObject(1);
  }
}

TEST_F(KeyFrameMotion, LinearStepsAreFlooredFractionsOfTheDistance) {
  CObject* o = MakeObject(1);
  o->SetPosition(0, 0);
  Give(o, kMotionPosition, LinearMove(-100, 7, 300));
  for (u32 t = 16; t < 300; t += 16) {
    (void)o->Update(16);
    // At t = 16 the fraction is 3495, and -100 * 3495 >> 16 is -6 where a division would truncate
    // to -5. The shift rounds towards minus infinity, so negative moves run up to one pixel ahead
    // of a truncated result.
    const i64 frac = (static_cast<i64>(t) << 16) / 300;
    EXPECT_EQ(Pos(o).x, static_cast<i32>((-100 * frac) >> 16)) << t;
    EXPECT_EQ(Pos(o).y, static_cast<i32>((7 * frac) >> 16)) << t;
  }
}

TEST(MotionKeys, HalfSwitchHoldsThenJumpsForEveryKind) {
  MotionSpline s;
  const float len[3] = {1, 1, 1};
  // The values on both sides of the middle pin the switch to exactly 0x8000. The segment runs
  // between the second and third key; the outer two are neighbours that this kind ignores.
  for (i64 t : {0, 0x7FFF, 0x8000, 0xFFFF}) {
    const bool second = t >= 0x8000;
    EXPECT_EQ(InterpolateIntKey(kInterpHalf, 0, 10, 20, 30, &s, &s, len, t), second ? 20 : 10);
    EXPECT_EQ(InterpolateShortKey(kInterpHalf, 0, -5, 5, 0, &s, &s, len, t), second ? 5 : -5);
    EXPECT_EQ(InterpolateFloatKey(kInterpHalf, 0, 1.5f, 2.5f, 0, &s, &s, len, t), second ? 2.5f : 1.5f);
  }
  EXPECT_EQ(InterpolateIntKey(kInterpHold, 0, 10, 20, 30, &s, &s, len, 0xC000), 10);
  // An interpolation kind that is not known gives 0, not either of the keys.
  EXPECT_EQ(InterpolateIntKey(9, 0, 10, 20, 30, &s, &s, len, 0xC000), 0);
  EXPECT_EQ(InterpolateIntKey(kInterpLinear, 0, 10, 20, 30, &s, &s, len, 0x8000), 15);
}

TEST_F(KeyFrameMotion, OvershootingOpacityIsClampedBeforeTheObjectKeepsIt) {
  CObject* o = MakeObject(1);
  o->SetOpacity(0);
  // A spline through 0 -> 250 -> 250 -> 0 with a strong tension pull overshoots.
  std::vector<MotionFrame> f(4);
  f[0].flags = kFrameTakeCurrent;
  f[1].time = 100, f[1].opacity = 250, f[1].interp[kTrackOpacity] = kInterpSpline;
  f[2].time = 200, f[2].opacity = 250, f[2].interp[kTrackOpacity] = kInterpSpline;
  f[1].spline[kTrackOpacity] = f[2].spline[kTrackOpacity] = {-3.0f, 0, 0};
  // Copied after the spline settings, so the last segment is a spline with the same tension; only
  // its time and opacity differ.
  f[3] = f[2];
  f[3].time = 300, f[3].opacity = 0;
  Give(o, kMotionOpacity, f);
  i16 highest = 0;
  for (int i = 0; i < 20; ++i) {
    (void)o->Update(16);
    highest = std::max(highest, o->GetOpacity());
  }
  // Exactly 255 shows two things: the curve did rise above its 250 keys, and the excess was cut
  // off before GetOpacity could return it.
  EXPECT_EQ(highest, 255);
}

TEST_F(KeyFrameMotion, WithEffectsOffAMotionJumpsToItsEndAndARepeatingOneFreezes) {
  SetEffects(false);
  CObject* o = MakeObject(1);
  o->SetPosition(5, 5);
  Give(o, kMotionPosition, LinearMove(300, 200, 1000));
  (void)o->Update(16);
  // One 16 ms update is enough for a motion of 1000 ms, and the slot is freed in that same update.
  EXPECT_EQ(Pos(o).x, 300);
  EXPECT_EQ(o->FindModule(11), nullptr);

  o->SetPosition(5, 5);
  // The low flag bit makes the motion repeat. With no end to jump to, it stays in its slot, still
  // running, and leaves the object where it was.
  auto* m = Give(o, kMotionPosition | 1, LinearMove(300, 200, 1000), 12);
  for (int i = 0; i < 5; ++i) (void)o->Update(16);
  EXPECT_EQ(Pos(o).x, 5);
  EXPECT_EQ(o->FindModule(12), m);
  EXPECT_TRUE(m->IsRunning());
}

TEST_F(KeyFrameMotion, DeletingAllModulesLeavesTheEndValuesButASlotDeletionDoesNot) {
  CObject* o = MakeObject(1);
  o->SetPosition(0, 0);
  Give(o, kMotionPosition, LinearMove(100, 100, 1000));
  (void)o->Update(100);
  const Point mid = Pos(o);
  EXPECT_GT(mid.x, 0);
  // Removing the module by slot stops the motion where it stands; DeleteAllModules below first
  // brings the object to the end values.
  EXPECT_TRUE(o->DeleteModuleBySlot(11));
  EXPECT_EQ(Pos(o).x, mid.x);

  Give(o, kMotionPosition, LinearMove(100, 100, 1000));
  (void)o->Update(100);
  o->DeleteAllModules();
  EXPECT_EQ(Pos(o).x, 100);
  EXPECT_EQ(Pos(o).y, 100);
}

TEST_F(KeyFrameMotion, ImageOptionTrackShowsTheFrameThatHasBegun) {
  CObject* o = MakeObject(1);
  std::vector<MotionFrame> f(3);
  // Without kFrameTakeCurrent the first frame's own value applies from the start. Options are not
  // blended: at 50 ms it is still 3, and at 110 ms it is 7, whose frame began at 100.
  f[0].imageOption = 3;
  f[1].time = 100, f[1].imageOption = 7;
  f[2].time = 200, f[2].imageOption = 9;
  Give(o, kMotionImageOption, f);
  (void)o->Update(50);
  EXPECT_EQ(o->GetImageOption(), 3u);
  (void)o->Update(60);
  EXPECT_EQ(o->GetImageOption(), 7u);
}

TEST_F(KeyFrameMotion, SavedStateHoldsOnlyTheFlaggedFieldsAndRestartsFromTheBeginning) {
  CObject* o = MakeObject(1);
  o->SetPosition(10, 20);
  std::vector<MotionFrame> f(4);
  f[0].flags = kFrameTakeCurrent;
  for (u32 i = 1; i < 4; ++i) {
    f[i].time = i * 100;
    f[i].x = static_cast<i32>(i * 30);
    f[i].interp[kTrackPosition] = kInterpLinear;
  }
  auto* m = Give(o, kMotionPosition | kMotionRelative, f);
  // The size is a fixed part plus 26 bytes for each of the four frames, 164 in all, as position is
  // the only track flagged.
  EXPECT_EQ(m->GetParamSize(), 60u + 4u * 26u);
  (void)o->Update(150);
  std::vector<u8> state;
  ASSERT_EQ(manager.Serialize(&state), hr::Ok);
  manager.DeleteAllObjects();
  ASSERT_EQ(manager.Deserialize(&state), hr::Ok);
  // Deserialize brings back the objects and their modules; this further step comes before the
  // motion is expected to run.
  ASSERT_EQ(manager.RestoreAllObjects(), hr::Ok);
  CObject* back = manager.FindObject(1);
  ASSERT_NE(back, nullptr);
  auto* restored = dynamic_cast<CModule_Animation_KeyFrameMotion*>(back->FindModule(11));
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->IsRunning());
  // At 150 ms the motion was halfway through its second segment, 45 past the base, so a base taken
  // anew would be 55. Replaying from 10 gives 10 + 4 = 14 after 16 ms.
  EXPECT_EQ(restored->Params().baseX, 10) << "the base is kept, not captured anew";
  (void)back->Update(16);
  // Played from the beginning: the first 16 ms of the first segment.
  EXPECT_EQ(Pos(back).x, 10 + ((30 * ((16 << 16) / 100)) >> 16));
}

TEST_F(KeyFrameMotion, RefusedParameters) {
  auto* m = AddModule<CModule_Animation_KeyFrameMotion>(MakeObject(1), 11, kModuleKeyFrameMotion);
  std::vector<MotionFrame> f(2);
  KeyFrameMotionParams p;
  p.frames = f.data();
  p.count = 0;
  EXPECT_FALSE(m->SetParams(&p, sizeof(p)));
  p.count = 2;
  EXPECT_FALSE(m->SetParams(&p, 68));
  EXPECT_FALSE(m->SetParams(nullptr, sizeof(p)));
  // None of the refused calls left parameters behind, so there is nothing to start.
  EXPECT_EQ(m->Start(), hr::NotReady);
  // Absolute times that do not rise are refused by the sequence.
  std::vector<MotionFrame> flat(4);
  flat[1].time = 1, flat[2].time = 0, flat[3].time = 1;
  p.count = 4;
  p.frames = flat.data();
  // SetParams does not look at the order of the times. The fall from 1 to 0 is found only when
  // Start builds the sequence, and the motion then stays stopped.
  ASSERT_TRUE(m->SetParams(&p, sizeof(p)));
  EXPECT_EQ(m->Start(), hr::Fail);
  EXPECT_FALSE(m->IsRunning());
}

}  // namespace
}  // namespace advtest
