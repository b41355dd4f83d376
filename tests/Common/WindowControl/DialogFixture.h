#pragma once
// Dialogs on the program's graphics object, run by a real task controller
// with the program's item control and scripted input. A "game" task draws a
// striped picture under everything and counts its moves, so tests can see
// that an interrupting dialog freezes it. The dialog picture and the demo
// skins come from a data folder in a temporary directory; text is drawn with
// the box font of the text tests.
#include <gtest/gtest.h>

#include <functional>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/GraphicsTaskDevice.h"
#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SoundControl/PendingSystemSeGuard.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/UserInterface/UiDriver.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "platform/gfx/Image.h"
#include "platform/posix/Thread.h"

namespace dialogtest {

namespace g = plat::gfx;
namespace vk = plat::vk;
using uitest::PadInput;

struct GameWork : ITaskWork {
  u32 moves = 0;
};

inline TaskResult GameMove(CTaskInfo* task) {
  ++static_cast<GameWork*>(task->Work())->moves;
  return TASK_CONTINUE;
}

// Diagonal-free stripes: eight colour bands down, a lighter square grid.
inline TaskResult GameDraw(CTaskInfo*) {
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  static const u32 colours[8] = {0x604020, 0x206040, 0x402060, 0x606020, 0x206060, 0x602060, 0x304050, 0x503040};
  for (i32 i = 0; i < 8; ++i) {
    const Rect r{0, i * 90, 1280, i * 90 + 90};
    DrawRectSprite(&graphics, &r, 0, 0, 1, 1, 0, colours[i], 255, 0);
  }
  for (i32 x = 0; x < 1280; x += 160) {
    const Rect r{x, 0, x + 8, 720};
    DrawRectSprite(&graphics, &r, 0, 0, 1, 1, 0, 0xC0C0C0, 255, 0);
  }
  graphics.EndScene();
  return TASK_CONTINUE;
}

class DialogTest : public ::testing::Test {
 public:
  void SetUp() override {
    plat::SetMainThreadId(plat::CurrentThreadId());
    ResetFatalErrorState();
    oldRoot_ = GetDataRoot();
    ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
    SetDataRoot(dir_.Path().c_str());
    system_ = g::CreateSoftSystem({});
    g::PresentParams p = dgtest::ShellParams();
    ASSERT_EQ(TheGraphics().CreateDevice(system_.Get(), 0, g::DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p,
                                         g::fmt::X8R8G8B8, g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0,
                                         false),
              hr::Ok);
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&shared_, 2048, 1, kFormatBackBuffer, true, u"SharedScreen"), hr::Ok);
    SetSharedScreenTexture(shared_);
    ASSERT_TRUE(GsUIF::g_UIFControl.Initialize());
    ASSERT_TRUE(controller_.Initialize(&driver_.Bridge(), &device_));
    SetTaskController(&controller_);
    controller_.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    driver_.SetFrameRunner([this] {
      g_FrameTimer.cappedElapsed = 16;
      ASSERT_TRUE(controller_.RunFrame());
    });
    ASSERT_EQ(InitMessageDialogResources(), hr::Ok);
    ASSERT_EQ(UploadMessageDialogResources(), hr::Ok);
    ASSERT_EQ(InitQueryDialogResources(), hr::Ok);
    // The goldens show the record as it is before start-up fills it (plain
    // text among others), whatever the tests before this one left set.
    g_SystemInf = CSystemInf{};
    g_SystemInf.SetWindowMotion(true);
    g_SystemInf.SetWindowOpacity(200);
    game_ = CreateTask(&gameCell_, u"game");
    CTaskWorkAlloc<GameWork> alloc;
    ASSERT_NE(TaskAllocWork(game_, &TaskReleaseWorkProc, alloc), nullptr);
    game_->SetMainProc(&GameMove, nullptr);
    game_->SetDrawProc(&GameDraw, nullptr);
    game_->SetDrawPriority(0);
    TaskAttach(nullptr, game_);
    TaskShow(game_);
    driver_.Frame();
  }

  void TearDown() override {
    controller_.ReleaseAll();
    SetTaskController(nullptr);
    GsUIF::g_UIFControl.Release();
    GsUIF::g_UIFControl.SetLockCount(0, false);
    ReleaseMessageDialogResources();
    SetSharedScreenTexture(nullptr);
    if (shared_) TheGraphics().ReleaseVideoTexture(shared_);
    TheGraphics().Destroy();
    SetDataRoot(oldRoot_.c_str());
    g_FrameTimer = FrameTimer{};
    ResetFatalErrorState();
  }

  u32 GameMoves() const { return static_cast<GameWork*>(game_->Work())->moves; }
  g::Image Screen() { return g::ReadBackBuffer(TheGraphics().GetDevice()); }

  // The wheel turned for one frame, as the main loop hands it on: through
  // the frame's wheel cell as well as the control's.
  void Wheel(i32 notches) {
    SetWheelNotches(notches);
    driver_.Wheel(notches);
    driver_.Frame();
    SetWheelNotches(0);
  }

  // Frames until the condition holds (at most `limit`); whether it did.
  bool RunUntil(const std::function<bool()>& done, u32 limit = 60) {
    for (u32 i = 0; i < limit; ++i) {
      if (done()) return true;
      driver_.Frame();
    }
    return done();
  }

  sndtest::PendingSystemSeGuard pendingSe_;  // dialogs ask for their sounds
  texttest::FakeFonts fonts_;
  lwfix::TempDir dir_;
  std::u16string oldRoot_;
  g::Ref<g::System> system_;
  CVTexture* shared_ = nullptr;
  uitest::UiDriver driver_{&GsUIF::g_UIFControl};
  CGraphicsTaskDevice device_;
  CTaskController controller_;
  lwtest::SystemInfGuard settings_;
  CTaskInfo* gameCell_ = nullptr;
  CTaskInfo* game_ = nullptr;
  CTaskInfo* cell_ = nullptr;
};

}  // namespace dialogtest
