#pragma once
// Transitions on the program's graphics object (a headless software device)
// driven by a real task controller: a background task draws an old picture
// (A) or a new one (B) at draw priority 0, transitions run above it, and the
// frame time is set by the test. Rule images come from a data root in a
// temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/GraphicsTaskDevice.h"
#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/gfx/Image.h"
#include "platform/posix/Thread.h"

namespace transtest {

namespace g = plat::gfx;

// A full-screen picture in a video texture with its system copy.
struct Picture {
  CSTexture system;
  CVTexture* video = nullptr;
};

// The old picture: flat cells with a blue gradient across; the new one:
// rings around the centre with a green gradient down.
inline u32 PixelA(u32 x, u32 y) {
  const u32 r = (x / 160) * 32 + 16, gr = (y / 120) * 40 + 20, b = x * 255 / 1279;
  return 0xFF000000u | r << 16 | gr << 8 | b;
}
inline u32 PixelB(u32 x, u32 y) {
  const double dx = static_cast<double>(x) - 640, dy = static_cast<double>(y) - 360;
  const u32 ring = static_cast<u32>(std::sqrt(dx * dx + dy * dy) / 48) & 1;
  const u32 r = ring ? 230 : 40, gr = y * 255 / 719, b = ring ? 60 : 200;
  return 0xFF000000u | r << 16 | gr << 8 | b;
}

struct BackgroundWork : ITaskWork {
  CVTexture* picture = nullptr;
};

inline TaskResult BackgroundDraw(CTaskInfo* task) {
  auto* work = static_cast<BackgroundWork*>(task->Work());
  CGraphics& graphics = TheGraphics();
  if (work->picture && Succeeded(graphics.BeginScene())) {
    DrawScreenSprite(work->picture, 0, 0, 255);
    graphics.EndScene();
  }
  return TASK_CONTINUE;
}

class TransitionTest : public ::testing::Test {
 public:
  static constexpr u32 kDrawPriority = 100;

 protected:
  void SetUp() override {
    plat::SetMainThreadId(plat::CurrentThreadId());
    ResetFatalErrorState();
    oldRoot_ = GetDataRoot();
    SetDataRoot(dir_.Path().c_str());
    system_ = g::CreateSoftSystem({});
    g::PresentParams p = dgtest::ShellParams();
    ASSERT_EQ(TheGraphics().CreateDevice(system_.Get(), 0, g::DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p,
                                         screenFormat_, screenFormat_, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0, false),
              hr::Ok);
    ASSERT_TRUE(controller_.Initialize(&input_, &device_));
    SetTaskController(&controller_);
    controller_.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&shared_, 2048, 1, kFormatBackBuffer, true, u"SharedScreen"), hr::Ok);
    SetSharedScreenTexture(shared_);
    ASSERT_EQ(InitTransitionManager(), hr::False);
    MakePicture(&a_, &PixelA);
    MakePicture(&b_, &PixelB);
    background_ = CreateTask(&backgroundCell_, u"background");
    CTaskWorkAlloc<BackgroundWork> alloc;
    ASSERT_NE(TaskAllocWork(background_, &TaskReleaseWorkProc, alloc), nullptr);
    background_->SetMainProc(&TaskProcContinue, nullptr);
    background_->SetDrawProc(&BackgroundDraw, nullptr);
    background_->SetDrawPriority(0);
    TaskAttach(nullptr, background_);
    TaskShow(background_);
    Show(a_);
    g_FrameTimer.resetRequest = 0;
    baseline_ = TheGraphics().GetDevice()->Testing().LiveDefaultPoolObjects().size();
  }

  void TearDown() override {
    controller_.ReleaseAll();
    SetTaskController(nullptr);
    ReleaseTransitionCapture();
    for (Picture* pic : {&a_, &b_}) {
      if (pic->video) TheGraphics().ReleaseVideoTexture(pic->video);
      pic->system.Release();
    }
    SetSharedScreenTexture(nullptr);
    if (shared_) TheGraphics().ReleaseVideoTexture(shared_);
    TheGraphics().Destroy();
    SetDataRoot(oldRoot_.c_str());
    ResetFatalErrorState();
    g_FrameTimer = FrameTimer{};
  }

  void MakePicture(Picture* pic, u32 (*pixel)(u32, u32)) {
    ASSERT_EQ(CTexture::CreateSystemTexture(&pic->system, &TheGraphics(), 2048, g::fmt::A8R8G8B8), hr::Ok);
    void* bits = nullptr;
    i32 pitch = 0;
    ASSERT_EQ(pic->system.LockRect(0, nullptr, 0, &bits, &pitch), hr::Ok);
    for (u32 y = 0; y < 720; ++y) {
      auto* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + static_cast<size_t>(y) * pitch);
      for (u32 x = 0; x < 1280; ++x) row[x] = pixel(x, y);
    }
    ASSERT_EQ(pic->system.UnlockRect(0), hr::Ok);
    ASSERT_EQ(TheGraphics().CreateVideoTextureFor(&pic->video, &pic->system, 1, false, u"picture", true), hr::Ok);
  }

  void Show(Picture& pic) { static_cast<BackgroundWork*>(background_->Work())->picture = pic.video; }

  // One frame of `ms` milliseconds (none after a timer reset request).
  void Frame(u32 ms) {
    g_FrameTimer.cappedElapsed = g_FrameTimer.resetRequest ? 0 : ms;
    g_FrameTimer.resetRequest = 0;
    ASSERT_TRUE(controller_.RunFrame());
  }
  g::Image Screen() { return g::ReadBackBuffer(TheGraphics().GetDevice()); }

  // The screen of picture B alone.
  g::Image NewSceneAlone() {
    Show(b_);
    Frame(0);
    return Screen();
  }

  // Runs the creation frame with A on screen, then switches to B and runs the
  // capture frame: the transition's own drawing starts with the next frame.
  void StartOver(const std::function<HRESULT(CTaskInfo**)>& create) {
    Show(a_);
    Frame(16);
    ASSERT_EQ(create(&cell_), hr::Ok);
    Frame(16);  // creation: the first draw captures A
    Show(b_);
    Frame(16);  // the first move takes the capture; the derived draw runs
  }

  size_t LiveDefaultPoolObjects() { return TheGraphics().GetDevice()->Testing().LiveDefaultPoolObjects().size(); }

  g::Format screenFormat_ = g::fmt::X8R8G8B8;  // a test may choose another before SetUp
  lwfix::TempDir dir_;
  std::u16string oldRoot_;
  g::Ref<g::System> system_;
  CGraphicsTaskDevice device_;
  lwtest::RecordingInput input_;
  CTaskController controller_;
  CVTexture* shared_ = nullptr;
  Picture a_, b_;
  CTaskInfo* backgroundCell_ = nullptr;
  CTaskInfo* background_ = nullptr;
  CTaskInfo* cell_ = nullptr;
  CTaskInfo* cells_[8] = {};  // more cells; the tasks outlive a test's own variables
  size_t baseline_ = 0;
  lwtest::TraceCapture trace_;
};

}  // namespace transtest
