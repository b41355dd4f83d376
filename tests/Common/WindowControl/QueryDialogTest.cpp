// The query dialog through its front end and the quit query, driven by
// scripted keys, pad and mouse: every way of answering and what the caller
// gets, default buttons and key focus, refused cancels, the check box, and
// goldens of its states.
#include "Common/Tasks/EndConfirmation.h"
#include "Common/UserInterface/LitFocusScript.h"
#include "Common/WindowControl/DialogFixture.h"

namespace dialogtest {

namespace {

CTWork_QueryDialog* QueryOf(CTaskInfo* frontEnd) {
  if (!frontEnd) return nullptr;
  for (CTaskInfo* t = frontEnd->FirstChild(); t; t = frontEnd->NextChild(t)) {
    if (auto* w = dynamic_cast<CTWork_QueryDialog*>(t->Work())) return w;
  }
  return nullptr;
}

constexpr u32 kQueryDialogTwoButtons = 0x10000000, kQueryDialogFourButtons = 0x30000000;

}  // namespace

class QueryDialog : public DialogTest {
 public:
  HRESULT Open(u32 flags, u32 confirm = kConfirmAlwaysAsked, const char16_t* l0 = u"はい",
               const char16_t* l1 = u"キャンセル") {
    result_ = -7;
    pointer_ = 0;
    return ShowQueryDialogOx(&cell_, nullptr, 20, 100, &result_, &pointer_, u"上書きしますか？", l0, l1, nullptr,
                             nullptr, flags, nullptr, confirm, 120, nullptr);
  }
  CTWork_QueryDialog* Dialog() { return QueryOf(cell_); }
  bool Waiting() {
    return RunUntil([this] { return Dialog() && Dialog()->State() == 4; });
  }
  bool Gone() {
    return RunUntil([this] { return !IsTaskActive(cell_); });
  }
  Point ButtonCentre(u32 i) {
    const Rect r = Dialog()->Button(i).item->ScreenRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  i32 Focused() {
    for (u32 i = 0; i < Dialog()->ButtonCount(); ++i)
      if (Dialog()->Button(i).item->HasFocus()) return static_cast<i32>(i);
    return -1;
  }
  i32 result_ = -7;
  u8 pointer_ = 0;
};

TEST_F(QueryDialog, EachAnswerReachesTheCaller) {
  g_SystemInf.SetWindowMotion(false);
  TaskHide(game_);
  const struct {
    const char* name;
    u32 flags;
    std::function<void(QueryDialog*)> act;
    i32 result;
    u8 pointer;
  } cases[] = {
      {"cancel key", kQueryDialogTwoButtons | 0x1, [](QueryDialog* t) { t->driver_.Key(vk::kEscape); }, 0, 0},
      {"right click", kQueryDialogTwoButtons | 0x1, [](QueryDialog* t) { t->driver_.Click(50, 50, vk::kRButton); }, 0, 1},
      {"pad cancel", kQueryDialogTwoButtons | 0x1, [](QueryDialog* t) { t->driver_.Pad(PadInput::Cancel); }, 0, 0},
      {"click first", kQueryDialogTwoButtons,
       [](QueryDialog* t) {
         const Point p = t->ButtonCentre(0);
         t->driver_.Move(p.x, p.y);
         t->driver_.Click(p.x, p.y);
       },
       1, 1},
      {"decide on the default", kQueryDialogTwoButtons | 0x20, [](QueryDialog* t) { t->driver_.Key(vk::kReturn); }, 2, 0},
      {"pad to the other and decide", kQueryDialogTwoButtons | 0x20,
       [](QueryDialog* t) {
         t->driver_.Pad(PadInput::Left);
         t->driver_.Pad(PadInput::Decide);
       },
       1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.flags), hr::Ok);
    ASSERT_TRUE(Waiting());
    driver_.Frame();
    c.act(this);
    ASSERT_TRUE(Gone());
    EXPECT_EQ(result_, c.result);
    EXPECT_EQ(pointer_, c.pointer);
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), 0);
  }
}

// Whatever the pointer left behind, the button a key lights is the one Enter
// answers with; with none lit and no default button Enter answers nothing.
TEST_F(QueryDialog, TheLitButtonIsTheAnswer) {
  g_SystemInf.SetWindowMotion(false);
  TaskHide(game_);
  uitest::LitScreen s;
  s.centre = [this](i32 i) { return ButtonCentre(static_cast<u32>(i)); };
  s.lit = [this]() -> i32 {
    for (u32 i = 0; i < Dialog()->ButtonCount(); ++i) {
      if (Dialog()->Button(i).visual != 0) return static_cast<i32>(i);
    }
    return -1;
  };
  s.focused = [this] { return Focused(); };
  s.decided = [this] { return result_ > 0 ? result_ - 1 : -1; };
  s.visited = 1;
  s.away = {5, 5};
  for (const uitest::LitRow& row : uitest::kLitRows) {
    ASSERT_EQ(Open(kQueryDialogTwoButtons, kConfirmAlwaysAsked, u"はい", u"いいえ"), hr::Ok);
    ASSERT_TRUE(Waiting());
    driver_.Frame();
    uitest::PlayLitRow(driver_, s, row);
    if (result_ < 0) {
      driver_.Key(vk::kDown);
      driver_.Key(vk::kReturn);
    }
    ASSERT_TRUE(Gone());
  }
}

TEST_F(QueryDialog, FocusCyclesAndCancelNeedsItsFlag) {
  g_SystemInf.SetWindowMotion(false);
  TaskHide(game_);
  ASSERT_EQ(Open(kQueryDialogFourButtons | 0x10, kConfirmAlwaysAsked, nullptr, nullptr), hr::Ok);
  ASSERT_TRUE(Waiting());
  EXPECT_EQ(Dialog()->ButtonCount(), 4u);
  EXPECT_EQ(Dialog()->DefaultButton(), 0);
  EXPECT_EQ(Focused(), 0);
  std::vector<i32> seen;
  for (int i = 0; i < 4; ++i) {
    driver_.Key(vk::kRight);
    seen.push_back(Focused());
  }
  EXPECT_EQ(seen, (std::vector<i32>{1, 2, 3, 0}));
  driver_.Key(vk::kLeft);
  EXPECT_EQ(Focused(), 3);
  driver_.Key(vk::kEscape);  // cancel not allowed
  driver_.Frames(2);
  EXPECT_EQ(Dialog()->State(), 4);
  driver_.Key(vk::kReturn);
  ASSERT_TRUE(Gone());
  EXPECT_EQ(result_, 4);
  EXPECT_FALSE(IsQueryDialogOxDecided(cell_));
  EXPECT_EQ(std::u16string(GetDefaultButtonLabel(3)), u"リトライ");
  EXPECT_EQ(std::u16string(GetDefaultButtonLabel(4)), u"");
  EXPECT_EQ(ShowQueryDialogOx(&cell_, nullptr, 0, 0, nullptr, nullptr, u"x", nullptr, nullptr, nullptr, nullptr, 0,
                              nullptr, kConfirmAlwaysAsked, 1, nullptr),
            hr::InvalidArg);
}

TEST_F(QueryDialog, GoldensAndTheCheckBox) {
  g_SystemInf.SetConfirmEnabled(3, true);
  ASSERT_EQ(Open(kQueryDialogTwoButtons | 0x21, 3), hr::Ok);
  ASSERT_TRUE(Waiting());
  ASSERT_TRUE(Dialog()->HasCheckBox());
  EXPECT_EQ(Dialog()->Width(), 1280);
  EXPECT_EQ(Focused(), 1);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/query_default.png", &report)) << report;
  const Rect box = Dialog()->Check().item->ScreenRect();
  driver_.Move(box.left + 4, box.top + 4);
  driver_.Click(box.left + 4, box.top + 4);
  EXPECT_EQ(Dialog()->State(), 4);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/query_checked.png", &report)) << report;
  const Point p = ButtonCentre(0);
  driver_.Move(p.x, p.y);
  driver_.Click(p.x, p.y);
  ASSERT_TRUE(Gone());
  EXPECT_EQ(result_, 1);
  EXPECT_FALSE(g_SystemInf.IsConfirmEnabled(3));
  result_ = 42;
  EXPECT_EQ(Open(kQueryDialogTwoButtons, 3), hr::False);  // switched off: nothing asked, nothing written
  EXPECT_EQ(result_, -7);
}

TEST_F(QueryDialog, TheInterruptingFormParksTheGameUntilAnswered) {
  g_SystemInf.SetWindowMotion(false);
  i32 result = -1;
  u8 pointer = 0;
  ASSERT_EQ(ShowQueryDialogInter(nullptr, &result, &pointer, u"タイトルに戻りますか？", nullptr, nullptr, nullptr, nullptr,
                                 kQueryDialogTwoButtons | 0x21, kConfirmAlwaysAsked),
            hr::Ok);
  EXPECT_EQ(ShowQueryDialogInter(nullptr, &result, nullptr, u"x", nullptr, nullptr, nullptr, nullptr, 0, kConfirmAlwaysAsked), hr::Busy);
  EXPECT_EQ(ShowQueryDialogInter(nullptr, &result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, kConfirmAlwaysAsked),
            hr::InvalidArg);
  driver_.Frames(6);
  const u32 parked = GameMoves();
  driver_.Frames(2);
  EXPECT_EQ(GameMoves(), parked);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/query_inter.png", &report)) << report;
  driver_.Key(vk::kLeft);
  driver_.Key(vk::kReturn);
  driver_.Frames(6);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(pointer, 0);
  EXPECT_GT(GameMoves(), parked);
  EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), 0);
}

TEST_F(QueryDialog, TheQuitQueryOverARunningScene) {
  g_SystemInf.SetConfirmEnabled(kConfirmQuit, true);
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "cancel");
    i32 answer = -1;
    CTaskInfo* quit = nullptr;
    ASSERT_EQ(CreateQuitQueryTask(&quit, &answer, nullptr), hr::Ok);
    auto* work = dynamic_cast<CTWork_EndConfirmation*>(quit->Work());
    ASSERT_NE(work, nullptr);
    ASSERT_TRUE(RunUntil([&] { return QueryOf(work->dialog) && QueryOf(work->dialog)->State() == 4; }));
    const u32 moves = GameMoves();
    driver_.Frame();
    EXPECT_GT(GameMoves(), moves);  // the scene runs on under the question
    if (yes) {
      std::string report;
      EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/quit_query.png", &report)) << report;
    }
    CTWork_QueryDialog* q = QueryOf(work->dialog);
    EXPECT_EQ(q->DefaultButton(), 1);  // "キャンセル"
    {
      const Rect r = q->Button(yes ? 0 : 1).item->ScreenRect();
      driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    ASSERT_TRUE(RunUntil([&] { return !IsTaskActive(work->dialog); }));
    driver_.Frames(2);
    EXPECT_EQ(work->alpha > 128, yes);  // the veil darkens on, or falls
    ASSERT_TRUE(RunUntil([&] { return !IsTaskActive(quit); }, 80));
    EXPECT_EQ(answer, yes ? 1 : 0);
    EXPECT_EQ(IsQuitting(), yes);
    EXPECT_FALSE(GsUIF::g_UIFControl.HasLockKey());
  }
  g_SystemInf.SetConfirmEnabled(kConfirmQuit, false);
  i32 answer = -1;
  CTaskInfo* quit = nullptr;
  EXPECT_EQ(CreateQuitQueryTask(&quit, &answer, nullptr), hr::Ok);
  EXPECT_EQ(quit, nullptr);
  EXPECT_EQ(answer, 1);
}

// The quit question over a question waiting: both bands show a copy of the
// screen under them, and each copy stays in place from frame to frame, so
// only the blinking button is drawn again, never the whole screen. Both
// dialogs copying into the one shared texture drew every frame whole.
TEST_F(QueryDialog, TheQuitQuestionOverAQuestionDrawsOnlyWhatBlinks) {
  g_SystemInf.SetConfirmEnabled(kConfirmQuit, true);
  ASSERT_EQ(Open(kQueryDialogTwoButtons), hr::Ok);
  ASSERT_TRUE(Waiting());
  i32 answer = -1;
  CTaskInfo* quit = nullptr;
  ASSERT_EQ(CreateQuitQueryTask(&quit, &answer, nullptr), hr::Ok);
  auto* work = dynamic_cast<CTWork_EndConfirmation*>(quit->Work());
  ASSERT_NE(work, nullptr);
  ASSERT_TRUE(RunUntil([&] { return QueryOf(work->dialog) && QueryOf(work->dialog)->State() == 4; }));
  driver_.Frames(20);  // the veil's fade ends
  const g::FrameStats before = TheGraphics().GetDevice()->Testing().Stats();
  driver_.Frames(30);
  const g::FrameStats after = TheGraphics().GetDevice()->Testing().Stats();
  EXPECT_EQ(after.redrawnFrames - before.redrawnFrames, after.partialFrames - before.partialFrames)
      << "a frame was drawn whole";
  EXPECT_GT(after.partialFrames, before.partialFrames);
  const Rect r = QueryOf(work->dialog)->Button(1).item->ScreenRect();
  driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(RunUntil([&] { return !IsTaskActive(quit); }, 80));
  EXPECT_EQ(answer, 0);
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->State(), 4u);  // the question under it waits on
}

namespace {

// A wait icon over the scene: a small square that changes its cell every
// eighth frame, at a place the test chooses.
struct WaitIconWork : ITaskWork {
  u32 frames = 0;
  i32 x = 0, y = 0;
};

TaskResult WaitIconMove(CTaskInfo* task) {
  ++static_cast<WaitIconWork*>(task->Work())->frames;
  return TASK_CONTINUE;
}

TaskResult WaitIconDraw(CTaskInfo* task) {
  const auto* w = static_cast<WaitIconWork*>(task->Work());
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  const Rect r{w->x, w->y, w->x + 24, w->y + 24};
  DrawRectSprite(&graphics, &r, 0, 0, 1, 1, 0, (w->frames / 8) % 2 ? 0xE0C040 : 0x4060E0, 255, 0);
  graphics.EndScene();
  return TASK_CONTINUE;
}

}  // namespace

// The quit question over a scene whose wait icon changes its cell: the
// band's copy of the screen is taken again only where the icon is, and the
// frame is drawn again only there and where the band shows that part of
// the copy, giving the picture drawn whole (the check mode draws each
// frame whole as well and compares). The whole copy taken again drew the
// whole screen at every change of the icon.
TEST_F(QueryDialog, TheQuitQuestionOverAChangingWaitIconDrawsOnlyTheIconsPlace) {
  g_SystemInf.SetConfirmEnabled(kConfirmQuit, true);
  std::string failure;
  // The runs' own check setting comes back afterwards, however the test ends.
  struct CheckBack {
    bool on = g::RedrawCheck();
    ~CheckBack() {
      g::SetRedrawCheck(on);
      g::SetRedrawCheckFailure(nullptr);
    }
  } checkBack;
  g::SetRedrawCheckFailure([&](const std::string& what) { failure += what + "\n"; });
  static CTaskInfo* iconCell = nullptr;
  CTaskInfo* icon = CreateTask(&iconCell, u"wait icon");
  WaitIconWork* work = nullptr;
  {
    CTaskWorkAlloc<WaitIconWork> alloc;
    work = static_cast<WaitIconWork*>(TaskAllocWork(icon, &TaskReleaseWorkProc, alloc));
  }
  ASSERT_NE(work, nullptr);
  icon->SetMainProc(&WaitIconMove, nullptr);
  icon->SetDrawProc(&WaitIconDraw, nullptr);
  icon->SetDrawPriority(1);
  TaskAttach(nullptr, icon);
  TaskShow(icon);
  i32 answer = -1;
  CTaskInfo* quit = nullptr;
  ASSERT_EQ(CreateQuitQueryTask(&quit, &answer, nullptr), hr::Ok);
  auto* ending = dynamic_cast<CTWork_EndConfirmation*>(quit->Work());
  ASSERT_NE(ending, nullptr);
  ASSERT_TRUE(RunUntil([&] { return QueryOf(ending->dialog) && QueryOf(ending->dialog)->State() == 4; }));
  driver_.Frames(20);  // the veil's fade ends
  g::Device* device = TheGraphics().GetDevice();
  const struct {
    const char* name;
    Point at;
  } places[] = {{"under the band", {150, 300}}, {"beside the band", {1200, 650}}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    work->x = place.at.x, work->y = place.at.y;
    for (const bool check : {false, true}) {
      SCOPED_TRACE(check ? "check mode" : "");
      g::SetRedrawCheck(check);
      // A frame drawn whole: the copy's texture written behind its back.
      shared_->DeviceTexture()->Level(0)->Touch();
      const g::FrameStats start = device->Testing().Stats();
      driver_.Frame();
      const u64 wholePixels = device->Testing().Stats().pixels - start.pixels;
      driver_.Frames(4);
      // Each frame's pixels: those where the icon changed, and the most of
      // the others (the button blinks).
      const g::FrameStats before = device->Testing().Stats();
      u64 changing = 0, blinking = 0;
      for (int i = 0; i < 40; ++i) {
        const g::FrameStats from = device->Testing().Stats();
        driver_.Frame();
        const g::FrameStats to = device->Testing().Stats();
        const u64 pixels = to.pixels - from.pixels;
        if (to.retakenCopies > from.retakenCopies) {
          changing = std::max(changing, pixels);
        } else {
          blinking = std::max(blinking, pixels);
        }
      }
      const g::FrameStats after = device->Testing().Stats();
      EXPECT_EQ(after.redrawnFrames - before.redrawnFrames, after.partialFrames - before.partialFrames)
          << "a frame was drawn whole";
      EXPECT_GE(after.retakenCopies - before.retakenCopies, 4u) << "the icon changed under the copy";
      if (!check) {
        EXPECT_LT(changing, blinking + wholePixels / 50)
            << "a change of the icon drew " << changing << " pixels, a blink " << blinking << ", a whole frame "
            << wholePixels;
      }
    }
  }
  EXPECT_TRUE(failure.empty()) << failure;
  const Rect r = QueryOf(ending->dialog)->Button(1).item->ScreenRect();
  driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(RunUntil([&] { return !IsTaskActive(quit); }, 80));
  EXPECT_EQ(answer, 0);
  icon->End();
  driver_.Frame();
}

// The close box while a screen's own quit question is open: the controller's
// hook leaves that question to be answered instead of failing on the input
// lock it holds (which ended the game with the fatal-error dialog).
TEST_F(QueryDialog, TheCloseBoxLeavesAQuitQuestionOpenToBeAnswered) {
  g_SystemInf.SetConfirmEnabled(kConfirmQuit, true);
  i32 answer = -1;
  CTaskInfo* quit = nullptr;
  ASSERT_EQ(CreateQuitQueryTask(&quit, &answer, nullptr), hr::Ok);
  auto* work = dynamic_cast<CTWork_EndConfirmation*>(quit->Work());
  ASSERT_NE(work, nullptr);
  ASSERT_TRUE(RunUntil([&] { return QueryOf(work->dialog) && QueryOf(work->dialog)->State() == 4; }));
  CTaskInfo* modal = nullptr;
  u32 quitAnswer = 0;
  EXPECT_EQ(QuitQueryHook(&modal, &quitAnswer), hr::False);
  EXPECT_EQ(modal, nullptr);
  EXPECT_EQ(quitAnswer, 0u);
  const Rect r = QueryOf(work->dialog)->Button(0).item->ScreenRect();
  driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(RunUntil([&] { return !IsTaskActive(quit); }, 80));
  EXPECT_EQ(answer, 1);
  EXPECT_FALSE(GsUIF::g_UIFControl.HasLockKey());
  ClearQuitting();
}

}  // namespace dialogtest
