// The transition manager and the life of transition tasks: the cell's busy
// rule, kills, two transitions at once, device loss and the capture frames.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/EffectControl/Transition/Scroll.h"
#include "Common/EffectControl/TransitionFixture.h"

namespace transtest {
namespace {

TEST_F(TransitionTest, ManagerIsMadeOnceAndRefusesWithoutGraphics) {
  CTransManager& m = TheTransManager();
  ASSERT_NE(m.GetTexture(), nullptr);
  EXPECT_EQ(m.GetTexture()->Size(), 2048u);
  EXPECT_EQ(m.GetSurface()->Width(), 1280u);
  EXPECT_EQ(m.GetSurface()->Height(), 720u);
  CVTexture* texture = m.GetTexture();
  EXPECT_EQ(InitTransitionManager(), hr::Ok);  // 0: the texture is kept
  EXPECT_EQ(m.GetTexture(), texture);
  EXPECT_EQ(m.Create(nullptr), hr::InvalidArg);
  // One holder at a time.
  CTWork_TransitionBase first, second;
  EXPECT_EQ(m.Acquire(&first), m.GetSurface());
  EXPECT_EQ(m.Acquire(&first), m.GetSurface());
  EXPECT_EQ(m.Acquire(&second), nullptr);
  m.UnlockFor(&second);
  EXPECT_EQ(m.Holder(), &first);
  m.Unlock();
  EXPECT_EQ(m.Acquire(&second), m.GetSurface());
  m.Unlock();
}

TEST_F(TransitionTest, CreateRefusesANullCellAndABusyOne) {
  EXPECT_EQ(CreateTransCrossFadeTask(nullptr, nullptr, 100, kDrawPriority), hr::InvalidArg);
  ASSERT_EQ(CreateTransCrossFadeTask(&cell_, nullptr, 100, kDrawPriority), hr::Ok);
  CTaskInfo* first = cell_;
  Frame(16);
  EXPECT_EQ(CreateTransDissolveTask(&cell_, nullptr, 100, kDrawPriority), hr::Busy);
  EXPECT_EQ(cell_, first);
  EXPECT_NE(dynamic_cast<CTWork_Trans_CrossFade*>(first->Work()), nullptr);
  // The first one runs on to its end, after which the cell takes a new one.
  for (int i = 0; i < 4 && cell_; ++i) Frame(50);
  EXPECT_EQ(cell_, nullptr);
  ASSERT_EQ(CreateTransDissolveTask(&cell_, nullptr, 100, kDrawPriority), hr::Ok);
  EXPECT_NE(dynamic_cast<CTWork_Trans_Dissolve*>(cell_->Work()), nullptr);
}

// An ended transition still in its cell (ended in this frame's move pass, or
// by its owner) is released by the next Create, which reuses the node.
TEST_F(TransitionTest, AnEndedTransitionInTheCellIsReleasedFirst) {
  ASSERT_EQ(CreateTransCrossFadeTask(&cell_, nullptr, 100, kDrawPriority), hr::Ok);
  Frame(16);
  Frame(16);
  TaskEnd(cell_);
  ASSERT_NE(cell_, nullptr);
  ASSERT_EQ(CreateTransScrollTask(&cell_, nullptr, 100, scrolldir::Left, 1280, kDrawPriority), hr::Ok);
  EXPECT_NE(dynamic_cast<CTWork_Trans_Scroll*>(cell_->Work()), nullptr);
  EXPECT_TRUE(IsTransitionRunning(cell_));
  for (int i = 0; i < 5; ++i) Frame(50);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(LiveDefaultPoolObjects(), baseline_);
}

TEST_F(TransitionTest, KilledMidwayLeavesNothingBehind) {
  const g::Image alone = NewSceneAlone();
  StartOver([](CTaskInfo** cell) { return CreateTransCrossFadeTask(cell, nullptr, 1000, kDrawPriority); });
  Frame(300);
  Frame(300);
  ASSERT_TRUE(IsTransitionRunning(cell_));
  EXPECT_FALSE(Screen() == alone);
  TaskKill(cell_);
  EXPECT_EQ(cell_, nullptr);
  Frame(16);
  EXPECT_TRUE(Screen() == alone);
  // Only the background is left, and no surface or texture of the transition.
  EXPECT_EQ(controller_.DrawCalled(), 1u);
  EXPECT_EQ(TheTransManager().Holder(), nullptr);
  EXPECT_EQ(LiveDefaultPoolObjects(), baseline_);
}

// Killed between its capture and its first move, a transition still holds
// the capture surface; its release lets go of it.
TEST_F(TransitionTest, KilledWhileHoldingTheCaptureSurface) {
  ASSERT_EQ(CreateTransCrossFadeTask(&cell_, nullptr, 1000, kDrawPriority), hr::Ok);
  Frame(16);
  ASSERT_NE(TheTransManager().Holder(), nullptr);
  TaskKill(cell_);
  Frame(16);
  EXPECT_EQ(TheTransManager().Holder(), nullptr);
  EXPECT_EQ(LiveDefaultPoolObjects(), baseline_);
}

// A second transition in another cell, created in the same frame, finds the
// capture surface held and captures into a staging surface of its own; both
// draw their old screen and leave nothing behind.
TEST_F(TransitionTest, TwoAtOnceShareTheCaptureWithAStagingSurface) {
  CTaskInfo*& other = cells_[0];
  ASSERT_EQ(CreateTransScrollTask(&cell_, nullptr, 400, scrolldir::Left, 1280, kDrawPriority), hr::Ok);
  ASSERT_EQ(CreateTransCrossFadeTask(&other, nullptr, 400, kDrawPriority + 1), hr::Ok);
  Frame(16);
  auto* second = dynamic_cast<CTWork_TransitionBase*>(other->Work());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->HasStagingSurface());
  EXPECT_FALSE(second->IsCapturePending());
  Show(b_);
  Frame(16);
  EXPECT_FALSE(second->HasStagingSurface());
  EXPECT_EQ(TheTransManager().Holder(), nullptr);
  // The cross-fade on top still shows the captured old screen at full strength.
  EXPECT_EQ(Screen().At(10, 10), PixelA(10, 10));
  for (int i = 0; i < 6; ++i) Frame(100);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(LiveDefaultPoolObjects(), baseline_);
}

// Every transition takes the old screen anew, so the capture's pixels are
// given back when the last transition goes (they read as zero then) and
// kept while another still draws from them; the next transition captures
// and shows its old screen as before.
TEST_F(TransitionTest, TheCaptureIsGivenBackWhenTheLastTransitionGoes) {
  CTaskInfo*& other = cells_[0];
  CTransManager& m = TheTransManager();
  auto raw = [](const g::Surface* s, u32 x, u32 y) {
    u32 v = 0;
    std::memcpy(&v, s->Pixels().At(x, y), 4);
    return v;
  };
  const g::Surface* texture = m.GetTexture()->DeviceTexture()->Level(0);
  const g::Surface* surface = m.GetSurface()->DeviceSurface();
  StartOver([&](CTaskInfo** cell) {
    const HRESULT h = CreateTransCrossFadeTask(cell, nullptr, 1000, kDrawPriority);
    return Succeeded(h) ? CreateTransCrossFadeTask(&other, nullptr, 100, kDrawPriority + 1) : h;
  });
  EXPECT_EQ(m.Users(), 2u);
  for (int i = 0; i < 3; ++i) Frame(100);
  ASSERT_EQ(other, nullptr);
  ASSERT_TRUE(IsTransitionRunning(cell_));
  EXPECT_EQ(m.Users(), 1u);
  EXPECT_EQ(raw(texture, 640, 360) & 0xFFFFFFu, PixelA(640, 360) & 0xFFFFFFu);
  EXPECT_EQ(raw(surface, 640, 360) & 0xFFFFFFu, PixelA(640, 360) & 0xFFFFFFu);

  for (int i = 0; i < 12 && cell_; ++i) Frame(100);
  ASSERT_EQ(cell_, nullptr);
  EXPECT_EQ(m.Users(), 0u);
  for (const auto& [x, y] : {std::pair<u32, u32>{0, 0}, {640, 360}, {1279, 719}}) {
    EXPECT_EQ(raw(texture, x, y), 0u) << x << "," << y;
    EXPECT_EQ(raw(surface, x, y), 0u) << x << "," << y;
  }

  // B is on screen now; the next transition shows it as its old screen.
  Show(b_);
  Frame(16);
  ASSERT_EQ(CreateTransCrossFadeTask(&cell_, nullptr, 1000, kDrawPriority), hr::Ok);
  Frame(16);
  Show(a_);
  Frame(16);
  EXPECT_EQ(Screen().At(640, 360), PixelB(640, 360));
  EXPECT_EQ(Screen().At(10, 700), PixelB(10, 700));
  EXPECT_EQ(m.Users(), 1u);
}

bool LostToController(CGraphics*, u32) { return GetTaskController()->OnDeviceLost(); }
bool ResetToController(CGraphics*, u32) { return GetTaskController()->OnDeviceReset(); }

TEST_F(TransitionTest, DeviceLossEndsTheTransition) {
  TheGraphics().SetDeviceCallbacks(&LostToController, &ResetToController, 0);
  const g::Image alone = NewSceneAlone();
  StartOver([](CTaskInfo** cell) { return CreateTransCrossFadeTask(cell, nullptr, 1000, kDrawPriority); });
  Frame(300);
  ASSERT_TRUE(IsTransitionRunning(cell_));
  g::Device* device = TheGraphics().GetDevice();
  device->Testing().SetAutoAllowAfterTests(1);
  device->Testing().LoseDevice();
  Frame(16);
  EXPECT_EQ(cell_, nullptr);
  Frame(16);
  EXPECT_TRUE(Screen() == alone);
  EXPECT_EQ(LiveDefaultPoolObjects(), baseline_);
  TheGraphics().SetDeviceCallbacks(nullptr, nullptr, 0);
}

// The capture frames take no time: a transition shorter than a frame still
// shows the old screen once before it ends.
TEST_F(TransitionTest, AShortTransitionShowsTheOldScreenOnce) {
  const g::Image alone = NewSceneAlone();
  StartOver([](CTaskInfo** cell) { return CreateTransCrossFadeTask(cell, nullptr, 1, kDrawPriority); });
  EXPECT_EQ(Screen().At(640, 360), PixelA(640, 360));
  Frame(100);  // the reset request of the first move: still no time
  EXPECT_EQ(Screen().At(640, 360), PixelA(640, 360));
  Frame(100);
  EXPECT_TRUE(Screen() == alone);
}

// Only the screen passes capture: a draw in the surface-capture pass leaves
// the transition waiting for its capture.
TEST_F(TransitionTest, CaptureHappensOnlyInTheScreenPasses) {
  ASSERT_EQ(CreateTransCrossFadeTask(&cell_, nullptr, 100, kDrawPriority), hr::Ok);
  auto* work = dynamic_cast<CTWork_TransitionBase*>(cell_->Work());
  CSSurface target;
  ASSERT_EQ(CSurface::CreateSystemSurface(&target, &TheGraphics(), 1280, 720, kFormatBackBuffer), hr::Ok);
  ASSERT_EQ(controller_.AddSurfaceCopyTarget(&target, nullptr), hr::Ok);
  cell_->SetFlags(cell_->Flags() & ~TASK_FLAG_NEW);
  ASSERT_EQ(controller_.RenderFrame(kRenderPassSurfaceCapture, nullptr, nullptr), hr::Ok);
  EXPECT_TRUE(work->IsCapturePending());
  EXPECT_EQ(g_FrameTimer.resetRequest, 1u);
  ASSERT_EQ(controller_.RenderFrame(kRenderPassScreen, nullptr, nullptr), hr::Ok);
  EXPECT_FALSE(work->IsCapturePending());
  controller_.RemoveSurfaceCopyTarget(&target);
}

}  // namespace
}  // namespace transtest
