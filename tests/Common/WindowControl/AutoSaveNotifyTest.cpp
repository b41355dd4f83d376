// The auto-save notice on a running task controller: its 4.2 s life, a
// restart by a second request, a scene pushed under it, the refusal before
// the row's picture is loaded, a long frame, and a golden of its fade-in.
#include "Common/WindowControl/TrayFixture.h"

namespace traytest {

class AutoSaveNotice : public TrayTest {
 public:
  void SetUp() override {
    TrayTest::SetUp();
    // Frames of 100 ms, so the notice's times are whole frames.
    driver_.SetFrameRunner([this] {
      g_FrameTimer.cappedElapsed = frameMs_;
      ASSERT_TRUE(controller_.RunFrame());
    });
  }
  CTWork_AutoSaveNotify* Notice() {
    CTaskInfo* t = GetAutoSaveNotifyTask();
    return t ? dynamic_cast<CTWork_AutoSaveNotify*>(t->Work()) : nullptr;
  }
  // Frames until the notice's task is gone.
  u32 FramesToEnd(u32 limit = 100) {
    for (u32 n = 0; n < limit; ++n) {
      if (!IsTaskActive(GetAutoSaveNotifyTask())) return n;
      driver_.Frame(frameMs_);
    }
    return limit;
  }
  u32 frameMs_ = 100;
};

TEST_F(AutoSaveNotice, RefusedBeforeTheRowPictureIsLoaded) {
  EXPECT_EQ(ShowAutoSaveNotify(), hr::InvalidArg);
  EXPECT_EQ(GetAutoSaveNotifyTask(), nullptr);
}

TEST_F(AutoSaveNotice, LivesFourPointTwoSecondsAndRestarts) {
  ASSERT_EQ(LoadSystemTrayImages(), hr::Ok);
  ASSERT_EQ(ShowAutoSaveNotify(), hr::Ok);
  CTWork_AutoSaveNotify* n = Notice();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->step, AutoSaveNotifyFadeIn);
  EXPECT_TRUE(GetAutoSaveNotifyTask()->IsPersistent());
  // 200 + 3000 + 1000 ms in frames of 100 ms: gone after 42 steps.
  const u32 frames = FramesToEnd();
  EXPECT_GE(frames, 42u);
  EXPECT_LE(frames, 43u);  // the frame it was attached in may not run it

  // A second request 2 s into the first starts again from alpha 0.
  ASSERT_EQ(ShowAutoSaveNotify(), hr::Ok);
  driver_.Frames(22);
  n = Notice();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->step, AutoSaveNotifyHold);
  ASSERT_EQ(ShowAutoSaveNotify(), hr::Ok);
  EXPECT_EQ(n->step, AutoSaveNotifyFadeIn);
  EXPECT_EQ(n->alpha, 0u);
  EXPECT_EQ(n->time, 0u);
  driver_.Frame();
  EXPECT_EQ(n->alpha, 127u);
  // 41 more steps from here: the notice ends 4.2 s after the second request.
  driver_.Frames(40);
  EXPECT_TRUE(IsTaskActive(GetAutoSaveNotifyTask()));
  EXPECT_EQ(n->step, AutoSaveNotifyFadeOut);
  EXPECT_EQ(n->alpha, 255u - 900u * 255u / 1000u);
  driver_.Frame();
  EXPECT_FALSE(IsTaskActive(GetAutoSaveNotifyTask()));
}

TEST_F(AutoSaveNotice, StaysAcrossAScenePush) {
  ASSERT_EQ(LoadSystemTrayImages(), hr::Ok);
  ASSERT_EQ(ShowAutoSaveNotify(), hr::Ok);
  driver_.Frames(3);
  CTaskInfo* notice = GetAutoSaveNotifyTask();
  CTaskInfo* sceneCell = nullptr;
  CTaskInfo* scene = CreateTask(&sceneCell, u"scene");
  scene->SetMainProc(&TaskProcContinue, nullptr);
  scene->SetDrawProc(&TaskProcContinue, nullptr);
  TaskPushScene(scene);
  driver_.Frames(2);
  ASSERT_EQ(TaskGetRoot(), scene);
  EXPECT_EQ(GetAutoSaveNotifyTask(), notice);
  EXPECT_TRUE(IsTaskActive(notice));
  const u32 time = Notice()->time;
  driver_.Frame();
  EXPECT_EQ(Notice()->time, time + 100);  // it keeps running in the new scene
  scene->End();
  driver_.Frames(2);
  EXPECT_TRUE(IsTaskActive(notice));
}

TEST_F(AutoSaveNotice, ALongFrameEndsTheFadeIn) {
  ASSERT_EQ(LoadSystemTrayImages(), hr::Ok);
  ASSERT_EQ(ShowAutoSaveNotify(), hr::Ok);
  CTWork_AutoSaveNotify* n = Notice();
  n->Step(5000);
  EXPECT_EQ(n->step, AutoSaveNotifyHold);
  EXPECT_EQ(n->alpha, 255u);
  EXPECT_EQ(n->time, 0u);  // the rest of the frame is not carried into the hold
}

TEST_F(AutoSaveNotice, GoldenHalfWayIntoTheFadeIn) {
  TaskShow(game_);
  ASSERT_EQ(LoadSystemTrayImages(), hr::Ok);
  ASSERT_EQ(ShowAutoSaveNotify(), hr::Ok);
  // One frame to attach, one of 100 ms: alpha 100 x 255 / 200 = 127.
  for (u32 i = 0; i < 3 && Notice()->time < 100; ++i) driver_.Frame();
  ASSERT_EQ(Notice()->alpha, 127u);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "notice/autosave_fade_in.png", &report)) << report;
  // Releasing the row's picture ends the notice first.
  ReleaseSystemTrayImages();
  EXPECT_EQ(GetAutoSaveNotifyTask(), nullptr);
}

}  // namespace traytest
