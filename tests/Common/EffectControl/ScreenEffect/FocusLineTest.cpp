// Focus lines: presets, spawning, ageing, geometry, the blink of the blur,
// the task's timing, refusals of bad blocks, and a golden frame.
#include <array>
#include <cmath>

#include "Common/EffectControl/ScreenEffect/EffectFixture.h"
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"

namespace fxtest {
namespace {

// A fixed sequence for the lines' lengths, widths and angles.
u32 g_seed = 1;
// A linear congruential step on g_seed, wrapping modulo 2^32, that returns 15 bits, 0 to 32767.
// From seed 1 the state becomes 1103527590 and the result is 16838. The state carries over between
// calls and tests, so a test that needs a repeatable sequence must set g_seed first.
u32 SeededRandom() {
  g_seed = g_seed * 1103515245u + 12345u;
  return (g_seed >> 16) & 0x7FFF;
}

// A bare line set on the seeded sequence.
struct LineSetup {
  u32 capacity, perSpawn, interval, life;
  // Lengths are fractions of the way from a line's outer point to the centre: at 0.5 the tip stops
  // half way.
  float lengthMin, lengthMax;
  i32 widthMin = 4, widthMax = 10;
};
// A failed ASSERT here leaves only this helper. The calling test goes on with a partly configured
// set, and its later checks may fail as a consequence.
void Configure(CFocusLine* lines, const LineSetup& c) {
  lines->SetRandom(&SeededRandom);
  ASSERT_EQ(lines->SetCapacity(c.capacity), hr::Ok);
  ASSERT_EQ(lines->SetLinesPerSpawn(c.perSpawn), hr::Ok);
  ASSERT_EQ(lines->SetSpawnInterval(c.interval), hr::Ok);
  ASSERT_EQ(lines->SetLife(c.life), hr::Ok);
  ASSERT_EQ(lines->SetLengthRange(c.lengthMin, c.lengthMax), hr::Ok);
  ASSERT_EQ(lines->SetWidthRange(c.widthMin, c.widthMax), hr::Ok);
}

FocusLineParams Preset(u32 row, bool blur = false, bool blink = false) {
  FocusLineParams p{};
  EXPECT_EQ(SetFocusLinePreset(&p, row, nullptr, 0xFFFFFF, blur, blink), hr::Ok);
  return p;
}

TEST(FocusLinePreset, RowsCentreColourAndFlags) {
  FocusLineParams p{};
  EXPECT_EQ(SetFocusLinePreset(&p, 12, nullptr, 0, false, false), hr::InvalidArg);
  EXPECT_EQ(SetFocusLinePreset(nullptr, 0, nullptr, 0, false, false), hr::InvalidArg);
  ASSERT_EQ(SetFocusLinePreset(&p, 4, nullptr, 0x123456, false, true), hr::Ok);
  EXPECT_EQ(p.centerX, 640);
  EXPECT_EQ(p.centerY, 360);
  EXPECT_EQ(p.flags, 0u) << "blink without blur";
  EXPECT_EQ(p.color, 0x123456u);
  EXPECT_EQ(p.linesPerSpawn, 4u);
  EXPECT_EQ(p.blurStrength, 200u);
  EXPECT_EQ(p.alpha, 158u);
  EXPECT_EQ(p.widthMin, 8);
  EXPECT_EQ(p.widthMax, 20);
  const Point at{100, 50};
  ASSERT_EQ(SetFocusLinePreset(&p, 11, &at, 0, true, true), hr::Ok);
  EXPECT_EQ(p.centerX, 100);
  EXPECT_EQ(p.centerY, 50);
  EXPECT_EQ(p.flags, kFocusLineBlur | kFocusLineBlink);
  EXPECT_FLOAT_EQ(p.lengthMax, 1.0f);
  // All rows share the interval and the life. The task tests below count on these values: 16 ms
  // gives 8 spawns, and a line is gone after 200 ms.
  for (const FocusLineParams& row : FocusLinePresetTable) {
    EXPECT_EQ(row.spawnInterval, 2u);
    EXPECT_EQ(row.life, 200u);
  }
}

TEST(FocusLineVertices, GrowthAndFadeOverTheLife) {
  // A line along the x axis: it starts at (100, 200), its full tip vector is (40, 0) and its half
  // width is 3 in y. Growth and width can then be read from single coordinates.
  FocusLineRecord line{};
  line.outerX = 100;
  line.outerY = 200;
  line.tipX = 40;
  line.tipY = 0;
  line.sideX = 0;
  line.sideY = 3;
  line.red = 0x11;
  line.green = 0x22;
  line.blue = 0x33;
  // Size grows with 2t up to t = 0.5: at 0.25 the tip is at 100 + 40 / 2 = 120 and the side at 200
  // + 3 / 2 = 201.5. After that the opacity falls with 2 - 2t, cut to whole numbers at each step:
  // at 0.75, 255 x 0.5 gives 127, and 127 x 200 / 255 gives 99.
  struct Case {
    float t;
    float tipX, sideY;  // T.x and P.y
    u32 solidAlpha;
  } cases[] = {
      {0.0f, 100, 200, 200},  // nothing grown yet, fully opaque (A = 200)
      {0.25f, 120, 201.5f, 200},
      {0.5f, 140, 203, 200},  // full size; the fade starts here
      {0.75f, 140, 203, 99},  // 127 x 200 / 255
      {0.99f, 140, 203, 3},   // 5 x 200 / 255
  };
  for (const Case& c : cases) {
    line.progress = c.t;
    RectVertex v[6];
    BuildFocusLineVertices(line, 200, v);
    EXPECT_FLOAT_EQ(v[0].x, c.tipX) << c.t;
    EXPECT_FLOAT_EQ(v[2].y, c.sideY) << c.t;
    // The second side mirrors the first about y = 200, so the two heights add up to 400.
    EXPECT_FLOAT_EQ(v[4].y, 400 - c.sideY) << c.t;
    EXPECT_EQ(v[1].diffuse, c.solidAlpha << 24 | 0x112233u) << c.t;
    EXPECT_EQ(v[5].diffuse, v[1].diffuse);
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(v[i].diffuse, 0x112233u) << "edges and tip are clear";
    EXPECT_EQ(v[1].x, 100.0f);
    EXPECT_EQ(v[3].x, v[0].x);
  }
}

class FocusLines : public EffectTest {
 protected:
  // The result stays null when the lookup fails, so callers check it before use. The cell is
  // emptied when the task ends, and Work must not be called after that.
  CTWork_FocusLine* Work() {
    CTWork_FocusLine* w = nullptr;
    EXPECT_EQ(GetFocusLineWork(cell, &w), hr::Ok);
    return w;
  }
  // The seed is reset and the random source replaced before any frame runs, so the lines follow
  // the same sequence in each test. A time of 0 makes the task endless.
  CTWork_FocusLine* Start(const FocusLineParams& p, u32 ms) {
    g_seed = 7;
    EXPECT_EQ(CreateFocusLineTask(&cell, nullptr, ms, &p, 100, 200, true), hr::Ok);
    CTWork_FocusLine* w = Work();
    if (w) w->lines.SetRandom(&SeededRandom);
    return w;
  }
};

TEST_F(FocusLines, SpawnCountsFollowIntervalAndFrameTime) {
  CTWork_FocusLine* w = Start(Preset(0), 0);
  ASSERT_TRUE(w);
  Steps(1, 16);  // the task's first frame (attached in it)
  // Steps shows the task again when it returns, so it is hidden once more to spare the slow
  // drawing.
  TaskHide(cell);
  const u32 before = w->lines.GetLineCount();
  ASSERT_TRUE(Step(16));
  // The row spawns 2 lines every 2 ms, so 16 ms gives 8 spawns of 2 lines. None of the earlier
  // lines is old enough to leave in between.
  EXPECT_EQ(w->lines.GetLineCount() - before, 16u) << "2 lines every 2 ms";
  CFocusLine alone;
  Configure(&alone, {1000, 2, 2, 200, 0.3f, 0.6f});
  alone.Update(100);
  EXPECT_EQ(alone.GetLineCount(), 100u);
  // At 60 frames a second about 200 lines live at once, under the capacity.
  for (int i = 0; i < 30; ++i) alone.Update(16);
  // One line a millisecond over a life of 200 ms settles at 200. Lines come and go in whole 16 ms
  // frames, hence a tolerance of one frame's worth.
  EXPECT_NEAR(alone.GetLineCount(), 200.0, 16.0);
}

TEST_F(FocusLines, LinesAgeAndLeaveAtTheirLife) {
  CFocusLine lines;
  Configure(&lines, {10, 1, 1000, 200, 0.3f, 0.6f});
  // The interval equals the step, so exactly one spawn falls due. The new line is not aged by the
  // update that creates it.
  lines.Update(1000);  // one line, elapsed 0
  ASSERT_EQ(lines.GetLineCount(), 1u);
  // With spawning off, the later updates can only age the one line: 50 / 200 = 0.25, then 150 /
  // 200 = 0.75. At 199 ms it still lives and at 200 ms it is removed.
  lines.SetSpawning(false);
  lines.Update(50);
  EXPECT_FLOAT_EQ(lines.Lines().front().progress, 0.25f);
  lines.Update(100);
  EXPECT_FLOAT_EQ(lines.Lines().front().progress, 0.75f);
  lines.Update(49);
  EXPECT_EQ(lines.GetLineCount(), 1u);
  lines.Update(1);
  EXPECT_EQ(lines.GetLineCount(), 0u) << "removed when its elapsed time reaches its life";
}

TEST_F(FocusLines, OuterPointsCircleTheScreenMiddleAndPointAtTheCentre) {
  CFocusLine lines;
  // Equal minimum and maximum pin the length to 0.5 and the width to 10, so only the angle varies
  // and the geometry can be checked exactly.
  Configure(&lines, {100, 50, 1, 1000, 0.5f, 0.5f, 10, 10});
  lines.SetCenter(100, 600);
  lines.Update(1);
  ASSERT_EQ(lines.GetLineCount(), 50u);
  // Half diagonal of the screen grown by the width.
  const double radius = std::sqrt(650.0 * 650.0 + 370.0 * 370.0);
  // The radius is about 747.9, more than the screen's half diagonal of about 734.3, so no angle
  // can put a start on the screen. The side vector is half the width, 10 / 2 = 5.
  for (const FocusLineRecord& l : lines.Lines()) {
    EXPECT_NEAR(std::hypot(l.outerX - 640.0, l.outerY - 360.0), radius, 0.01);
    EXPECT_NEAR(l.outerX + 2 * l.tipX, 100.0, 0.01) << "the tip vector reaches half way";
    EXPECT_NEAR(l.outerY + 2 * l.tipY, 600.0, 0.01);
    EXPECT_NEAR(std::hypot(l.sideX, l.sideY), 5.0, 1e-4);
    EXPECT_NEAR(l.sideX * l.tipX + l.sideY * l.tipY, 0.0, 1e-2) << "sides are normal to the line";
    // Off the screen: the start lies outside the 1280 x 720 rectangle.
    EXPECT_TRUE(l.outerX < 0 || l.outerX > 1280 || l.outerY < 0 || l.outerY > 720);
  }
  // Moving the centre re-aims every line at the next update.
  lines.SetSpawning(false);
  // No new lines can appear now, so the loop sees only lines that were aimed at (100, 600) before.
  // The tip vectors must therefore be worked out again in each update, not just at the spawn.
  lines.SetCenter(640, 360);
  lines.Update(1);
  for (const FocusLineRecord& l : lines.Lines()) EXPECT_NEAR(l.outerX + 2 * l.tipX, 640.0, 0.01);
}

TEST_F(FocusLines, ZeroLengthLinesAreNotSpawned) {
  CFocusLine lines;
  Configure(&lines, {100, 10, 10, 100, 0.0f, 0.0f});
  // Five spawns of 10 lines fall due and all are dropped. SpawnLine reports this as hr::False, not
  // as an invalid argument.
  lines.Update(50);
  EXPECT_EQ(lines.GetLineCount(), 0u) << "a line without length has no direction";
  EXPECT_EQ(lines.SpawnLine(), hr::False);
  // Drawing the empty set is fine.
  ASSERT_EQ(TheGraphics().BeginScene(), hr::Ok);
  EXPECT_EQ(lines.Draw(), hr::Ok);
  TheGraphics().EndScene();
}

TEST_F(FocusLines, FullListDropsLinesAndLoweredCapacityNeverOverdraws) {
  CFocusLine lines;
  Configure(&lines, {20, 100, 1, 1000, 0.3f, 0.6f});
  // 3 ms asks for 300 lines, but the list stops at its capacity of 20.
  lines.Update(3);
  EXPECT_EQ(lines.GetLineCount(), 20u);
  EXPECT_EQ(lines.SpawnLine(), hr::False);
  // Lowering the capacity keeps the 20 living lines while the vertex array now holds only 5. Draw
  // has to limit itself to the capacity, not to the line count, or it would write past the array.
  ASSERT_EQ(lines.SetCapacity(5), hr::Ok);
  EXPECT_EQ(lines.GetLineCount(), 20u);
  ASSERT_EQ(TheGraphics().BeginScene(), hr::Ok);
  EXPECT_EQ(lines.Draw(), hr::Ok) << "draws 5 lines from a 5-line array";
  lines.ReleaseVertices();
  // Lines are still alive here, so it is the missing vertex array that makes Draw answer
  // hr::NotReady.
  EXPECT_EQ(lines.Draw(), hr::NotReady);
  TheGraphics().EndScene();
}

TEST_F(FocusLines, SettersRefuseValuesOutOfRange) {
  CFocusLine lines;
  // The setters run while the table is filled, in the order listed and on one object; the loop
  // only looks at the stored results. In the last case the difference of the two widths,
  // 4294967294, does not fit in an i32.
  struct Case {
    const char* what;
    HRESULT got;
  } cases[] = {
      {"capacity 0", lines.SetCapacity(0)},
      {"capacity 4001", lines.SetCapacity(4001)},
      {"interval 0", lines.SetSpawnInterval(0)},
      {"interval 1001", lines.SetSpawnInterval(1001)},
      {"lines 0", lines.SetLinesPerSpawn(0)},
      {"lines 101", lines.SetLinesPerSpawn(101)},
      {"life 0", lines.SetLife(0)},
      {"life 1001", lines.SetLife(1001)},
      {"blend 8", lines.SetBlendMode(8)},
      {"empty area", lines.SetArea(std::array<Rect, 1>{Rect{10, 10, 10, 20}}.data())},
      {"null centre", lines.SetCenter(nullptr)},
      {"length NaN", lines.SetLengthRange(std::nanf(""), 1.0f)},
      {"length huge", lines.SetLengthRange(0.0f, 1e30f)},
      {"width span", lines.SetWidthRange(-2147483647, 2147483647)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, hr::InvalidArg) << c.what;
  // A refused value must not be stored: the capacity is still its initial 0.
  EXPECT_EQ(lines.GetCapacity(), 0u);
  // Nothing spawns and nothing hangs without a valid interval.
  EXPECT_EQ(lines.Update(100), hr::Ok);
  EXPECT_EQ(lines.GetLineCount(), 0u);
}

TEST_F(FocusLines, BadBlocksAreRefusedAndLeaveNoTask) {
  const FocusLineParams good = Preset(0);
  // Each refusal says which value it refuses, and the task that does not
  // start says so too.
  struct Case {
    // Each spoil function changes one value of a fresh copy of the good block, so a refusal can
    // come from that value alone.
    const char* what;
    void (*spoil)(FocusLineParams&);
    const char16_t* told;
  } cases[] = {
      {"lines per spawn 0", [](FocusLineParams& p) { p.linesPerSpawn = 0; }, u"0 lines a spawn is not 1 to 100"},
      {"lines per spawn 101", [](FocusLineParams& p) { p.linesPerSpawn = 101; }, u"101 lines a spawn is not 1 to 100"},
      {"interval 0", [](FocusLineParams& p) { p.spawnInterval = 0; }, u"a spawn interval of 0 ms is not 1 to 1000"},
      {"interval 1001", [](FocusLineParams& p) { p.spawnInterval = 1001; },
       u"a spawn interval of 1001 ms is not 1 to 1000"},
      {"life 0", [](FocusLineParams& p) { p.life = 0; }, u"a life of 0 ms is not 1 to 1000"},
      {"life 1001", [](FocusLineParams& p) { p.life = 1001; }, u"a life of 1001 ms is not 1 to 1000"},
  };
  for (const Case& c : cases) {
    FocusLineParams p = good;
    c.spoil(p);
    // Cleared for each case so that the exact count of 1 below is not raised by messages of
    // earlier cases.
    trace.Clear();
    EXPECT_EQ(CreateFocusLineTask(&cell, nullptr, 0, &p, 1, 1, false), hr::InvalidArg) << c.what;
    EXPECT_EQ(cell, nullptr) << c.what;
    EXPECT_EQ(trace.Count(kTraceError, c.told), 1u) << c.what;
    EXPECT_GE(trace.Count(kTraceError, u"error"), 1u) << c.what;
  }
  EXPECT_EQ(CreateFocusLineTask(&cell, nullptr, 0, nullptr, 1, 1, false), hr::InvalidArg);
  EXPECT_EQ(cell, nullptr);
}

TEST_F(FocusLines, TimedTaskStopsSpawningThenEndsWithItsLastLine) {
  CTWork_FocusLine* w = Start(Preset(0), 1000);
  ASSERT_TRUE(w);
  u32 ms = 0, spawningStoppedAt = 0;
  TaskHide(cell);
  // Stepped by hand because the state is looked at after every frame. The limit of 3000 ms ends
  // the loop if the task never does, and the check after it then fails.
  while (cell && ms < 3000) {
    ASSERT_TRUE(Step(16));
    ms += 16;
    // The cell is tested first, since the step may just have ended the task and Work needs a
    // living one.
    if (cell && !spawningStoppedAt && !Work()->lines.IsSpawning()) spawningStoppedAt = ms;
  }
  EXPECT_EQ(cell, nullptr);
  // The first frame only attaches the task; spawning stops once 1000 ms have passed.
  EXPECT_EQ(spawningStoppedAt, 1024u);
  EXPECT_NEAR(static_cast<double>(ms), 1024.0 + 200.0, 20.0) << "the last line lives 200 ms";
}

TEST_F(FocusLines, StoppedEndlessTaskEndsAndSpawningSwitch) {
  CTWork_FocusLine* w = Start(Preset(1), 0);
  ASSERT_TRUE(w);
  Steps(20, 16);
  ASSERT_TRUE(cell);
  EXPECT_EQ(SetFocusLineSpawning(cell, false), hr::Ok);
  // Switching off also clears the spawn timer, so no leftover time is carried into the next start.
  EXPECT_EQ(Work()->lines.GetSpawnTimer(), 0u);
  // 20 x 16 = 320 ms, longer than the 200 ms life, so every line has gone by the end.
  Steps(20, 16);
  EXPECT_TRUE(cell) << "an untimed task with spawning off keeps running with no lines";
  EXPECT_EQ(Work()->lines.GetLineCount(), 0u);
  EXPECT_EQ(SetFocusLineSpawning(cell, true), hr::Ok);
  Steps(3, 16);
  EXPECT_GT(Work()->lines.GetLineCount(), 0u);
  EXPECT_EQ(StopFocusLine(cell), hr::Ok);
  // The last lines need 200 ms, 13 frames of 16 ms, which leaves two frames to spare.
  EXPECT_LE(StepsUntilGone(16), 15u);
  EXPECT_EQ(StopFocusLine(nullptr), hr::InvalidArg);
}

TEST_F(FocusLines, BlinkFlipsTheBlurStepEverySecondFrame) {
  CTWork_FocusLine* w = Start(Preset(2, true, true), 0);
  ASSERT_TRUE(w);
  Steps(1, 16);  // attached
  // Only drawing is hidden; the update that advances the blink timer still runs in each frame.
  TaskHide(cell);
  std::vector<float> steps;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(Step(16));
    steps.push_back(w->lines.GetBlurStep());
  }
  // The timer restarts at 0 when it reaches 30: 16, 32 -> flip, 16, 32 -> flip ...
  EXPECT_EQ(steps, (std::vector<float>{1.0f, 1.0f, 1.0f, 0.8f, 0.8f, 1.0f}));
  // Without blink, or with blur strength 0, the step stays 1.0.
  CFocusLine plain;
  plain.SetFlags(kFocusLineBlink);
  // 160 ms is long enough for several flips, so a step that wrongly blinked would show.
  for (int i = 0; i < 10; ++i) {
    plain.Update(16);
    EXPECT_EQ(plain.GetBlurStep(), 1.0f);
  }
}

TEST_F(FocusLines, GatedOffDrawsNothingButKeepsRunning) {
  CTWork_FocusLine* w = Start(Preset(8, true), 0);
  ASSERT_TRUE(w);
  g_SystemInf.SetTransitionFlags(0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(DrawnStep(16));
  // The shot is kept in a variable because Backdrop paints over the back buffer. Taking both
  // inside one comparison would leave their order open.
  g::Image shot = Shot();
  EXPECT_EQ(shot, Backdrop());
  EXPECT_GT(w->lines.GetLineCount(), 0u);
  g_SystemInf.SetTransitionFlags(1);
  // The lines went on ageing and spawning while unseen, so the first frame after the switch
  // already has some to draw.
  ASSERT_TRUE(DrawnStep(16));
  shot = Shot();
  EXPECT_NE(shot, Backdrop());
}

TEST_F(FocusLines, GoldenWithZoomBlurAfterHalfASecond) {
  FocusLineParams p{};
  const Point at{760, 300};
  ASSERT_EQ(SetFocusLinePreset(&p, 7, &at, 0xF0F0FF, true, false), hr::Ok);
  ASSERT_TRUE(Start(p, 0));
  // 480 ms pass hidden and only the 31st frame is drawn. The golden image depends on the seed set
  // in Start, the frame time, the number of frames and the order of random calls; changing any of
  // them can change the picture.
  Steps(30, 16);
  ASSERT_TRUE(DrawnStep(16));
  ExpectGolden("focus_lines.png");
}

}  // namespace
}  // namespace fxtest
