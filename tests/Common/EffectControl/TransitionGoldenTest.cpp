// Every transition at the start, the middle and the end of its time, drawn
// over a real task frame: the first two against golden images, the end
// against the new scene drawn alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/EffectControl/Transition/MaskFade.h"
#include "Common/EffectControl/Transition/Mosaic.h"
#include "Common/EffectControl/Transition/RollFlip.h"
#include "Common/EffectControl/Transition/Scroll.h"
#include "Common/EffectControl/Transition/Wipe.h"
#include "Common/EffectControl/Transition/Zoom.h"
#include "Common/EffectControl/TransitionFixture.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"

namespace transtest {
namespace {

// A grey rule of 640x360: a diagonal ramp with a bright disc in the middle,
// so that dark corners give way first and the disc last.
std::vector<u8> RulePng() {
  std::vector<u8> grey(640 * 360);
  for (u32 y = 0; y < 360; ++y)
    for (u32 x = 0; x < 640; ++x) {
      // Distances are taken as signed doubles from the centre (320, 180); unsigned arithmetic
      // would wrap for pixels left of it or above it.
      const double dx = static_cast<double>(x) - 320, dy = static_cast<double>(y) - 180;
      // x + y is at most 639 + 359 = 998, so the ramp runs from 0 to 998 * 200 / 999 = 199 and
      // stays below the disc's 255.
      const u32 ramp = (x + y) * 200 / 999;
      // The disc's edge is exclusive: (230, 180) lies exactly 90 from the centre and keeps its
      // ramp value, 410 * 200 / 999 = 82.
      grey[y * 640 + x] = static_cast<u8>(dx * dx + dy * dy < 90.0 * 90.0 ? 255 : ramp);
    }
  return lwfix::EncodePng8(640, 360, 0, grey.data());
}

// Returns void because ASSERT_TRUE can only be used in a function without a return value.
void WriteRuleArchive(const lwfix::TempDir& dir) {
  lwfix::WagSet set;
  // The set's only image is the one the mask fade cases ask for as rule 1, since rules count from
  // one.
  set.images.push_back(lwfix::WagSimpleImage(RulePng()));
  ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"gd.arc", {{u"mask.wag", lwfix::BuildWag(set)}}));
}

struct Case {
  const char* name;
  std::function<HRESULT(CTaskInfo**)> create;
  // Handed to SetMaskFadeShaderUnavailable before the transition is created; only maskfade_plain
  // sets it.
  bool plainMaskFade = false;
};

// For crossfade at "050" this gives transitions/crossfade_050.png.
std::string GoldenName(const Case& c, const char* at) { return std::string("transitions/") + c.name + "_" + at + ".png"; }

// WithParamInterface adds only the parameter, as TransitionTest already brings the gtest fixture
// base.
class TransitionGolden : public TransitionTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TransitionGolden, StartMiddleAndEnd) {
  const Case& c = GetParam();
  // Has to come before StartOver: a mask fade loads its rule from gd.arc while it is being
  // created.
  WriteRuleArchive(dir_);
  SetMaskFadeShaderUnavailable(c.plainMaskFade);
  // Drawn before the transition starts, as the reference for the last frame.
  const g::Image alone = NewSceneAlone();
  StartOver(c.create);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), GoldenName(c, "000"), &report)) << report;
  Frame(500);  // no time passes: the capture frame asked for a timer reset
  // This one counts: 500 of the 1000 ms have passed, the middle.
  Frame(500);
  EXPECT_TRUE(g::MatchesGolden(Screen(), GoldenName(c, "050"), &report)) << report;
  ASSERT_TRUE(IsTransitionRunning(cell_));
  // Reaches 1000 of 1000 ms, so the transition ends within this frame.
  Frame(500);
  // Compared pixel for pixel with the reference from this same run, so no case has a golden image
  // for its end.
  EXPECT_TRUE(Screen() == alone) << "the new scene is not alone on the screen at the end";
  // An ended transition must empty its cell, let go of the capture surface and leave the count of
  // live objects where it started.
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(TheTransManager().Holder(), nullptr);
  EXPECT_EQ(LiveDefaultPoolObjects(), baseline_);
  SetMaskFadeShaderUnavailable(false);
}

constexpr u32 P = TransitionTest::kDrawPriority;

// Each case lasts 1000 ms, which the test's steps of 500 rely on. The two maskfade entries create
// the same task and differ only in the flag.
const Case kCases[] = {
    {"crossfade", [](CTaskInfo** cell) { return CreateTransCrossFadeTask(cell, nullptr, 1000, P); }},
    {"dissolve", [](CTaskInfo** cell) { return CreateTransDissolveTask(cell, nullptr, 1000, P); }},
    {"maskfade", [](CTaskInfo** cell) { return CreateTransMaskFadeTask(cell, nullptr, 1000, 1, P); }},
    {"maskfade_plain", [](CTaskInfo** cell) { return CreateTransMaskFadeTask(cell, nullptr, 1000, 1, P); }, true},
    {"mosaic", [](CTaskInfo** cell) { return CreateTransMosaicTask(cell, nullptr, 1000, P); }},
    {"rollflip_in_vertical", [](CTaskInfo** cell) { return CreateTransRollFlipTask(cell, nullptr, 1000, 0, P); }},
    {"rollflip_in_horizontal", [](CTaskInfo** cell) { return CreateTransRollFlipTask(cell, nullptr, 1000, 1, P); }},
    {"rollflip_away_vertical", [](CTaskInfo** cell) { return CreateTransRollFlipTask(cell, nullptr, 1000, 2, P); }},
    {"rollflip_away_horizontal",
     [](CTaskInfo** cell) { return CreateTransRollFlipTask(cell, nullptr, 1000, 3, P); }},
    {"scroll_right",
     [](CTaskInfo** cell) { return CreateTransScrollTask(cell, nullptr, 1000, scrolldir::Right, 0xFFFFFFFFu, P); }},
    {"scroll_up", [](CTaskInfo** cell) { return CreateTransScrollTask(cell, nullptr, 1000, scrolldir::Up, 720, P); }},
    {"slidein_down_right", [](CTaskInfo** cell) { return CreateTransSlideInTask(cell, nullptr, 1000, 3, P); }},
    {"slideout_left", [](CTaskInfo** cell) { return CreateTransSlideOutTask(cell, nullptr, 1000, 6, P); }},
    {"wipe_soft", [](CTaskInfo** cell) { return CreateTransWipeTask(cell, nullptr, 1000, 0.6f, 200, P); }},
    {"zoom_new_in", [](CTaskInfo** cell) { return CreateTransZoomTask(cell, nullptr, 1000, 0, 3.0f, P); }},
    {"zoom_old_out", [](CTaskInfo** cell) { return CreateTransZoomTask(cell, nullptr, 1000, 1, 3.0f, P); }},
    {"zoom_through", [](CTaskInfo** cell) { return CreateTransZoomTask(cell, nullptr, 1000, 2, 3.0f, P); }},
    {"zoom_cross_eased",
     [](CTaskInfo** cell) { return CreateTransZoomTask(cell, nullptr, 1000, 3 | zoomease::FifthRoot, 3.0f, P); }},
};

// The case name is also the test's suffix, so it must be unique and hold only letters, digits and
// underscores; renaming a case also changes which golden images it looks for.
INSTANTIATE_TEST_SUITE_P(Transitions, TransitionGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transtest
