// The entry task of the save window and the quick-save questions: a refused
// request is a fatal error of the entry step, the screen capture for the
// thumbnail, motions switched off, the prompt, the confirmations of the
// quick questions on and off, and goldens of the window's look.
#include <sys/stat.h>

#include "Common/ExitError.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "SaveWindowFixture.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace savewintest {
namespace {

using namespace savewin;

TEST_F(SaveWindowTest, ARefusedRequestIsAFatalErrorOfTheEntryStep) {
  request_ = SaveDataWindowRequest{};
  request_.mode = ModeSave;
  request_.flags = NoSave;
  Start();  // the entry task is made
  EXPECT_FALSE(HasFatalError());
  driver_.Frames(3);
  ASSERT_TRUE(HasFatalError());
  EXPECT_EQ(GetFatalError().code, static_cast<u32>(hr::InvalidArg));
  EXPECT_TRUE(Closed());
  ResetFatalErrorState();
  // Other refusals of the set-up: a mode other than 0 and 1, load mode without loading.
  CTaskInfo* cell = nullptr;
  SaveDataWindowRequest bad;
  bad.mode = 2;
  EXPECT_EQ(CreateSaveDataWindowTask(&cell, nullptr, 0, 0, &bad), hr::InvalidArg);
  bad.mode = ModeLoad;
  bad.flags = NoLoad;
  EXPECT_EQ(CreateSaveDataWindowTask(&cell, nullptr, 0, 0, &bad), hr::InvalidArg);
  EXPECT_EQ(CreateSaveDataWindowTask(&cell, nullptr, 0, 0, nullptr), hr::InvalidArg);
  EXPECT_EQ(cell, nullptr);
}

TEST_F(SaveWindowTest, TheCaptureIsTakenOnlyWhereSavingIsAllowed) {
  ReleaseSaveThumbnails();
  Open(ModeLoad, Capture | NoSave);
  EXPECT_EQ(GetSaveCaptureSurface(), nullptr);
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(Closed());
  Open(ModeSave, Capture);
  EXPECT_NE(GetSaveCaptureSurface(), nullptr);
}

TEST_F(SaveWindowTest, WithMotionsOffItOpensAndClosesAtOnce) {
  g_SystemInf.SetWindowMotion(false);
  request_ = SaveDataWindowRequest{};
  request_.mode = ModeLoad;
  Start();
  ASSERT_TRUE(RunUntil([this] { return Window() && Window()->StateIndex() == 11; }, 4));
  EXPECT_EQ(Window()->Alpha(), 255);
  EXPECT_EQ(Window()->FrameMotion(0).Current(), (SaveWindowRect{0, 0, 1280, 720}));
  EXPECT_EQ(Window()->FrameMotion(1).Current(), (SaveWindowRect{58, 62, 556, 36}));
  driver_.Key(vk::kEscape);
  EXPECT_TRUE(Closed(3));
}

TEST_F(SaveWindowTest, APromptIsShownFirst) {
  request_ = SaveDataWindowRequest{};
  request_.mode = ModeLoad;
  request_.prompt = u"ロードするデータを選んで下さい。";
  Start();
  driver_.Frames(30);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->StateIndex(), 4u);  // waits for the prompt
  for (u32 i = 0; i < 30 && Window()->StateIndex() == 4; ++i) driver_.Key(vk::kReturn);
  EXPECT_TRUE(Idle());
}

TEST_F(SaveWindowTest, QuickQuestionsFollowTheirConfirmations) {
  const struct {
    const char* name;
    HRESULT (*ask)(i32*, u8*);
    u32 confirm;
  } cases[] = {{"quick load", &ConfirmQuickLoad, 5}, {"quick save", &ConfirmQuickSave, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Off: nothing shown, the caller's answer stays.
    g_SystemInf.SetConfirmEnabled(c.confirm, false);
    i32 result = 9;
    u8 pointer = 0;
    EXPECT_EQ(c.ask(&result, &pointer), hr::False);
    EXPECT_EQ(result, 9);
    EXPECT_EQ(controller_.PendingRoot(), nullptr);
    // On: an interrupting question whose default is "キャンセル" (answer 2).
    g_SystemInf.SetConfirmEnabled(c.confirm, true);
    EXPECT_EQ(c.ask(&result, &pointer), hr::Ok);
    EXPECT_EQ(c.ask(&result, &pointer), hr::Busy);  // one scene push a frame
    ASSERT_TRUE(RunUntil([] { return TaskGetSceneDepth() == 1; }));
    for (u32 i = 0; i < 60 && TaskGetSceneDepth() == 1; ++i) driver_.Key(vk::kReturn);
    EXPECT_EQ(TaskGetSceneDepth(), 0u);
    EXPECT_EQ(result, 2);
  }
}

TEST_F(SaveWindowTest, TheQuickSaveNoticeSoundsAndShows) {
  g_SystemInf.SetConfirmEnabled(4, false);
  u8 clicked = 0;
  PlayPendingSystemSe();
  EXPECT_EQ(ShowQuickSaveDone(&clicked), hr::False);
  EXPECT_EQ(PendingSystemSe(), 6);
  EXPECT_EQ(controller_.PendingRoot(), nullptr);
  g_SystemInf.SetConfirmEnabled(4, true);
  EXPECT_EQ(ShowQuickSaveDone(&clicked), hr::Ok);
  EXPECT_NE(controller_.PendingRoot(), nullptr);
  ASSERT_TRUE(RunUntil([] { return TaskGetSceneDepth() == 1; }));
}

TEST_F(SaveWindowTest, Goldens) {
  ThreeSaves();
  Save({6, u"閉ざされた頁", u"読み取り専用", 8, 7200000, 0x406080});
  Save({7, u"壊れた記録", u"", 9, 60000, 0x204020});
  std::vector<u8> broken = FileBytes(7);
  broken[80] ^= 0x01;
  ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(LocalSavePath(7)), broken.data(), broken.size()));
  ASSERT_EQ(chmod(plat::Utf16ToUtf8(LocalSavePath(6)).c_str(), 0444), 0);
  std::string report;
  request_ = SaveDataWindowRequest{};
  request_.mode = ModeLoad;
  // Opened by mouse: no item takes the focus until the test gives it, so
  // however long the slots take to read, the looks are the same.
  mouse_ = 1;
  request_.mouse = &mouse_;
  // 100 ms into the opening fade, in frames of 20 ms, no slot read yet.
  g_ThreadWorker.Suspend();
  frameMs_ = 20;
  Start();
  ASSERT_TRUE(RunUntil([this] { return Window() && Window()->StateIndex() == 2 && Window()->Alpha() >= 127; }));
  EXPECT_EQ(Window()->Alpha(), 100 * 255 / 200);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/savewindow_opening.png", &report)) << report;
  // Open, with the three saves, a read-only one (file 6) and a broken one (file 7).
  g_ThreadWorker.Resume();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Window()->Panel(5).NameText(), u"no.06\n閉ざされた頁\n読み取り専用");
  EXPECT_EQ(Window()->Panel(6).NameText(), u"no.07 - はじめから");
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/savewindow_idle.png", &report)) << report;
  // The focus on slot 7 of the page (the cursor grows over 450 ms).
  GsUIF::g_UIFControl.SetFocus(Window()->Item(7).item, false);
  driver_.Frames(25);
  EXPECT_EQ(Window()->HelpLine(), u"データ no.07 からプレイを再開します。");
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/savewindow_focus.png", &report)) << report;
  // 100 ms into the closing fade.
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(RunUntil([this] { return Window() && Window()->StateIndex() == 6; }));
  while (Window() && Window()->StateIndex() == 6 && Window()->Alpha() > 128) driver_.Frame(20);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->Alpha(), 255 - 100 * 255 / 200);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/savewindow_closing.png", &report)) << report;
  EXPECT_TRUE(Closed());
}

}  // namespace
}  // namespace savewintest
