// The transitions that leave out copies and drawing nobody sees against the
// same transitions taking every step as described: every frame of the whole
// run, screen for screen, to the byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/EffectControl/Transition/Mosaic.h"
#include "Common/EffectControl/Transition/RollFlip.h"
#include "Common/EffectControl/Transition/Scroll.h"
#include "Common/EffectControl/Transition/Zoom.h"
#include "Common/EffectControl/TransitionFixture.h"

namespace transtest {
namespace {

struct TransitionPassSavingCase {
  const char* name;
  std::function<HRESULT(CTaskInfo**)> create;
  u32 frameMs;  // frame lengths that land on many different steps
  bool alphaScreen = false;  // a screen with alpha of its own, where fewer shortcuts apply
};

// A translucent veil over the pictures, so that a screen with alpha holds
// alpha below 255 and the old screen drawn over it no longer covers it.
TaskResult VeilDraw(CTaskInfo*) {
  CGraphics& graphics = TheGraphics();
  if (Succeeded(graphics.BeginScene())) {
    DrawRectSprite(&graphics, nullptr, 0, 0, 1.0f, 1.0f, 0.0f, 0x3060A0, 90, blendslot::Normal);
    graphics.EndScene();
  }
  return TASK_CONTINUE;
}

class TransitionPassSaving : public TransitionTest, public ::testing::WithParamInterface<TransitionPassSavingCase> {
 protected:
  TransitionPassSaving() {
    if (GetParam().alphaScreen) screenFormat_ = g::fmt::A8R8G8B8;
  }

  void SetUp() override {
    TransitionTest::SetUp();
    if (!GetParam().alphaScreen) return;
    CTaskInfo* veil = CreateTask(&cells_[0], u"veil");
    ASSERT_NE(veil, nullptr);
    veil->SetMainProc(&TaskProcContinue, nullptr);
    veil->SetDrawProc(&VeilDraw, nullptr);
    veil->SetDrawPriority(1);
    TaskAttach(nullptr, veil);
    TaskShow(veil);
  }

  void TearDown() override {
    SetTransitionPassSaving(true);
    TransitionTest::TearDown();
  }

  // Every screen from the first derived frame to the end. The new scene
  // changes from frame to frame, so that what a frame leaves in the shared
  // texture is not what the next one would copy there.
  std::vector<g::Image> Run(bool saving) {
    SetTransitionPassSaving(saving);
    std::vector<g::Image> screens;
    StartOver(GetParam().create);
    for (int i = 0; i < 200 && cell_; ++i) {
      screens.push_back(Screen());
      Show(i % 2 ? b_ : a_);
      Frame(GetParam().frameMs);
    }
    EXPECT_EQ(cell_, nullptr) << "the transition did not end";
    return screens;
  }
};

TEST_P(TransitionPassSaving, EveryFrameIsTheReferenceFrame) {
  const std::vector<g::Image> reference = Run(false);
  const std::vector<g::Image> saved = Run(true);
  ASSERT_EQ(saved.size(), reference.size());
  ASSERT_GT(reference.size(), 10u);
  for (size_t i = 0; i < reference.size(); ++i) EXPECT_TRUE(saved[i] == reference[i]) << "frame " << i;
}

constexpr u32 TransitionPassSavingP = TransitionTest::kDrawPriority;

const TransitionPassSavingCase kTransitionPassSavingCases[] = {
    {"dissolve", [](CTaskInfo** c) { return CreateTransDissolveTask(c, nullptr, 1000, TransitionPassSavingP); }, 37},
    {"mosaic", [](CTaskInfo** c) { return CreateTransMosaicTask(c, nullptr, 1000, TransitionPassSavingP); }, 23},
    {"zoom_new_in", [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 0, 3.0f, TransitionPassSavingP); }, 41},
    {"zoom_new_in_far", [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 0, 50.0f, TransitionPassSavingP); }, 53},
    {"zoom_new_in_shrunk", [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 0, -0.7f, TransitionPassSavingP); }, 97},
    {"zoom_new_in_mirrored", [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 0, -3.0f, TransitionPassSavingP); }, 97},
    {"zoom_through", [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 2, 3.0f, TransitionPassSavingP); }, 41},
    {"zoom_cross_eased",
     [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 3 | zoomease::FifthPower, 7.0f, TransitionPassSavingP); }, 41},
    {"roll_flip_in_vertical", [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 0, TransitionPassSavingP); }, 29},
    {"roll_flip_in_horizontal", [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 1, TransitionPassSavingP); }, 31},
    {"roll_flip_away_vertical", [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 2, TransitionPassSavingP); }, 37},
    {"roll_flip_away_horizontal", [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 3, TransitionPassSavingP); }, 43},
    {"scroll_right", [](CTaskInfo** c) { return CreateTransScrollTask(c, nullptr, 1000, 1, 0xFFFFFFFFu, TransitionPassSavingP); }, 47},
    {"scroll_up_part_way", [](CTaskInfo** c) { return CreateTransScrollTask(c, nullptr, 1000, 0, 300, TransitionPassSavingP); }, 59},
    {"slide_in_diagonal", [](CTaskInfo** c) { return CreateTransSlideInTask(c, nullptr, 1000, 3, TransitionPassSavingP); }, 47},
    {"slide_in_up", [](CTaskInfo** c) { return CreateTransSlideInTask(c, nullptr, 1000, 0, TransitionPassSavingP); }, 59},
    {"slide_in_left", [](CTaskInfo** c) { return CreateTransSlideInTask(c, nullptr, 1000, 6, TransitionPassSavingP); }, 71},
    {"dissolve_alpha_screen", [](CTaskInfo** c) { return CreateTransDissolveTask(c, nullptr, 1000, TransitionPassSavingP); }, 61, true},
    {"mosaic_alpha_screen", [](CTaskInfo** c) { return CreateTransMosaicTask(c, nullptr, 1000, TransitionPassSavingP); }, 43, true},
    {"zoom_new_in_alpha_screen",
     [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 0, 3.0f, TransitionPassSavingP); }, 61, true},
    {"slide_in_alpha_screen",
     [](CTaskInfo** c) { return CreateTransSlideInTask(c, nullptr, 1000, 7, TransitionPassSavingP); }, 61, true},
    {"roll_flip_in_alpha_screen",
     [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 0, TransitionPassSavingP); }, 61, true},
};

INSTANTIATE_TEST_SUITE_P(Transitions, TransitionPassSaving, ::testing::ValuesIn(kTransitionPassSavingCases),
                         [](const ::testing::TestParamInfo<TransitionPassSavingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transtest
