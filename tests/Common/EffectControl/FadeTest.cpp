// Colour fades over a real task frame.
#include "Common/EffectControl/Transition/Fade.h"

#include <gtest/gtest.h>

#include "Common/EffectControl/TransitionFixture.h"

namespace transtest {
namespace {

constexpr u32 kColour = 0x00306090;  // COLORREF: red 0x90, green 0x60, blue 0x30
constexpr u32 kColourArgb = 0xFF906030u;

CTWrok_Fade* FadeOf(CTaskInfo* task) {
  CTWrok_Fade* w = nullptr;
  EXPECT_EQ(GetFadeWork(task, &w), hr::Ok);
  return w;
}

bool AllPixels(const g::Image& image, u32 argb) {
  for (u32 p : image.pixels)
    if ((p | 0xFF000000u) != argb) return false;
  return true;
}

TEST_F(TransitionTest, FadeAlphaFollowsTheTime) {
  struct {
    bool fadeIn;
    u32 ms;
    u8 alpha[3];  // at 0, 500 and 1000 ms
  } cases[] = {{false, 1000, {0, 127, 255}}, {true, 1000, {255, 127, 0}}};
  for (const auto& c : cases) {
    CTaskInfo*& cell = cells_[c.fadeIn];
    ASSERT_EQ(CreateFadeTask(&cell, nullptr, c.ms, kColour, c.fadeIn, 0, 0, kDrawPriority), hr::Ok);
    CTWrok_Fade* f = FadeOf(cell);
    EXPECT_EQ(f->Alpha(), c.alpha[0]);
    f->Step(500);
    EXPECT_EQ(f->Alpha(), c.alpha[1]);
    EXPECT_TRUE(IsFadeRunning(cell));
    f->Step(600);
    EXPECT_EQ(f->Alpha(), c.alpha[2]);
    EXPECT_FALSE(IsFadeRunning(cell));
    EXPECT_EQ(f->Elapsed(), 1000u);
  }
  // 0 ms is complete at once; above 30000 runs 30000.
  ASSERT_EQ(CreateFadeTask(&cells_[2], nullptr, 0, kColour, false, 0, 0, kDrawPriority), hr::Ok);
  EXPECT_FALSE(IsFadeRunning(cells_[2]));
  EXPECT_EQ(FadeOf(cells_[2])->Alpha(), 255);
  ASSERT_EQ(CreateFadeTask(&cells_[3], nullptr, 40000, kColour, false, 0, 0, kDrawPriority), hr::Ok);
  EXPECT_EQ(FadeOf(cells_[3])->Duration(), 30000u);
  // A paused fade keeps its alpha and time, and resumes from there.
  CTWrok_Fade* f = FadeOf(cells_[3]);
  f->Step(3000);
  EXPECT_EQ(SetFadePause(cells_[3], true), hr::Ok);
  EXPECT_TRUE(IsFadePaused(cells_[3]));
  const u8 held = f->Alpha();
  f->Step(5000);
  EXPECT_EQ(f->Alpha(), held);
  EXPECT_EQ(f->Elapsed(), 3000u);
  EXPECT_EQ(SetFadePause(cells_[3], false), hr::Ok);
  f->Step(3000);
  EXPECT_EQ(f->Elapsed(), 6000u);
  // Null tasks and tasks of another kind.
  EXPECT_EQ(SetFadePause(nullptr, true), hr::False);
  EXPECT_FALSE(IsFadeRunning(nullptr));
  EXPECT_FALSE(IsFadeRunning(background_));
  EXPECT_EQ(SetFadePause(background_, true), hr::BadCast);
}

TEST_F(TransitionTest, FadeBlendSlots) {
  EXPECT_EQ(CreateFadeTask(&cell_, nullptr, 100, kColour, false, 8, 0, kDrawPriority), hr::InvalidArg);
  EXPECT_EQ(cell_, nullptr);
  // Slot 4 has no rectangle drawing: the fade runs and each draw is traced.
  ASSERT_EQ(CreateFadeTask(&cell_, nullptr, 100, kColour, false, 4, 0, kDrawPriority), hr::Ok);
  trace_.Clear();
  Frame(16);
  Frame(16);
  EXPECT_GE(trace_.Count(u"error"), 2u);
  // The default cover: black, opaque from the first frame, above the scene.
  TaskKill(cell_);
  ASSERT_EQ(CreateFadeTaskDefault(&cells_[0], nullptr), hr::Ok);
  EXPECT_EQ(cells_[0]->DrawPriority(), 0xFFFFFFF0u);
  Frame(16);
  Frame(16);
  EXPECT_TRUE(AllPixels(Screen(), 0xFF000000u));
}

// The fade out over the old picture: nothing at the start, half way in the
// middle (golden), the colour alone at the end, and it stays.
TEST_F(TransitionTest, FadeOutHoldsItsColour) {
  Show(a_);
  Frame(16);
  const g::Image before = Screen();
  ASSERT_EQ(CreateFadeTask(&cell_, nullptr, 1000, kColour, false, 0, 0, kDrawPriority), hr::Ok);
  Frame(0);
  EXPECT_TRUE(Screen() == before);
  Frame(500);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "transitions/fade_out_050.png", &report)) << report;
  Frame(500);
  EXPECT_TRUE(AllPixels(Screen(), kColourArgb));
  Frame(500);
  EXPECT_TRUE(AllPixels(Screen(), kColourArgb));
  EXPECT_NE(cell_, nullptr);
}

}  // namespace
}  // namespace transtest
