/*
 * Drives script commands that move, scale, fade and otherwise animate adventure objects, then
 * checks the keyframe modules and the object state they leave. A test hands script text to Run,
 * advances it with Tick, Ticks or bench.Frame, and reads progress from Log(), where op 200 adds an
 * entry once the script gets that far. Waits placed before an op 200 therefore show up as a
 * missing entry. Object and slot numbers in the script are small, while the manager's are offset
 * by ten: type 2 with id 1 is object 11, and motion slot 3 is module 13.
 */
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Module/KeyFrameMotionModule.h"
#include "Game/AdvPart/ScriptHandlers/ObjectMotionCommands.h"
#include "Game/AdvPart/ScriptHandlers/ObjectScriptFixture.h"
#include "Lib/app/JobWait.h"

namespace objscript {
namespace {

// The fifth and sixth operands are the start position, so object 11 begins at x 100, y 200.
const std::string kBust = "op 140 i:2 i:1 i:2 i:0 i:100 i:200 i:16 i:16 i:0 i:200 i:16777215 i:1\n";

// The frames a motion left in the object's slot (frame 0's time is the
// module's own once started).
std::vector<MotionFrame> FramesOf(u32 objectId, u32 slot) {
  // The object must exist, since FindObject's result is used unchecked; an empty slot or another
  // kind of module gives an empty list. The count is read first because GetParams fills a buffer
  // the caller has already sized.
  auto* m = dynamic_cast<CModule_Animation_KeyFrameMotion*>(g_AdvObjectManager.FindObject(objectId)->FindModule(slot));
  if (m == nullptr) return {};
  std::vector<MotionFrame> f(m->Params().count);
  KeyFrameMotionParams p;
  p.frames = f.data();
  m->GetParams(&p, sizeof(p));
  return f;
}

// ClickInput receives no context of its own, so a test switches the click on and off through this
// global.
bool gClick = false;
void ClickInput(ScenarioFrameInput* in) {
  *in = ScenarioFrameInput{};
  // The press is reported on each call while gClick is set, so a single click means clearing it
  // after one tick.
  if (gClick) in->pressed = skipinput::LeftClick;
}

// An eased motion has frames at 1, length - 1 and length, so 300 gives 1, 299, 300. A length of 0
// is raised to 3, which keeps the eased times distinct as 1, 2, 3; the linear form then has its
// one frame at 3.
TEST_F(ObjectScript, MotionFrameListsWithAndWithoutEasing) {
  struct Case {
    const char* line;
    u32 slot;
    std::vector<u32> times;  // from frame 1 on
    u8 interp;
  } cases[] = {
      {"op 155 i:2 i:1 i:1 i:0 i:0 i:5 i:5 i:0 i:0", 11, {3}, kInterpLinear},
      {"op 155 i:2 i:1 i:2 i:0 i:0 i:5 i:5 i:20 i:0", 12, {1, 2, 3}, kInterpSpline},
      {"op 156 i:2 i:1 i:3 i:400 i:0 i:9", 13, {400}, kInterpLinear},
      {"op 157 i:2 i:1 i:4 i:300 i:1 i:50 i:50 i:0 i:100", 14, {1, 299, 300}, kInterpSpline},
      {"op 158 i:2 i:1 i:5 i:300 i:0 i:900 i:0 i:0", 15, {300}, kInterpLinear},
  };
  std::string script = kBust;
  for (const Case& c : cases) script += std::string(c.line) + "\n";
  Run(script);
  ASSERT_EQ(bench.Frame(), hr::Ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<MotionFrame> f = FramesOf(11, c.slot);
    ASSERT_EQ(f.size(), c.times.size() + 1);
    for (size_t i = 0; i < c.times.size(); ++i) EXPECT_EQ(f[i + 1].time, c.times[i]);
    EXPECT_EQ(f[0].flags, kFrameTakeCurrent);
    // The commands drive different tracks, so the five types are ORed together; the check holds
    // only if no other track adds a foreign bit.
    const u8 types = f.back().interp[0] | f.back().interp[1] | f.back().interp[2] | f.back().interp[3] |
                     f.back().interp[4];
    EXPECT_EQ(types, c.interp);
  }
  EXPECT_EQ(FramesOf(11, 14)[1].spline[kTrackScale].tension, 0.0f);
  EXPECT_EQ(FramesOf(11, 14)[2].spline[kTrackScale].bias, 1.0f);
}

TEST_F(ObjectScript, ASecondMotionInTheSameSlotStartsFromTheFirstOnesEnd) {
  // The second op 155 has its relative flag set, so its target counts from where the first one
  // ended: 500 + 10 = 510 in x, and 500 + 0 in y.
  Run(kBust +
      "op 155 i:2 i:1 i:1 i:1000 i:0 i:500 i:500 i:0 i:0\n"
      "op 155 i:2 i:1 i:1 i:100 i:1 i:10 i:0 i:0 i:0\n"
      "op 159 i:2 i:1 i:1 i:0\n"
      "op 200 i:1\n");
  ASSERT_EQ(Tick(), hr::Ok);
  // One 16 ms update of a 100 ms motion in 16.16 fixed point: 1048576 / 100 = 10485, times 10 is
  // 104850, and the shift leaves 1, so x is 501.
  EXPECT_EQ(Pos(11).x, 500 + ((10 * ((16 << 16) / 100)) >> 16)) << "the first jumped to its end";
  ASSERT_EQ(Ticks(10), hr::Ok);
  EXPECT_EQ(Pos(11).x, 510);
  EXPECT_EQ(Pos(11).y, 500);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(ObjectScript, MotionWaitOnAnEmptySlotAndOnARunningMotion) {
  SetSkipFlag(true);
  Run(kBust + "op 159 i:2 i:1 i:3 i:0\nop 200 i:1\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_TRUE(GetSkipFlag()) << "an empty slot leaves the flag alone";

  scntest::gLog.clear();
  // Object 11 is still there from the first script, so this one does not create it again.
  Run("op 155 i:2 i:1 i:1 i:200 i:0 i:0 i:0 i:0 i:0\nop 159 i:2 i:1 i:1 i:0\nop 200 i:2\n");
  ASSERT_EQ(Tick(), hr::Ok);
  EXPECT_FALSE(GetSkipFlag()) << "an unskippable wait clears it";
  EXPECT_TRUE(Log().empty());
  int frames = 1;
  // The count starts at 1 for the tick above. Twelve updates make 192 ms, still short of 200, and
  // the thirteenth makes 208. The limit of 100 turns a wait that never ends into a wrong count
  // rather than an endless loop.
  while (Log().empty() && frames < 100) {
    ASSERT_EQ(Tick(), hr::Ok);
    ++frames;
  }
  EXPECT_EQ(frames, 14);  // 13 updates of 16 ms reach 200 ms; the wait ends in the next frame
  EXPECT_EQ(Pos(11).x, 0);
}

TEST_F(ObjectScript, ASkipRequestFinishesASkippableMotionAtOnce) {
  SetScenarioFrameInputSource(ClickInput);
  gClick = false;
  // The last operand of op 159 makes the wait skippable. Three ticks are 48 of 5000 ms, so x has
  // only gone from 100 to about 105 before the click.
  Run(kBust + "op 155 i:2 i:1 i:2 i:5000 i:0 i:640 i:360 i:0 i:0\nop 159 i:2 i:1 i:2 i:1\nop 200 i:1\n");
  ASSERT_EQ(Ticks(3), hr::Ok);
  EXPECT_TRUE(Log().empty());
  EXPECT_LT(Pos(11).x, 640);
  gClick = true;
  ASSERT_EQ(Tick(), hr::Ok);
  gClick = false;
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(Pos(11).x, 640);
  EXPECT_EQ(Pos(11).y, 360);
  EXPECT_TRUE(GetSkipFlag());
  EXPECT_EQ(Obj(11)->FindModule(12), nullptr) << "the finished motion left its slot";
}

TEST_F(ObjectScript, WithEffectsOffMotionsJumpAndSkippableWaitsDoNotWait) {
  SetEffects(false);
  // At 16 ms a tick the fade would need 50 ticks; with effects off a single one reaches opacity 0
  // and passes the wait.
  Run(kBust + "op 156 i:2 i:1 i:1 i:800 i:0 i:0\nop 159 i:2 i:1 i:1 i:1\nop 200 i:1\n");
  ASSERT_EQ(Tick(), hr::Ok);
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(Obj(11)->GetOpacity(), 0);
}

TEST_F(ObjectScript, ImageLoadWaitPollsUntilEveryImageIsThere) {
  Run(kBust + "op 151 i:2 i:1 i:2 i:1 i:0\nop 153 i:2 i:0 i:0\nop 200 i:1\nop 153 i:2 i:9 i:0\nop 200 i:2\n");
  lwtest::TraceCapture trace;
  // The number of ticks a load takes is not fixed, so the loop runs until both entries are logged.
  // An ASSERT in the lambda returns from the lambda alone, hence the count is asserted again
  // afterwards.
  lwtest::FramesUntilLoaded(
      "the script's image wait", [this] { return Log().size() < 2; }, [this] { ASSERT_EQ(Tick(), hr::Ok); });
  ASSERT_EQ(Log().size(), 2u) << "a missing object ends its wait at once";
  EXPECT_FALSE(Obj(11)->IsLoadPending());
  EXPECT_TRUE(trace.Has(u"AdvObject 19 ( type=bustup, id=9 ) は存在していません。"));
}

TEST_F(ObjectScript, MotionHelpers) {
  u32 id = 0, slot = 0;
  // Ten is added to both numbers, giving object 14 and slot 19. Slot 9 is accepted and 10 refused,
  // though 20 is still written, so callers must look at the result and not at the outputs.
  EXPECT_EQ(CheckMotionTarget(u"", 2, 4, 9, &id, &slot), hr::Ok);
  EXPECT_EQ(id, 14u);
  EXPECT_EQ(slot, 19u);
  EXPECT_EQ(CheckMotionTarget(u"", 2, 4, 10, &id, &slot), kHrBadLength);
  EXPECT_EQ(slot, 20u) << "outputs are written in every case";
  Run(kBust);
  ASSERT_EQ(bench.Frame(), hr::Ok);
  std::vector<MotionFrame> f(2);
  f[1].time = 100, f[1].x = 9, f[1].interp[kTrackPosition] = kInterpLinear;
  EXPECT_EQ(ApplyObjectMotion(&g_AdvObjectManager, Obj(11), 10, kMotionPosition, 2, f.data()), hr::InvalidArg);
  ASSERT_EQ(ApplyObjectMotion(&g_AdvObjectManager, Obj(11), 3, kMotionPosition, 2, f.data()), hr::Ok);
  ASSERT_EQ(ApplyObjectMotion(&g_AdvObjectManager, Obj(11), 4, kMotionPosition, 2, f.data()), hr::Ok);
  EXPECT_EQ(ApplyObjectMotion(&g_AdvObjectManager, Obj(11), 4, kMotionStopRequest | 2, 0, nullptr), hr::NotImpl);
  EXPECT_EQ(ApplyObjectMotion(&g_AdvObjectManager, Obj(11), 4, kMotionStopRequest | 1, 0, nullptr), hr::Ok);
  EXPECT_EQ(Obj(11)->FindModule(14), nullptr);
  // Slot 0 with no flags and no frames also removes the motion in slot 3, which the call does not
  // name.
  EXPECT_EQ(ApplyObjectMotion(&g_AdvObjectManager, Obj(11), 0, 0, 0, nullptr), hr::Ok);
  EXPECT_EQ(Obj(11)->FindModule(13), nullptr);

  // The saved-state form of a motion: 6 bytes of head, the frames' flagged fields, 54 of base.
  f[0].time = 1000;  // what a started motion keeps as its first frame's length
  // This module is attached to no object; it only serves to produce the bytes and is destroyed
  // once they are written.
  auto* saved = dynamic_cast<CModule_Animation_KeyFrameMotion*>(g_AdvObjectManager.CreateModule(kModuleKeyFrameMotion));
  KeyFrameMotionParams p;
  p.count = 2, p.flags = kMotionPosition | kMotionCaptured, p.frames = f.data();
  ASSERT_TRUE(saved->SetParams(&p, sizeof(p)));
  std::vector<u8> bytes(saved->GetParamSize());
  // WriteParams takes the cursor and the remaining size by address, so it gets copies and the
  // vector keeps its own start and length.
  u8* c = bytes.data();
  u32 n = static_cast<u32>(bytes.size());
  ASSERT_EQ(saved->WriteParams(&c, &n, nullptr), hr::Ok);
  saved->Destroy();
  EXPECT_TRUE(ApplyObjectMotionState(&g_AdvObjectManager, Obj(11), 5, 0, bytes.data(), static_cast<u32>(bytes.size())));
  EXPECT_NE(Obj(11)->FindModule(15), nullptr);
  // One byte too many is enough for the state to be refused, and no module is left in the slot.
  bytes.push_back(0);
  EXPECT_FALSE(ApplyObjectMotionState(&g_AdvObjectManager, Obj(11), 6, 0, bytes.data(), static_cast<u32>(bytes.size())));
  EXPECT_EQ(Obj(11)->FindModule(16), nullptr);
  DeleteObjectMotions(Obj(11));
  EXPECT_EQ(Obj(11)->GetModuleCount(), 0u);
}

// Create, move, animate, wait and delete, with the frames at fixed times.
TEST_F(ObjectScript, ASceneEndToEndMatchesItsGoldens) {
  WriteFrames("fx", 1, 3, 48, 32);
  // The four motions each last 480 ms, so waiting on one slot of each object is enough before the
  // op 200 that follows.
  Run("op 140 i:1 i:1 i:1 i:0 i:0 i:0 i:0 i:0 i:0 i:255 i:16777215 i:1\n"
      "op 151 i:1 i:1 i:1 i:1 i:0\n"
      "op 140 i:2 i:1 i:2 i:0 i:300 i:650 i:0 i:0 i:0 i:255 i:16777215 i:1\n"
      "op 151 i:2 i:1 i:2 i:1 i:0\n"
      "op 140 i:2 i:2 i:3 i:0 i:900 i:600 i:0 i:0 i:0 i:255 i:16752800 i:1\n"
      "op 151 i:2 i:2 i:2 i:2 i:0\n"
      "op 153 i:0 i:0 i:1\n"
      "op 143 i:2 i:0 i:1 i:2\n"
      "op 146 i:1 i:1 i:0 i:200 i:150\n"
      "op 145 i:0 i:300 i:0 i:1100 i:80\n"
      "op 200 i:1\n"
      "op 155 i:2 i:1 i:1 i:480 i:1 i:320 i:-120 i:0 i:0\n"
      "op 157 i:2 i:1 i:2 i:480 i:0 i:150 i:150 i:30 i:30\n"
      "op 156 i:2 i:2 i:1 i:480 i:0 i:96\n"
      "op 158 i:2 i:2 i:2 i:480 i:1 i:900 i:50 i:50\n"
      "op 159 i:2 i:1 i:1 i:0\n"
      "op 159 i:2 i:2 i:2 i:0\n"
      "op 200 i:2\n"
      "op 141 i:2 i:2\n"
      "op 200 i:3\n");
  ASSERT_EQ(CreateAnimationObject(&g_AdvObjectManager, 300, kLayerTopMost, 0, u"fx", 1, 3, 100, true, false, true),
            hr::Ok);
  ASSERT_EQ(Tick(), hr::Ok);
  ASSERT_EQ(Log(), std::vector<std::string>({"0:1"}));
  ExpectGolden("advobject/script_scene_start.png");
  ASSERT_EQ(Ticks(15), hr::Ok);  // 256 ms in
  EXPECT_TRUE(Log().size() == 1u);
  ExpectGolden("advobject/script_scene_mid.png");
  // That makes 46 ticks, or 736 ms, well past the 480 ms motions, so both waits have ended and op
  // 141 has deleted object 12.
  ASSERT_EQ(Ticks(30), hr::Ok);
  ASSERT_EQ(Log(), std::vector<std::string>({"0:1", "0:2", "0:3"}));
  EXPECT_EQ(Obj(12), nullptr);
  // The move was relative: 300 + 320 = 620 and 650 - 120 = 530.
  EXPECT_EQ(Pos(11).x, 620);
  EXPECT_EQ(Pos(11).y, 530);
  ExpectGolden("advobject/script_scene_end.png");
}

}  // namespace
}  // namespace objscript
