// Whole frames of the main loop on the software device with a presenter that
// counts what reaches the window: a screen where nothing moves is not drawn
// or presented again, and every change (a tween, a key) is.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GraphicsTaskDevice.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/Main/GameMain.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Clock.h"
#include "platform/posix/Thread.h"
#include "platform/base/Keyboard.h"
#include "platform/ui/FakeSurface.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/HeadlessWindow.h"

namespace {

namespace g = plat::gfx;

plat::FakeClock* g_restFrameClock = nullptr;
void RestFrameFakeSleep(u32 ms) { g_restFrameClock->Advance(ms); }

int g_shown = 0;
struct CountingPresenter : g::Presenter {
  HRESULT Present(const g::PixelBuffer&, const g::PresentParams&) override {
    ++g_shown;
    return hr::Ok;
  }
};

// A square that a tween moves and a key recolours.
float g_x = 100;
float g_step = 0;
u32 g_color = 0xFFFF8000u;
constexpr u32 kKey = 'K';

TaskResult SquareMain(CTaskInfo*) {
  g_x += g_step;
  if (g_InputPlus.KeyPressed(kKey)) g_color ^= 0x0000FF00u;
  return TASK_CONTINUE;
}

TaskResult SquareDraw(CTaskInfo*) {
  g::Device* d = TheGraphics().GetDevice();
  struct V {
    float x, y, z, rhw;
    u32 c;
  };
  const V v[6] = {{g_x, 50, 0, 1, g_color},      {g_x + 40, 50, 0, 1, g_color}, {g_x, 90, 0, 1, g_color},
                  {g_x + 40, 50, 0, 1, g_color}, {g_x + 40, 90, 0, 1, g_color}, {g_x, 90, 0, 1, g_color}};
  if (Failed(d->BeginScene())) return TASK_ERROR;
  d->SetFVF(g::fvf::XyzRhw | g::fvf::Diffuse);
  d->SetRenderState(g::RS::CullMode, g::cull::None);
  d->DrawPrimitiveUP(g::PrimitiveType::TriangleList, 2, v, sizeof(V));
  d->EndScene();
  return TASK_CONTINUE;
}

class RestFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMainThreadId(plat::CurrentThreadId());
    plat::SetClock(&clock_);
    g_restFrameClock = &clock_;
    SetFrameSleeper(&RestFrameFakeSleep);
    g_shown = 0;
    g_x = 100;
    g_step = 0;
    g::SoftOptions o;
    o.presenter = [](g::WindowRef) { return std::make_unique<CountingPresenter>(); };
    system_ = g::CreateSoftSystem(o);
    g::PresentParams p;
    p.backBufferWidth = 1280;
    p.backBufferHeight = 720;
    p.windowed = true;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = g::fmt::D16;
    p.presentationInterval = g::present::IntervalImmediate;
    static int window;
    ASSERT_EQ(TheGraphics().CreateDevice(system_.Get(), 0, g::DeviceType::Hal, &window, 0x24, &p, g::fmt::X8R8G8B8,
                                         g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0, false),
              hr::Ok);
    ASSERT_TRUE(controller_.Initialize(&input_, &graphics_));
    controller_.DefaultRoot()->SetMainProc(&Idle, nullptr);
    SetTaskController(&controller_);
    CTaskInfo* square = CreateTask(nullptr, u"Square");
    ASSERT_TRUE(square);
    square->SetMainProc(&SquareMain, nullptr);
    square->SetDrawProc(&SquareDraw, nullptr);
    ASSERT_TRUE(controller_.AttachTask(nullptr, square));
    square->SetFlags(square->Flags() | TASK_FLAG_VISIBLE);
    Startup().window = std::make_unique<plat::HeadlessWindow>(plat::WindowDesc{});
    OnMainWindowCreated();
    SetMainWindow(Startup().window.get());
    RunConditions() = runbit::kAll;
    MainWindowActive() = true;
    g_SystemInf.SetFrameRateIndex(2);
    FrameIntervalOverride = 0;
    g_FrameTimer = FrameTimer{};
  }
  void TearDown() override {
    controller_.ReleaseAll();
    SetTaskController(nullptr);
    SetMainWindow(nullptr);
    Startup().window.reset();
    TheGraphics().Destroy();
    SetFrameSleeper(nullptr);
    plat::SetClock(nullptr);
  }
  static TaskResult Idle(CTaskInfo*) { return TASK_CONTINUE; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(RunFrame(0));
  }
  const g::FrameStats& Stats() { return TheGraphics().GetDevice()->Testing().Stats(); }

  plat::FakeClock clock_;
  g::Ref<g::System> system_;
  CTaskController controller_;
  CGraphicsTaskDevice graphics_;
  lwtest::RecordingInput input_;
  lwtest::SystemInfGuard settings_;
};

TEST_F(RestFrameTest, AStillScreenIsShownOnceAndEachChangeIsShown) {
  // The device showed the window's background when it was made.
  g_shown = 0;
  Frames(2);
  EXPECT_EQ(g_shown, 1);
  const u64 kept = Stats().keptFrames;
  Frames(30);
  EXPECT_EQ(g_shown, 1) << "an unchanged screen was presented again";
  EXPECT_EQ(Stats().keptFrames, kept + 30);
  // A key: the square changes colour in the frame that reads it.
  g_InputPlus.OnKeyDown(kKey, 0);
  Frames(1);
  EXPECT_EQ(g_shown, 2);
  Frames(5);
  EXPECT_EQ(g_shown, 2);
  // A tween: every frame it moves is shown, and the screen rests again after it.
  g_step = 0.5f;
  Frames(4);
  EXPECT_EQ(g_shown, 6);
  g_step = 0;
  Frames(5);
  EXPECT_EQ(g_shown, 6) << "the tween's last picture stays";
  // The window was exposed: the same picture again.
  plat::Event e;
  e.kind = plat::EventKind::Expose;
  MainWindowProc(e);
  EXPECT_EQ(g_shown, 7);
  Frames(3);
  EXPECT_EQ(g_shown, 7);
}

// A box over the game's window paints the window; once it is answered the
// game's frame, unchanged as it is, is shown again in full.
TEST_F(RestFrameTest, TheFrameIsShownAgainAfterABoxOverTheWindowClosed) {
  lwtest::FakeSurface surface;
  plat::ui::OverlayHost host(&surface);
  plat::ui::SetCurrentHost(&host);
  g_shown = 0;
  Frames(3);
  EXPECT_EQ(g_shown, 1);
  surface.input.push_back({plat::ui::InputEvent::Kind::KeyDown, {}, plat::vk::kReturn});
  EXPECT_EQ(plat::ui::RunMessageBox(host, nullptr, u"t", u"c", plat::ui::box::Ok), plat::ui::box::IdOk);
  EXPECT_GT(surface.presents, 0);
  Frames(1);
  EXPECT_EQ(g_shown, 2) << "the box stayed on the screen";
  Frames(3);
  EXPECT_EQ(g_shown, 2);
  plat::ui::SetCurrentHost(nullptr);
}

}  // namespace
