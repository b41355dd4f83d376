// The backlog over a history of the current game state, driven by scripted
// wheel, keys, clicks and the scroll bar on a running task controller: where
// it opens, how each input scrolls or moves the focus, every way of closing
// it with its fade, an empty history, voices, and goldens of its look.
#include "Common/BackLogControl/BackLog.h"
#include "Common/BackLogControl/BackLogWork.h"
#include "Common/BackLogControl/HistoryBuilder.h"
#include "Common/SaveControl/GlobalRecordGuard.h"
#include "Common/WindowControl/TrayFixture.h"

namespace backlogtest {

using namespace traytest;

namespace {
constexpr u32 kBacklogKey = 'B';
}

class BackLog : public TrayTest {
 public:
  void SetUp() override {
    TrayTest::SetUp();
    g_InputPlus.AddKeyAssignPacked(0x400, 0, 0, vk::kPrior);
    g_InputPlus.AddKeyAssignPacked(0x800, 0, 0, vk::kNext);
    g_InputPlus.AddKeyAssignPacked(0x8000, 0, 0, static_cast<u8>(kBacklogKey));
    g_SystemInf.SetWheelClosesBacklog(true);
    TaskShow(game_);
    ASSERT_EQ(LoadBackLogImages(), hr::Ok);
  }
  void TearDown() override {
    controller_.ReleaseAll();
    ReleaseBackLogImages();
    TrayTest::TearDown();
  }

  // A two-line text, then one-line texts: `lines` lines in all (even).
  void Fill(u32 lines) {
    HistoryBuilder b(state_.History());
    b.Text({"はじめの一行", "つづきの行"});
    b.FillTo(lines);
  }
  void Open(u8 byPointer = 0) {
    root_ = TaskGetRoot();
    ASSERT_EQ(OpenBackLog(&cell_, &byPointer), hr::Ok);
    ASSERT_NE(cell_, nullptr);
    ASSERT_TRUE(RunUntil([this] { return Work() && Work()->StateIndex() == CTWork_Record::BackLogRun; }));
  }
  CTWork_Record* Work() {
    if (!cell_) return nullptr;
    auto* screen = dynamic_cast<CTWork_RecordInter*>(cell_->Work());
    if (!screen || !screen->workTask) return nullptr;
    return dynamic_cast<CTWork_Record*>(screen->workTask->Work());
  }
  // Frames until the backlog is gone and the game's scene is back.
  bool Closed(u32 limit = 30) {
    return RunUntil([this] { return !IsTaskActive(cell_) && TaskGetRoot() == root_; }, limit);
  }
  i32 FocusedSlot() {
    for (u32 s = 0; s < CTWork_Record::kLines; ++s)
      if (Work()->Button(s).item->HasFocus()) return static_cast<i32>(s);
    return -1;
  }
  i32 FocusedFirstLine() {
    const i32 s = FocusedSlot();
    return s < 0 ? -1 : Work()->Button(static_cast<u32>(s)).firstLine;
  }
  Rect BarPart(i32 part) {
    Rect r;
    Work()->ScrollBar()->GetPartScreenRect(static_cast<u32>(part), &r);
    return r;
  }
  void ClickAt(const Rect& r) {
    const i32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    driver_.Move(x, y);
    driver_.Click(x, y);
  }

  // A voice played marks its character's voice as heard.
  lwtest::GlobalRecordGuard globalRecord_;
  HistoryState state_;
  CTaskInfo* cell_ = nullptr;
  CTaskInfo* root_ = nullptr;
};

TEST_F(BackLog, OpensAtTheBottomWithTheNewestTextFocused) {
  Fill(100);
  ASSERT_EQ(state_.History()->GetLineCount(), 100u);
  Open();
  EXPECT_EQ(Work()->Top(), 81u);
  EXPECT_EQ(Work()->OpenTop(), 81u);
  EXPECT_EQ(FocusedFirstLine(), 99);
  EXPECT_FALSE(Work()->ScrollBarItem()->IsDisabled());
  EXPECT_EQ(Work()->ScrollBar()->GetValue(), 81);
  // Ten one-line texts on screen, each a button 24 high at its line.
  u32 buttons = 0;
  for (u32 s = 0; s < CTWork_Record::kLines; ++s) {
    const auto& b = Work()->Button(s);
    if (b.firstLine < 0) {
      EXPECT_TRUE(b.item->IsDisabled());
      continue;
    }
    ++buttons;
    const Rect r = b.item->ScreenRect();
    EXPECT_EQ(r.top, 60 + 32 * (b.firstLine - 81));
    EXPECT_EQ(r.Height(), 24);
    EXPECT_EQ(r.left, 228);
  }
  EXPECT_EQ(buttons, 10u);
}

TEST_F(BackLog, WheelAndPageKeysScroll) {
  Fill(100);
  Open();
  const i32 lines = static_cast<i32>(GetWheelScrollLines());
  Wheel(1);  // away from the player: back in the history
  EXPECT_EQ(Work()->Top(), static_cast<u32>(81 - lines));
  EXPECT_EQ(FocusedSlot(), -1);  // the wheel gives no button the focus
  Wheel(-1);
  EXPECT_EQ(Work()->Top(), 81u);
  EXPECT_TRUE(IsTaskActive(cell_));  // back at the bottom by this turn: still open

  PlayPendingSystemSe();
  driver_.Key(vk::kPrior);
  EXPECT_EQ(Work()->Top(), 62u);  // lines 62 to 80
  EXPECT_EQ(FocusedFirstLine(), 63);  // the first text on screen
  EXPECT_EQ(PendingSystemSe(), 0);
  driver_.Key(vk::kNext);
  EXPECT_EQ(Work()->Top(), 81u);
  EXPECT_EQ(FocusedFirstLine(), 99);
  PlayPendingSystemSe();
  driver_.Key(vk::kNext);  // at the bottom: nothing, no sound
  EXPECT_EQ(Work()->Top(), 81u);
  EXPECT_EQ(PendingSystemSe(), -1);

  // Held, the page key repeats: after the first delay every repeat pages again.
  driver_.Hold(vk::kPrior);
  driver_.Frame();
  EXPECT_EQ(Work()->Top(), 62u);
  driver_.Frames(400 / uitest::UiDriver::kFrameMs);
  EXPECT_EQ(Work()->Top(), 43u);
  driver_.Frames(200 / uitest::UiDriver::kFrameMs + 1);
  EXPECT_EQ(Work()->Top(), 24u);
  driver_.Release(vk::kPrior);
  EXPECT_EQ(Work()->Top(), 24u);
  for (int i = 0; i < 3; ++i) driver_.Key(vk::kPrior);
  EXPECT_EQ(Work()->Top(), 0u);
  EXPECT_TRUE(IsTaskActive(cell_));
}

TEST_F(BackLog, ArrowsMoveBetweenTextsAndScrollAtTheEdges) {
  Fill(100);
  Open();
  ASSERT_EQ(FocusedFirstLine(), 99);
  driver_.Key(vk::kUp);
  EXPECT_EQ(FocusedFirstLine(), 97);
  EXPECT_EQ(Work()->Top(), 81u);
  for (int i = 0; i < 8; ++i) driver_.Key(vk::kUp);
  EXPECT_EQ(FocusedFirstLine(), 81);
  driver_.Key(vk::kUp);  // at the top edge: one line back, the first text keeps the focus
  EXPECT_EQ(Work()->Top(), 80u);
  EXPECT_EQ(FocusedFirstLine(), 81);
  driver_.Key(vk::kUp);
  EXPECT_EQ(Work()->Top(), 79u);
  EXPECT_EQ(FocusedFirstLine(), 79);
  EXPECT_EQ(Work()->ScrollBar()->GetValue(), 79);
  driver_.Key(vk::kDown);
  EXPECT_EQ(FocusedFirstLine(), 81);
  // Down from the newest text: the list follows until its end.
  Work()->Scroll(100, false);
  ASSERT_EQ(FocusedFirstLine(), 99);
  driver_.Key(vk::kDown);
  EXPECT_EQ(Work()->Top(), 81u);
  EXPECT_EQ(FocusedFirstLine(), 99);
  // Focus moves refuse what names no text.
  EXPECT_EQ(Work()->FocusUp(19), hr::InvalidArg);
  EXPECT_EQ(Work()->FocusDown(18), hr::Fail);
}

TEST_F(BackLog, TheScrollBarDragsPagesAndSteps) {
  Fill(100);
  Open(1);
  // The top arrow steps one line back.
  ClickAt(BarPart(GsUIF::sbpart::Down));
  EXPECT_EQ(Work()->Top(), 80u);
  // The track above the box pages back.
  const Rect box = BarPart(GsUIF::sbpart::Box);
  const Rect track{box.left, 25 + 44, box.right, box.top};
  ClickAt(Rect{track.left, track.top, track.right, track.top + 10});
  EXPECT_LT(Work()->Top(), 80u);
  const u32 paged = Work()->Top();
  // The bottom arrow steps on.
  ClickAt(BarPart(GsUIF::sbpart::Up));
  EXPECT_EQ(Work()->Top(), paged + 1);
  // The box dragged to the top of the track shows the oldest lines.
  const Rect b = BarPart(GsUIF::sbpart::Box);
  const i32 x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
  driver_.Move(x, y);
  driver_.Press(vk::kLButton);
  // Up to the track's top edge (the box's centre 10 pixels below it); further
  // than 32 pixels off the track the drag would be lost.
  const i32 topY = 25 + 44 + 10;
  for (i32 step = 1; step <= 8; ++step) driver_.Move(x, y - (y - topY) * step / 8);
  driver_.Release(vk::kLButton);
  EXPECT_EQ(Work()->Top(), 0u);
  EXPECT_EQ(Work()->ScrollBar()->GetValue(), 0);
  EXPECT_EQ(Work()->Button(0).firstLine, 0);  // the two-line first text
  EXPECT_EQ(Work()->Button(0).item->ScreenRect().Height(), 24 + 32);
}

TEST_F(BackLog, EveryWayOfClosingFadesOut) {
  Fill(100);
  const struct {
    const char* name;
    std::function<void(BackLog*)> act;
  } ways[] = {
      {"cancel", [](BackLog* t) { t->driver_.Press(vk::kEscape); }},
      {"right click", [](BackLog* t) { t->driver_.Press(vk::kRButton); }},
      {"backlog key", [](BackLog* t) { t->driver_.Press(kBacklogKey); }},
      {"wheel down at the bottom", [](BackLog* t) { t->Wheel(-1); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    Open();
    w.act(this);
    ASSERT_TRUE(Work());
    EXPECT_TRUE(Work()->RootItem()->IsDisabled());
    // 150 ms in frames of 16 ms.
    u32 frames = 0, fade = 256;
    while (Work() && Work()->StateIndex() != CTWork_Record::BackLogHidden && frames < 30) {
      driver_.Frame();
      ++frames;
      EXPECT_LE(Work()->Fade(), fade);  // falling all the way
      fade = Work()->Fade();
    }
    EXPECT_EQ(fade, 0u);
    EXPECT_GE(frames, 150 / uitest::UiDriver::kFrameMs);
    EXPECT_LE(frames, 150 / uitest::UiDriver::kFrameMs + 2);
    driver_.Hold(vk::kEscape, false), driver_.Hold(vk::kRButton, false), driver_.Hold(kBacklogKey, false);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), 0);
  }
  // With the setting off the wheel at the bottom does not close it.
  g_SystemInf.SetWheelClosesBacklog(false);
  Open();
  Wheel(-1);
  EXPECT_EQ(Work()->StateIndex(), CTWork_Record::BackLogRun);
}

TEST_F(BackLog, WithoutWindowMotionBothFadesTakeOneFrame) {
  Fill(40);
  g_SystemInf.SetWindowMotion(false);
  u8 byKey = 0;
  ASSERT_EQ(OpenBackLog(&cell_, &byKey), hr::Ok);
  root_ = nullptr;
  ASSERT_TRUE(RunUntil([this] { return Work() && Work()->StateIndex() == CTWork_Record::BackLogFadeIn; }));
  driver_.Frame();
  EXPECT_EQ(Work()->Fade(), 256u);
  driver_.Frames(2);
  ASSERT_EQ(Work()->StateIndex(), CTWork_Record::BackLogRun);
  driver_.Key(vk::kEscape);
  ASSERT_EQ(Work()->StateIndex(), CTWork_Record::BackLogFadeOut);
  driver_.Frame();
  EXPECT_NE(Work() ? Work()->StateIndex() : CTWork_Record::BackLogIdle, CTWork_Record::BackLogFadeOut);
}

TEST_F(BackLog, OpenedByPointerTheFocusFollowsThePointer) {
  Fill(100);
  // The pointer rests over the text of line 97 (button top 60 + 32 x 16).
  driver_.Move(500, 60 + 32 * 16 + 10);
  Open(1);
  driver_.Frame();
  EXPECT_EQ(FocusedFirstLine(), 97);
}

TEST_F(BackLog, AnEmptyHistory) {
  Open();
  EXPECT_EQ(Work()->Top(), 0u);
  EXPECT_TRUE(Work()->ScrollBarItem()->IsDisabled());
  for (u32 s = 0; s < CTWork_Record::kLines; ++s) EXPECT_EQ(Work()->Button(s).firstLine, -1);
  EXPECT_EQ(FocusedSlot(), -1);
  Wheel(-1);
  EXPECT_EQ(Work()->StateIndex(), CTWork_Record::BackLogClose);
  EXPECT_TRUE(Closed());
}

TEST_F(BackLog, AShortHistoryNeverScrolls) {
  Fill(18);
  Open();
  EXPECT_TRUE(Work()->ScrollBarItem()->IsDisabled());
  g_SystemInf.SetWheelClosesBacklog(false);
  for (const i32 n : {1, -1, 3}) Wheel(n);
  driver_.Key(vk::kPrior);
  EXPECT_EQ(Work()->Top(), 0u);
}

TEST_F(BackLog, VoicesAreMarkedAndPlayedByCharacterSwitch) {
  const u32 id = 3 * 100000 + 12;
  g_SystemInf.SetCharacterVoiceOn(3, false);
  EXPECT_EQ(PlayVoiceById(id), 1);
  EXPECT_TRUE(IsGlobalOtherFlagSet(3));
  EXPECT_FALSE(IsBackLogVoicePlaying());
  ClearAllGlobalOtherFlags();
}

TEST_F(BackLog, DecidingAVoicedTextQueuesItsReplay) {
  HistoryBuilder b(state_.History());
  b.Text({"ひとつめ"}, "アリス", {100001});
  b.Text({"ふたつめ"}, "ボブ", {200002, 200003});
  Open();
  ASSERT_GE(FocusedFirstLine(), 0);
  const auto& focused = Work()->Button(static_cast<u32>(FocusedSlot()));
  EXPECT_EQ(state_.History()->GetLine(static_cast<u32>(focused.firstLine))->VoiceCount(), 2u);
  driver_.Key(vk::kReturn);
  // Nothing plays here: the replay runs in the next frame and is forgotten.
  EXPECT_EQ(Work()->ReplaySerial(), state_.History()->GetLine(static_cast<u32>(focused.firstLine))->Serial());
  driver_.Frame();
  EXPECT_FALSE(Work()->ReplayPending());
}

TEST_F(BackLog, RefusedWhileAScenePushIsPending) {
  CTaskInfo* otherCell = nullptr;
  CTaskInfo* other = CreateTask(&otherCell, u"other");
  other->SetMainProc(&TaskProcContinue, nullptr);
  TaskPushScene(other);
  u8 byKey = 0;
  EXPECT_EQ(OpenBackLog(&cell_, &byKey), hr::Busy);
  EXPECT_EQ(cell_, nullptr);
  driver_.Frame();
  other->End();
  driver_.Frame();
}

TEST_F(BackLog, Goldens) {
  // Texts with names, ruby, voices and blank lines; the newest a voiced
  // three-line text right under a one-line text.
  HistoryBuilder b(state_.History());
  b.Text({"むかしむかし、ある村に灯守りがいました。"}, nullptr, {}, "灯守", 3);
  for (int i = 0; i < 8; ++i) b.Text({"夜ごと、灯りはひとつずつ増えていきました。"}, "語り手");
  b.Text({"これは一行だけのテキストです。"});
  b.Text({"声のついた三行のテキスト、", "その二行目、", "そして三行目。"}, nullptr, {100001});
  std::string report;
  u8 byKey = 0;
  root_ = TaskGetRoot();
  ASSERT_EQ(OpenBackLog(&cell_, &byKey), hr::Ok);
  ASSERT_TRUE(RunUntil([this] { return Work() && Work()->StateIndex() == CTWork_Record::BackLogFadeIn; }));
  // 75 ms into the fade-in, in frames of 15 ms.
  driver_.SetFrameRunner([this] {
    g_FrameTimer.cappedElapsed = 15;
    ASSERT_TRUE(controller_.RunFrame());
  });
  while (Work()->StateIndex() == CTWork_Record::BackLogFadeIn && Work()->Fade() < 128) driver_.Frame(15);
  EXPECT_EQ(Work()->Fade(), 128u);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/backlog_fade_in.png", &report)) << report;
  ASSERT_TRUE(RunUntil([this] { return Work()->StateIndex() == CTWork_Record::BackLogRun; }));
  driver_.Frame();
  const i32 slot = FocusedSlot();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(Work()->Button(static_cast<u32>(slot)).item->ScreenRect().Height(), 88);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/backlog_idle.png", &report)) << report;
  Work()->Scroll(-1000, false);
  driver_.Frame();
  EXPECT_EQ(Work()->Top(), 0u);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/backlog_top.png", &report)) << report;
  driver_.Press(vk::kEscape);
  driver_.Hold(vk::kEscape, false);
  while (Work()->StateIndex() == CTWork_Record::BackLogClose || Work()->Fade() > 128) driver_.Frame(15);
  EXPECT_EQ(Work()->Fade(), 128u);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/backlog_fade_out.png", &report)) << report;
  EXPECT_TRUE(Closed());
}

}  // namespace backlogtest
