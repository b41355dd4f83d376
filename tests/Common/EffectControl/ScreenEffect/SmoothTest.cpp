// The smooth blur: copy opacities, refusals, what draws nothing, the
// screen-effect setting, and a golden frame.
#include <functional>
#include <string>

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

// Frames as the game draws them: kept by the device from a clear of the
// whole screen, the scene a picture drawn over it and the blur on top.
class SmoothOverAScene : public Smooth {
 public:
  void SetUp() override {
    Smooth::SetUp();
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&scene, 2048, 1, g::fmt::X8R8G8B8, false, u"scene"), hr::Ok);
    PaintScene(0);
    // Each test states the check mode it needs; the runs' own setting comes back afterwards.
    checkBefore = g::RedrawCheck();
    g::SetRedrawCheck(false);
  }
  void TearDown() override {
    g::SetRedrawCheck(checkBefore);
    g::SetRedrawCheckFailure(nullptr);
    TheGraphics().ReleaseVideoTexture(scene);
    Smooth::TearDown();
  }
  // The backdrop's bars and grid with its dark band `shift` pixels on.
  void PaintScene(i32 shift) {
    g::PixelBuffer& px = scene->DeviceTexture()->Level(0)->WritePixels();
    px.FillRect(Rect{0, 0, 1280, 720}, 0xFFC08030u);
    for (i32 x = 0; x < 1280; x += 80) px.FillRect(Rect{x, 0, x + 2, 720}, 0xFFF0F0F0u);
    for (i32 y = 0; y < 720; y += 80) px.FillRect(Rect{0, y, 1280, y + 2}, 0xFF3030C0u);
    for (i32 y = 0; y < 720; ++y) px.FillRect(Rect{y + 200 + shift, y, y + 240 + shift, y + 1}, 0xFF202020u);
  }
  // One frame with the blur `s`; the picture it leaves and whether the
  // device left the frame out.
  g::Image Frame(CSmooth& s, u32 step, u32 alpha, bool* kept = nullptr) {
    static const Rect kScreen{0, 0, 1280, 720};
    Device()->BeginFrameRecord();
    EXPECT_EQ(TheGraphics().Clear(), hr::Ok);
    EXPECT_EQ(TheGraphics().BeginScene(), hr::Ok);
    EXPECT_EQ(DrawTextureSprite(&TheGraphics(), nullptr, 0, 0, scene, &kScreen, 0, 0, 1, 1, 0, 0xFFFFFF, 255,
                                blendslot::Normal, 0),
              hr::Ok);
    EXPECT_EQ(s.Draw(step, alpha), hr::Ok);
    TheGraphics().EndScene();
    const bool left = Device()->EndFrameRecord();
    if (kept) *kept = left;
    return Shot();
  }
  // The same frame with a blur of its own that has kept nothing.
  g::Image Fresh(u32 level, u32 step, u32 alpha) {
    CSmooth s;
    EXPECT_EQ(s.Create(level), hr::Ok);
    return Frame(s, step, alpha);
  }

  // Another user of the shared screen texture copies into it.
  void OverwriteShared() {
    screen->DeviceTexture()->Level(0)->WritePixels().FillRect(Rect{0, 0, 1280, 720}, 0xFF000000u);
  }

  CVTexture* scene = nullptr;
  bool checkBefore = false;
};

TEST_F(SmoothOverAScene, AStillPictureIsBlurredOnceAndThenLeftOut) {
  const g::Image expected = Fresh(3, 2, 255);
  CSmooth s;
  ASSERT_EQ(s.Create(3), hr::Ok);
  bool kept = true;
  EXPECT_EQ(Frame(s, 2, 255, &kept), expected);
  EXPECT_FALSE(kept);
  EXPECT_EQ(Frame(s, 2, 255, &kept), expected) << "the first pass drawn back";
  EXPECT_FALSE(kept) << "the last frame was drawn at once from its first copy";
  EXPECT_EQ(Frame(s, 2, 255, &kept), expected);
  EXPECT_TRUE(kept) << "nothing under the blur changed";
}

TEST_F(SmoothOverAScene, ABlurOverAnythingChangedIsMadeAgain) {
  struct Case {
    const char* what;
    std::function<void(SmoothOverAScene&)> change;
    u32 step, alpha;
  };
  const Case cases[] = {
      {"the scene's picture", [](SmoothOverAScene& t) { t.PaintScene(40); }, 2, 255},
      {"the shared screen texture written by another", [](SmoothOverAScene& t) { t.OverwriteShared(); }, 2, 255},
      {"the step", [](SmoothOverAScene&) {}, 3, 255},
      {"the alpha", [](SmoothOverAScene&) {}, 2, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintScene(0);
    CSmooth s;
    ASSERT_EQ(s.Create(2), hr::Ok);
    Frame(s, 2, 255);
    Frame(s, 2, 255);
    c.change(*this);
    const g::Image shown = Frame(s, c.step, c.alpha);
    EXPECT_EQ(shown, Fresh(2, c.step, c.alpha));
  }
}

TEST_F(SmoothOverAScene, TheCheckModeBlursAllTheSameAndCatchesAWrongFirstPass) {
  g::SetRedrawCheck(true);
  std::string failure;
  g::SetRedrawCheckFailure([&](const std::string& what) { failure += what + "\n"; });
  const g::Image expected = Fresh(3, 2, 255);
  CSmooth s;
  ASSERT_EQ(s.Create(3), hr::Ok);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(s, 2, 255), expected) << i;
  EXPECT_TRUE(failure.empty()) << failure;
  // A write into the kept first pass that slips past the device's notice.
  const_cast<g::PixelBuffer&>(screen->DeviceTexture()->Level(0)->Pixels()).Write(300, 200, 0xFFFF00FFu);
  EXPECT_EQ(Frame(s, 2, 255), expected) << "blurred anew";
  EXPECT_NE(failure.find("first pass"), std::string::npos) << failure;
}

}  // namespace
}  // namespace fxtest
