// The time rules of the transitions: clamps, fixed-point progress and the
// geometry their drawing starts from.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/EffectControl/Transition/MaskFade.h"
#include "Common/EffectControl/Transition/Mosaic.h"
#include "Common/EffectControl/Transition/RollFlip.h"
#include "Common/EffectControl/Transition/Scroll.h"
#include "Common/EffectControl/Transition/Wipe.h"
#include "Common/EffectControl/Transition/Zoom.h"
#include "Common/EffectControl/TransitionFixture.h"
#include "Lib/app/DataFault.h"
#include "lwfixture/lib/ArcWriter.h"
#include "platform/base/Text.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"

namespace transtest {
namespace {

// The work of the transition just created in the cell.
template <class Work>
Work* Made(CTaskInfo* cell) {
  Work* w = dynamic_cast<Work*>(cell ? cell->Work() : nullptr);
  EXPECT_NE(w, nullptr);
  return w;
}

TEST_F(TransitionTest, CrossFadeAndDissolveProgress) {
  CTWork_Trans_CrossFade cf;
  cf.duration = 1000;
  struct {
    u32 step, progress;
    bool over;
  } fade[] = {{0, 0, false}, {500, 128, false}, {499, 255, false}, {1, 256, true}};
  for (const auto& s : fade) {
    EXPECT_EQ(cf.Step(s.step), s.over);
    EXPECT_EQ(cf.progress, s.progress);
  }
  // Dissolve of 1000 ms: the new scene added with 128 after 250 ms, the old
  // one added with 128 after 750 ms.
  CTWork_Trans_Dissolve d;
  d.duration = 1000;
  d.half = 500;
  d.Step(250);
  EXPECT_EQ(d.firstHalf, 1);
  EXPECT_EQ(d.level, 128u);
  d.Step(500);
  EXPECT_EQ(d.firstHalf, 0);
  EXPECT_EQ(d.level, 128u);
  // Dissolve of 1 ms: half is 0, so it is always in the second half.
  CTWork_Trans_Dissolve one;
  one.duration = 1;
  one.half = 0;
  EXPECT_FALSE(one.Step(0));
  EXPECT_EQ(one.level, 255u);
  EXPECT_TRUE(one.Step(1));
  EXPECT_EQ(one.level, 0u);
  // Durations: 0 runs 1 ms, above 30000 runs 30000.
  ASSERT_EQ(CreateTransCrossFadeTask(&cell_, nullptr, 0, kDrawPriority), hr::Ok);
  EXPECT_EQ(Made<CTWork_Trans_CrossFade>(cell_)->duration, 1u);
  CTaskInfo*& other = cells_[0];
  ASSERT_EQ(CreateTransDissolveTask(&other, nullptr, 40000, kDrawPriority), hr::Ok);
  EXPECT_EQ(Made<CTWork_Trans_Dissolve>(other)->duration, 30000u);
  EXPECT_EQ(Made<CTWork_Trans_Dissolve>(other)->half, 15000u);
  EXPECT_EQ(Made<CTWork_Trans_Dissolve>(other)->Name(), u"Dissolve");
  EXPECT_EQ(cell_->MovePriority(), kTransitionMovePriority);
  EXPECT_EQ(cell_->DrawPriority(), kDrawPriority);
}

TEST_F(TransitionTest, MosaicBlocksGrowAndShrink) {
  ASSERT_EQ(CreateTransMosaicTask(&cell_, nullptr, 1000, kDrawPriority), hr::Ok);
  auto* m = Made<CTWork_Trans_Mosaic>(cell_);
  struct {
    u32 at, block;
  } table[] = {{0, 1}, {100, 1}, {250, 12}, {400, 51}, {500, 100}, {600, 51}, {750, 12}, {1000, 1}};
  for (const auto& t : table) {
    m->elapsed = 0;
    m->Step(t.at);
    EXPECT_EQ(m->block, t.block) << t.at;
  }
  CTaskInfo*& shortOne = cells_[1];
  ASSERT_EQ(CreateTransMosaicTask(&shortOne, nullptr, 3, kDrawPriority), hr::Ok);
  EXPECT_EQ(Made<CTWork_Trans_Mosaic>(shortOne)->duration, 10u);
}

TEST_F(TransitionTest, RollFlipKindsAndAngle) {
  struct {
    u32 kind;
    u8 vertical, turnIn;
  } kinds[] = {{0, 1, 1}, {1, 0, 1}, {2, 1, 0}, {3, 0, 0}, {7, 1, 1}};
  for (const auto& k : kinds) {
    CTaskInfo*& cell = cells_[2];
    ASSERT_EQ(CreateTransRollFlipTask(&cell, nullptr, 0, k.kind, kDrawPriority), hr::Ok);
    auto* r = Made<CTWork_Trans_RollFlip>(cell);
    EXPECT_EQ(r->verticalAxis, k.vertical) << k.kind;
    EXPECT_EQ(r->turnIn, k.turnIn) << k.kind;
    EXPECT_EQ(r->duration, 1u);
    EXPECT_EQ(r->angle, 0.0f);
    TaskKill(cell);
  }
  CTWork_Trans_RollFlip r;
  r.duration = 1000;
  EXPECT_FALSE(r.Step(500));
  EXPECT_FLOAT_EQ(r.angle, 0.5f * 1.5707964f);
  EXPECT_TRUE(r.Step(600));
  EXPECT_EQ(r.elapsed, 1000u);
  EXPECT_EQ(r.angle, 1.5707964f);
}

TEST_F(TransitionTest, ScrollAndSlidePositions) {
  // Up over 1000 ms with distance -1: after 500 ms the old screen at -360.
  ASSERT_EQ(CreateTransScrollTask(&cell_, nullptr, 1000, scrolldir::Up, 0xFFFFFFFFu, kDrawPriority), hr::Ok);
  auto* s = Made<CTWork_Trans_Scroll>(cell_);
  EXPECT_EQ(s->distance, 720u);
  s->Step(500);
  EXPECT_EQ(s->Advance(), 360);
  s->Step(500);
  EXPECT_EQ(s->Advance(), 720);
  // Direction 5 is 1 (right); a distance of 2000 to the right is 1280.
  CTaskInfo*& right = cells_[3];
  ASSERT_EQ(CreateTransScrollTask(&right, nullptr, 1000, 5, 2000, kDrawPriority), hr::Ok);
  EXPECT_EQ(Made<CTWork_Trans_Scroll>(right)->direction, scrolldir::Right);
  EXPECT_EQ(Made<CTWork_Trans_Scroll>(right)->distance, 1280u);
  EXPECT_EQ(std::u16string(ScrollDirectionName(1)), u"right");
  EXPECT_EQ(std::u16string(ScrollDirectionName(0x104)), u"invalid");
  EXPECT_EQ(std::u16string(ScrollDirectionName(0x203)), u"left");

  struct {
    u32 direction;
    i32 x, y;
  } slides[] = {{3, 1280, 720}, {9, 1280, -720}, {6, -1280, 0}, {0, 0, -720}};
  for (const auto& d : slides) {
    CTaskInfo*& cell = cells_[4];
    ASSERT_EQ(CreateTransSlideInTask(&cell, nullptr, 1000, d.direction, kDrawPriority), hr::Ok);
    auto* w = Made<CTWork_Trans_Slide>(cell);
    EXPECT_EQ(w->targetX, d.x) << d.direction;
    EXPECT_EQ(w->targetY, d.y) << d.direction;
    EXPECT_FALSE(w->Step(250));
    EXPECT_EQ(w->offsetX, d.x / 4);
    EXPECT_EQ(w->offsetY, d.y / 4);
    EXPECT_TRUE(w->Step(750));
    EXPECT_EQ(w->offsetX, d.x);
    EXPECT_EQ(w->offsetY, d.y);
    TaskKill(cell);
  }
}

TEST_F(TransitionTest, WipeGeometry) {
  CTWork_Trans_Wipe w;
  w.Setup(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(w.travel, 1280.0f);
  EXPECT_FLOAT_EQ(w.startX, 0.0f);
  EXPECT_FLOAT_EQ(w.startY, 0.0f);
  EXPECT_FLOAT_EQ(w.bandY, 720.0f);
  w.Setup(std::numbers::pi_v<float> / 4, 100.0f);
  EXPECT_NEAR(w.travel, 2 * 707.1f + 100.0f, 0.1f);
  w.duration = 1000;
  w.Step(500);
  EXPECT_NEAR(w.front, w.travel / 2, 0.01f);
  // The band is limited to 1000 pixels.
  ASSERT_EQ(CreateTransWipeTask(&cell_, nullptr, 1000, 0.0f, 5000, kDrawPriority), hr::Ok);
  auto* made = Made<CTWork_Trans_Wipe>(cell_);
  EXPECT_FLOAT_EQ(made->softWidth, 1000.0f);
  EXPECT_FLOAT_EQ(made->travel, 2280.0f);
}

TEST_F(TransitionTest, ZoomSteps) {
  // Kind 0, factor 50, no easing: 51 times at the start.
  ASSERT_EQ(CreateTransZoomTask(&cell_, nullptr, 1000, 0x1005, 80.0f, kDrawPriority), hr::Ok);
  auto* z = Made<CTWork_Trans_Zoom>(cell_);
  EXPECT_EQ(z->factor, 50.0f);
  EXPECT_EQ(z->easing, zoomease::FifthPower);
  EXPECT_EQ(z->scale, 51.0f);
  EXPECT_EQ(z->alpha, 255);
  EXPECT_EQ(ZoomSourceRect(51.0f), (Rect{627, 352, 653, 368}));
  EXPECT_EQ(ZoomSourceRect(1.0f), (Rect{0, 0, 1280, 720}));
  // Easing at half time.
  CTWork_Trans_Zoom e;
  e.easing = zoomease::FifthPower;
  EXPECT_FLOAT_EQ(e.Ease(0.5f), 0.03125f);
  e.easing = zoomease::FifthRoot;
  EXPECT_NEAR(e.Ease(0.5f), 0.8706f, 0.0001f);
  e.easing = 0x3000;
  EXPECT_FLOAT_EQ(e.Ease(0.5f), 0.5f);
  // Kind 2 at exactly half time shows the old screen at factor + 1; just
  // after, the new scene at almost the same magnification.
  CTWork_Trans_Zoom t;
  t.duration = 1000;
  t.factor = 4.0f;
  t.StepThrough(500);
  EXPECT_EQ(t.alpha, 255);
  EXPECT_FLOAT_EQ(t.scale, 5.0f);
  t.StepThrough(1);
  EXPECT_EQ(t.alpha, 0);
  EXPECT_NEAR(t.scale, 5.0f, 0.1f);
  // Kind 3 keeps a second scale for the old screen.
  CTWork_Trans_Zoom c;
  c.duration = 1000;
  c.factor = 2.0f;
  EXPECT_TRUE(c.Step(1000, true, true));
  EXPECT_FLOAT_EQ(c.scale, 1.0f);
  EXPECT_EQ(c.alpha, 0);
  EXPECT_FLOAT_EQ(c.secondScale, 3.0f);
  // A duration below 10 ms runs 10 ms; a zero magnification has no rectangle.
  CTaskInfo*& quick = cells_[5];
  ASSERT_EQ(CreateTransZoomTask(&quick, nullptr, 2, 1, -1.0f, kDrawPriority), hr::Ok);
  EXPECT_EQ(Made<CTWork_Trans_Zoom>(quick)->duration, 10u);
  EXPECT_EQ(ZoomSourceRect(0.0f), (Rect{0, 0, 1280, 720}));
}

// Boxes shown to the player, each text as it is told.
std::vector<std::u16string>& MaskBoxes() {
  static std::vector<std::u16string> boxes;
  return boxes;
}

// A rule image set that cannot be read in any form (missing, cut in half,
// its first 64 bytes zeroed, empty, or whole but without the rule asked of
// it) is told once in the run naming the file
// and what ails it, and the transition fades the old screen out as a whole;
// a second transition tells nothing more.
TEST_F(TransitionTest, MaskFadeWithoutItsRuleSetIsToldOnceAndFadesAsAWhole) {
  lwfix::WagSet set;
  std::vector<u8> grey(64 * 36, 128);
  set.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(64, 36, 0, grey.data())));
  const std::vector<u8> whole = lwfix::BuildWag(set);
  std::vector<u8> zeroed = whole;
  std::fill_n(zeroed.begin(), std::min<size_t>(64, zeroed.size()), u8{0});
  const struct {
    const char* name;
    bool archive;
    std::vector<u8> bytes;
    const char16_t* file;
    const char16_t* cause;
    u32 rule = 1;
  } cases[] = {
      {"no archive", false, {}, u"gd.arc", u"ファイルが見つかりません。"},
      {"cut in half", true, std::vector<u8>(whole.begin(), whole.begin() + whole.size() / 2), u"gd.arc (mask.wag)",
       u"ファイルが壊れています。"},
      {"zeroed", true, zeroed, u"gd.arc (mask.wag)", u"ファイルが壊れています。"},
      {"empty", true, {}, u"gd.arc (mask.wag)", u"ファイルが空です。"},
      {"without the rule", true, whole, u"gd.arc (mask.wag)", u"ファイルが壊れています。", 2},
  };
  SetMessageBoxHandler([](void*, const MessageBoxRequest& r) {
    MaskBoxes().push_back(r.text);
    return 1;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetDataFaults();
    MaskBoxes().clear();
    std::error_code ec;
    std::filesystem::remove(plat::Utf16ToUtf8(dir_.Path() + u"gd.arc"), ec);
    if (c.archive) {
      ASSERT_TRUE(lwfix::WriteSingleArchive(dir_ / u"gd.arc", {{u"mask.wag", c.bytes}}));
    }
    for (int twice = 0; twice < 2; ++twice) {
      TaskKill(cell_);
      cell_ = nullptr;
      ASSERT_EQ(CreateTransMaskFadeTask(&cell_, nullptr, 1000, c.rule, kDrawPriority), hr::Ok);
      auto* m = Made<CTWork_Trans_MaskFade>(cell_);
      EXPECT_EQ(m->rule, nullptr);
      EXPECT_EQ(cell_->DrawProc(), &TransitionFirstDraw);
    }
    ASSERT_EQ(MaskBoxes().size(), 1u);
    EXPECT_EQ(MaskBoxes()[0], u"画面切り替えの画像を読み込めませんでした。\n\n" + dir_.Path() + c.file + u"\n" +
                                  c.cause + u"\n\n画像を使わずに画面を切り替えます。");
    Frame(16);
    TaskKill(cell_);
    cell_ = nullptr;
  }
  SetMessageBoxHandler(nullptr);
  EXPECT_FALSE(HasFatalError());
}

TEST_F(TransitionTest, MaskFadeRefusesMissingRules) {
  // Rule image 0 is no image: the script's mistake, no file's (a rule past
  // the set's end is the set's, told as above).
  lwfix::WagSet set;
  std::vector<u8> grey(64 * 36, 128);
  set.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(64, 36, 0, grey.data())));
  ASSERT_TRUE(lwfix::WriteSingleArchive(dir_ / u"gd.arc", {{u"mask.wag", lwfix::BuildWag(set)}}));
  for (u32 rule : {0u}) {
    trace_.Clear();
    EXPECT_LT(CreateTransMaskFadeTask(&cell_, nullptr, 1000, rule, kDrawPriority), 0) << rule;
    EXPECT_TRUE(trace_.Has(u"FAILED. Load Error. gd.arc - mask.wag")) << rule;
    EXPECT_EQ(cell_, nullptr);
  }
  EXPECT_EQ(LiveDefaultPoolObjects(), baseline_);
  // Rule 1 loads; the task is hidden in the frame its tween ends.
  ASSERT_EQ(CreateTransMaskFadeTask(&cell_, nullptr, 0, 1, kDrawPriority), hr::Ok);
  auto* m = Made<CTWork_Trans_MaskFade>(cell_);
  EXPECT_EQ(m->duration, 1u);
  EXPECT_EQ(m->imageIndex, 0u);
  ASSERT_NE(m->rule, nullptr);
  EXPECT_EQ(m->rule->Size(), 64u);
  Frame(16);
  Frame(16);
  Frame(16);
  Frame(16);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(LiveDefaultPoolObjects(), baseline_);
}

}  // namespace
}  // namespace transtest
