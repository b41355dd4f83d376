// The smooth blur: copy opacities, refusals, what draws nothing, the
// screen-effect setting, and a golden frame.
#include "Common/EffectControl/ScreenEffect/EffectFixture.h"
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"

namespace fxtest {
namespace {

TEST(BlurOpacities, FallWithEachCopy) {
  const auto smooth = [](u32 level, u32 alpha) {
    std::vector<u32> out;
    for (u32 k = 1; k <= 2 * level; ++k) out.push_back(CSmooth::CopyOpacity(k, level, alpha));
    return out;
  };
  EXPECT_EQ(smooth(3, 255), (std::vector<u32>{101, 73, 54, 40, 28, 18}));
  EXPECT_EQ(smooth(1, 255), (std::vector<u32>{73, 40}));
  const auto zoom = [](u32 strength) {
    std::vector<u32> out;
    for (u32 i = 1; i <= 6; ++i) out.push_back(FocusLineBlurOpacity(i, strength));
    return out;
  };
  EXPECT_EQ(zoom(255), (std::vector<u32>{140, 105, 80, 60, 42, 27}));
  EXPECT_EQ(zoom(128), (std::vector<u32>{70, 53, 40, 30, 21, 14}));
}

class Smooth : public EffectTest {
 protected:
  g::Image Blurred(u32 level, u32 step, u32 alpha) {
    CSmooth s;
    EXPECT_EQ(s.Create(level), hr::Ok);
    PaintBackdrop(Device());
    EXPECT_EQ(TheGraphics().BeginScene(), hr::Ok);
    EXPECT_EQ(s.Draw(step, alpha), hr::Ok);
    TheGraphics().EndScene();
    return Shot();
  }
};

TEST_F(Smooth, LevelsOutOfRangeLeaveNoTask) {
  for (u32 level : {0u, 11u}) {
    const SmoothParams p{level, 2, 255};
    EXPECT_EQ(CreateSmoothTask(&cell, nullptr, 1, 1, &p), hr::InvalidArg) << level;
    EXPECT_EQ(cell, nullptr) << level;
  }
  EXPECT_EQ(CreateSmoothTask(&cell, nullptr, 1, 1, nullptr), hr::InvalidArg);
  CSmooth s;
  EXPECT_EQ(s.Draw(1, 255), hr::NotReady) << "drawn before Create";
  ASSERT_EQ(s.Create(10), hr::Ok);
  EXPECT_EQ(s.Create(11), hr::InvalidArg);
  EXPECT_EQ(s.GetLevel(), 10u) << "a refused level changes nothing";
}

TEST_F(Smooth, AlphaAndStepRules) {
  const g::Image backdrop = Backdrop();
  EXPECT_EQ(Blurred(2, 0, 255), backdrop) << "step 0";
  EXPECT_EQ(Blurred(2, 2, 0x10000), backdrop) << "alpha's low 16 bits are 0";
  EXPECT_EQ(Blurred(2, 2, 300), Blurred(2, 2, 255)) << "alpha above 255 draws with 255";
}

TEST_F(Smooth, TaskFollowsTheScreenEffectSettingAtOnce) {
  const SmoothParams p{3, 2, 255};
  ASSERT_EQ(CreateSmoothTask(&cell, nullptr, 1, 1, &p), hr::Ok);
  g_SystemInf.SetScreenEffectFlags(0);
  ASSERT_TRUE(DrawnStep(16));
  ASSERT_TRUE(DrawnStep(16));
  g::Image shot = Shot();
  EXPECT_EQ(shot, Backdrop()) << "off: running unseen";
  g_SystemInf.SetTransitionFlags(0);  // the blur asks only the screen-effect setting
  g_SystemInf.SetScreenEffectFlags(1);
  ASSERT_TRUE(DrawnStep(16));
  ExpectGolden("smooth.png");
  ASSERT_NE(cell, nullptr) << "it never ends itself";
}

}  // namespace
}  // namespace fxtest
