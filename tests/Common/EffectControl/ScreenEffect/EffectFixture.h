#pragma once
// Screen effects on a headless graphics device under a task controller: a
// backdrop painted into the back buffer each frame, the shared screen
// texture, the player's effect settings switched on, and frames of a fixed
// elapsed time.
#include <gtest/gtest.h>

#include <string>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Lib/app/FrameTimer.h"
#include "platform/gfx/Image.h"

namespace fxtest {

namespace g = plat::gfx;

// Eight colour bars under a grid of light lines every 80 pixels, with a dark
// diagonal band: shifts, zooms and blurs all show in it.
inline void PaintBackdrop(g::Device* d) {
  static const g::Argb kBars[8] = {0xFFC03030u, 0xFFC08030u, 0xFFC0C030u, 0xFF30C030u,
                                   0xFF30C0C0u, 0xFF3030C0u, 0xFF8030C0u, 0xFF808080u};
  g::PixelBuffer& px = d->BackBufferRaw()->WritePixels();
  for (u32 i = 0; i < 8; ++i) px.FillRect(Rect{static_cast<i32>(i * 160), 0, static_cast<i32>(i * 160 + 160), 720}, kBars[i]);
  for (i32 x = 0; x < 1280; x += 80) px.FillRect(Rect{x, 0, x + 2, 720}, 0xFFF0F0F0u);
  for (i32 y = 0; y < 720; y += 80) px.FillRect(Rect{0, y, 1280, y + 2}, 0xFFF0F0F0u);
  for (i32 y = 0; y < 720; ++y) px.FillRect(Rect{y + 200, y, y + 240, y + 1}, 0xFF202020u);
}

class EffectTest : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    lwtest::TaskSystemTest::SetUp();
    controller.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    system = g::CreateSoftSystem({});
    g::PresentParams p = dgtest::ShellParams();
    ASSERT_EQ(TheGraphics().CreateDevice(system.Get(), 0, g::DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p,
                                         g::fmt::X8R8G8B8, g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0,
                                         false),
              hr::Ok);
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&screen, 2048, 1, g::fmt::X8R8G8B8, true, u"screen"), hr::Ok);
    SetSharedScreenTexture(screen);
    savedTransition = g_SystemInf.GetTransitionFlags(true);
    savedScreenEffect = g_SystemInf.GetScreenEffectFlags(true);
    g_SystemInf.SetTransitionFlags(1);
    g_SystemInf.SetScreenEffectFlags(1);
  }
  void TearDown() override {
    lwtest::TaskSystemTest::TearDown();
    g_SystemInf.SetTransitionFlags(savedTransition);
    g_SystemInf.SetScreenEffectFlags(savedScreenEffect);
    SetSharedScreenTexture(nullptr);
    TheGraphics().ReleaseVideoTexture(screen);
    TheGraphics().Destroy();
    g_FrameTimer.cappedElapsed = 0;
  }

  g::Device* Device() { return TheGraphics().GetDevice(); }

  // One frame of `ms` with the effect's drawing as the settings allow
  // (the back buffer is left as it is).
  bool Step(u32 ms) {
    g_FrameTimer.cappedElapsed = ms;
    return controller.RunFrame();
  }
  // One frame over a freshly painted backdrop.
  bool DrawnStep(u32 ms) {
    PaintBackdrop(Device());
    return Step(ms);
  }
  // Frames of the task in `cell` with its drawing hidden (drawing the whole
  // screen is slow in the checked build); the task is shown again after.
  void Steps(u32 n, u32 ms) {
    TaskHide(cell);
    for (u32 i = 0; i < n; ++i) ASSERT_TRUE(Step(ms));
    if (cell) TaskShow(cell);
  }
  // Frames until the task in `cell` has gone (at most `limit`); the number run.
  u32 StepsUntilGone(u32 ms, u32 limit = 10000) {
    TaskHide(cell);
    u32 n = 0;
    while (cell && n < limit) {
      EXPECT_TRUE(Step(ms));
      ++n;
    }
    return n;
  }
  g::Image Shot() { return g::ReadBackBuffer(Device()); }
  g::Image Backdrop() {
    PaintBackdrop(Device());
    return Shot();
  }
  // Goldens keep every second pixel of every second row: the effects move,
  // scale and blend whole screens, which shows at that sampling too, and the
  // files stay a quarter of the size.
  void ExpectGolden(const std::string& name) {
    const g::Image full = Shot();
    g::Image half{full.width / 2, full.height / 2, {}};
    half.pixels.reserve(static_cast<size_t>(half.width) * half.height);
    for (u32 y = 0; y < half.height; ++y)
      for (u32 x = 0; x < half.width; ++x) half.pixels.push_back(full.At(2 * x, 2 * y));
    std::string report;
    EXPECT_TRUE(g::MatchesGolden(half, "effects/" + name, &report)) << report;
  }

  g::Ref<g::System> system;
  CVTexture* screen = nullptr;
  CTaskInfo* cell = nullptr;
  u32 savedTransition = 0, savedScreenEffect = 0;
};

}  // namespace fxtest
