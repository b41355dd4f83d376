/*
 * Drives the choice window frame by frame with keys, pad and pointer, and checks its focus,
 * sounds, result, lifetime, lock on the button row and pictures. The usual path is Open, then
 * RunToState(10) through loading, texts, layout and appearing, then an input that decides a bar,
 * then RunToEnd until the task's cell is null. State numbers mark the phases: 2 waits for the
 * picture job, 5 lays out, 7 appears, 10 waits for a choice, 14 vanishes. Input sent before state
 * 10 would come too early, so tests that choose a bar run to it first.
 */
#include <gtest/gtest.h>

#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/DestFixture.h"
#include "Common/TraceCapture.h"
#include "Common/UserInterface/LitFocusScript.h"

namespace desttest {
inline const std::vector<DestChoiceRecord> kThree = {Choice(u"灯籠の路地へ向かう"), Choice(u"宿に戻る"),
                                               Choice(u"川辺で待つ")};
namespace {

using Dest = DestTest;

// ---- input ----

TEST_F(Dest, MouseHoverAndClickChoose) {
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  // Drops a sound left over from opening, so the 0 after the move belongs to the hover and the 1
  // after the click to the decision.
  TakeSe();
  const Point p = Centre(1);
  driver_.Move(p.x, p.y);
  EXPECT_EQ(Focused(), 1);
  EXPECT_EQ(W()->EntryAt(1).status, 1u);
  EXPECT_EQ(TakeSe(), 0);
  EXPECT_FALSE(DestIsDecided(destCell_));
  driver_.Click(p.x, p.y);
  EXPECT_EQ(TakeSe(), 1);
  EXPECT_TRUE(DestIsDecided(destCell_));
  // The result is written at the decision, while the window still has to vanish; the second check
  // shows that closing leaves it alone.
  EXPECT_EQ(result_, 1);
  EXPECT_TRUE(RunToEnd());
  EXPECT_EQ(result_, 1);
}

TEST_F(Dest, KeysWrapAndDecide) {
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  // With no bar focused, Down goes to the first bar instead of stepping past it, which fixes the
  // starting point for the table.
  driver_.Key(vk::kDown);
  ASSERT_EQ(Focused(), 0);
  // Each row starts from the focus the row before left. With three bars, Up from 0 wraps to 2 and
  // Down from 2 wraps to 0.
  const struct {
    u32 key;
    i32 to;
  } moves[] = {{vk::kUp, 2}, {vk::kDown, 0}, {vk::kDown, 1}, {vk::kDown, 2}, {vk::kDown, 0}, {vk::kUp, 2}};
  for (const auto& m : moves) {
    driver_.Key(m.key);
    EXPECT_EQ(Focused(), m.to) << m.key;
  }
  EXPECT_EQ(State(), 10u);
  driver_.Key(vk::kReturn);
  EXPECT_EQ(result_, 2);
  EXPECT_TRUE(RunToEnd());
}

TEST_F(Dest, PadStickAndDecideButton) {
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  // Two presses reach bar 1, since the first one merely gives bar 0 the focus.
  driver_.Pad(PadInput::Down);
  driver_.Pad(PadInput::Down);
  EXPECT_EQ(Focused(), 1);
  driver_.Pad(PadInput::Decide);
  EXPECT_EQ(result_, 1);
  EXPECT_TRUE(RunToEnd());
}

// Left and right find no bar: the parent is asked for a target, which may be
// a button of the row or nothing.
TEST_F(Dest, LeftAndRightAskTheParent) {
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  driver_.Key(vk::kDown);
  ASSERT_EQ(Focused(), 0);
  Adv()->navigationAnswer = nullptr;
  driver_.Key(vk::kLeft);
  // DestAdvMessage records the direction the window sends: 0x20 for left, then 0x40 for right.
  EXPECT_EQ(Adv()->navigations, std::vector<u32>{0x20});
  EXPECT_EQ(Focused(), -1);  // no answer: the focus goes nowhere
  driver_.Key(vk::kDown);
  ASSERT_EQ(Focused(), 0);
  // The parent now answers with a button of the row, so the focus leaves the window for another
  // task's item while the window keeps waiting in state 10.
  Adv()->navigationAnswer = Row()->buttons[traybutton::Auto].item;
  driver_.Key(vk::kRight);
  EXPECT_EQ(Adv()->navigations, (std::vector<u32>{0x20, 0x40}));
  EXPECT_TRUE(Row()->buttons[traybutton::Auto].item->HasFocus());
  EXPECT_EQ(Focused(), -1);
  EXPECT_EQ(State(), 10u);
}

TEST_F(Dest, CancelAndWheelDecideNothing) {
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  driver_.Key(vk::kDown);
  TakeSe();
  driver_.Key(vk::kEscape);
  EXPECT_EQ(TakeSe(), 2);
  EXPECT_EQ(State(), 10u);
  // -7 is the fixture's starting value, so finding it here shows that neither opening nor
  // cancelling wrote a result.
  EXPECT_EQ(result_, -7);
  driver_.Key(vk::kDown);
  // Takes whatever focus Down gave after the cancel; the wheel must leave that one unchanged in
  // both directions.
  const i32 focused = Focused();
  driver_.Scroll(-1);
  driver_.Scroll(1);
  EXPECT_EQ(Focused(), focused);
  EXPECT_EQ(State(), 10u);
  EXPECT_FALSE(DestIsDecided(destCell_));
}

// The demo's question: whatever the pointer left behind, the bar a key
// lights is the one Enter decides, and with none lit Enter decides nothing.
TEST_F(Dest, TheLitBarIsTheDecidedBar) {
  const std::vector<DestChoiceRecord> question = {Choice(u"はい"), Choice(u"いいえ")};
  uitest::LitScreen s;
  s.centre = [this](i32 i) { return Centre(static_cast<u32>(i)); };
  // Reads the bar's drawn status, not its focus, so that the script can compare what the player
  // sees with what Enter decides. Status 1 and 2 both count as lit.
  s.lit = [this]() -> i32 {
    for (u32 i = 0; i < W()->Count(); ++i) {
      if (W()->EntryAt(i).status == 1 || W()->EntryAt(i).status == 2) return static_cast<i32>(i);
    }
    return -1;
  };
  s.focused = [this] { return Focused(); };
  // Selected() can be asked while the window lives; once its cell is null the answer has to come
  // from result_.
  s.decided = [this] { return W() ? W()->Selected() : result_; };
  s.visited = 1;
  s.away = {640, 60};
  for (const uitest::LitRow& row : uitest::kLitRows) {
    ASSERT_EQ(Open(question), hr::Ok);
    ASSERT_TRUE(RunToState(10));
    uitest::PlayLitRow(driver_, s, row);
    // A row of the script may end with nothing decided. The window is then closed by hand, with
    // Down first because Enter decides nothing while no bar is lit, so that the next row can open
    // a fresh one.
    if (State() == 10) {
      driver_.Key(vk::kDown);
      driver_.Key(vk::kReturn);
    }
    ASSERT_TRUE(RunToEnd());
  }
}

// Omitted records make no bar; the result counts the shown bars only.
TEST_F(Dest, ResultCountsShownEntries) {
  // The omitted middle record leaves two bars: record 0 is entry 0 and record 2 is entry 1.
  // Choosing the last bar therefore gives 1, not 2, and a caller must map it back to its own
  // records.
  ASSERT_EQ(Open({Choice(u"一"), Choice(u"二", destkind::Omitted), Choice(u"三")}), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  EXPECT_EQ(W()->Count(), 2u);
  const Point p = Centre(1);
  driver_.Move(p.x, p.y);
  driver_.Click(p.x, p.y);
  EXPECT_TRUE(RunToEnd());
  EXPECT_EQ(result_, 1);
}

// ---- states and layout ----

TEST_F(Dest, DecidedExceptWhileWaiting) {
  ASSERT_EQ(Open(kThree), hr::Ok);
  std::vector<u32> seen;
  // The window reports itself decided in each state on the way to 10, so a caller must not take
  // that answer alone as a choice made. The limit of 60 frames stops a window that never gets
  // there.
  while (State() != 10) {
    EXPECT_TRUE(DestIsDecided(destCell_)) << State();
    seen.push_back(State());
    Frame();
    ASSERT_LT(seen.size(), 60u);
  }
  // Loading, one text field a frame, layout, appearing.
  EXPECT_EQ(seen.front(), 1u);
  // One visit to state 4 for each of the three bars' texts.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 4u), 3);
  EXPECT_FALSE(DestIsDecided(destCell_));
  driver_.Key(vk::kDown);
  driver_.Key(vk::kReturn);
  while (destCell_) {
    EXPECT_TRUE(DestIsDecided(destCell_));
    Frame();
  }
  EXPECT_FALSE(DestIsDecided(nullptr));
}

TEST_F(Dest, BarsStackAroundTheMiddle) {
  // Bars are 67 high and 87 apart, so n bars take 87n - 20, centred on y = 360. Two bars take 154
  // and start at 360 - 77 = 283; ten take 850 and start at 360 - 425 = -65, past the top edge. One
  // bar would start at 326.5 and is expected at 327.
  const struct {
    u32 n;
    i32 firstTop;
  } cases[] = {{1, 327}, {2, 283}, {10, -65}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<DestChoiceRecord> r(c.n, Choice(u"選択肢"));
    ASSERT_EQ(Open(r), hr::Ok);
    ASSERT_TRUE(RunToState(10));
    for (u32 i = 0; i < c.n; ++i) {
      const Rect b = W()->EntryAt(i).item->ScreenRect();
      EXPECT_EQ(b, (Rect{278, c.firstTop + 87 * static_cast<i32>(i), 1002, c.firstTop + 87 * static_cast<i32>(i) + 67}));
    }
    driver_.Key(vk::kDown);
    driver_.Key(vk::kReturn);
    ASSERT_TRUE(RunToEnd());
  }
}

TEST_F(Dest, SixtyCharactersAreTakenWhole) {
  DestChoiceRecord r;
  for (u32 i = 0; i < 60; ++i) r.text[i] = static_cast<char16_t>(u'あ' + i % 40);
  ASSERT_EQ(Open({r}), hr::Ok);
  EXPECT_EQ(std::u16string(W()->EntryAt(0).text), std::u16string(r.text));
  // The kill takes effect over the following frame, which clears destCell_ before the second
  // window is made with a cell of its own.
  TaskKill(destCell_);
  driver_.Frame();
  DestChoiceRecord full = r;
  for (char16_t& c : full.text) c = u'x';  // no terminator: the window still cuts at 60
  CTaskInfo* cell = nullptr;
  i32 out = 0;
  ASSERT_EQ(CreateDestTask(&cell, adv_, 15, 1, 1, &full, &glyphs_, &out, nullptr, nullptr, false), hr::Ok);
  EXPECT_EQ(std::u16string(static_cast<CTWork_Dest*>(cell->Work())->EntryAt(0).text).size(), 60u);
  TaskKill(cell);
}

// With window motion off or fast forward held, appearing and vanishing take one step.
TEST_F(Dest, InstantMotions) {
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    // Pass 0 turns window motion off; pass 1 leaves it on and holds the fast forward key instead,
    // so each cause is tested alone.
    g_SystemInf.SetWindowMotion(way != 0);
    if (way == 1) {
      g_InputPlus.AddKeyAssignPacked(0x1000, 0, 0, vk::kControl);  // fast forward
      driver_.Hold(vk::kControl);
    }
    ASSERT_EQ(Open(kThree), hr::Ok);
    ASSERT_TRUE(RunToState(7));
    // Alpha 256 is fully shown. The bars have it on reaching state 7, so a single frame is enough
    // to move on to state 8.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(W()->EntryAt(i).alpha, 256) << i;
    Frame();
    EXPECT_EQ(State(), 8u);
    ASSERT_TRUE(RunToState(10));
    driver_.Key(vk::kDown);
    driver_.Key(vk::kReturn);
    ASSERT_TRUE(RunToState(14));
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(W()->EntryAt(i).alpha, 0) << i;
    ASSERT_TRUE(RunToEnd(5));
    // g_SystemInf is global, so the motion setting is put back, and the held key is let go.
    driver_.Hold(vk::kControl, false);
    g_SystemInf.SetWindowMotion(true);
  }
}

TEST_F(Dest, InstantOpenWaitsForInput) {
  ASSERT_EQ(Open(kThree, true, true), hr::Ok);
  ASSERT_TRUE(RunToState(7));
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(W()->EntryAt(i).alpha, 256) << i;
  ASSERT_TRUE(RunToState(10));
  // An instantly opened window reaches state 10 without the AcceptInput flag, so keys and clicks
  // are ignored until DestSetCursorVisible turns input on, which also puts the focus on bar 0.
  EXPECT_EQ(W()->Flags() & destflag::AcceptInput, 0u);
  driver_.Key(vk::kDown);
  driver_.Key(vk::kReturn);
  const Point p = Centre(2);
  driver_.Click(p.x, p.y);
  EXPECT_EQ(State(), 10u);
  EXPECT_EQ(DestSetCursorVisible(destCell_, true), hr::Ok);
  EXPECT_EQ(Focused(), 0);
  // True asks for the first bar's item and false for the last one's.
  EXPECT_EQ(DestGetChoiceItem(destCell_, true), W()->EntryAt(0).item);
  EXPECT_EQ(DestGetChoiceItem(destCell_, false), W()->EntryAt(2).item);
  driver_.Key(vk::kReturn);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(DestSetCursorVisible(nullptr, true), hr::False);
  EXPECT_EQ(DestGetChoiceItem(nullptr, true), nullptr);
}

// ---- refusals ----

TEST_F(Dest, RefusedSetups) {
  // One more than the ten bars that BarsStackAroundTheMiddle opens.
  std::vector<DestChoiceRecord> eleven(11, Choice(u"多すぎる"));
  lwtest::TraceCapture trace;
  EXPECT_EQ(Open(eleven), hr::InvalidArg);
  // This call and the next two each leave out one required pointer: the records, the glyph buffer,
  // then the result.
  EXPECT_EQ(CreateDestTask(&destCell_, adv_, 15, 1, 1, nullptr, &glyphs_, &result_, nullptr, nullptr, false),
            hr::InvalidArg);
  EXPECT_EQ(CreateDestTask(&destCell_, adv_, 15, 1, 1, kThree.data(), nullptr, &result_, nullptr, nullptr, false),
            hr::InvalidArg);
  EXPECT_EQ(CreateDestTask(&destCell_, adv_, 15, 1, 1, kThree.data(), &glyphs_, nullptr, nullptr, nullptr, false),
            hr::InvalidArg);
  // A shown bar cannot be chosen and an omitted one is not there, so nothing is selectable: that
  // is Fail with a trace, while a kind out of range, such as 3, is InvalidArg even beside a
  // selectable record.
  EXPECT_EQ(Open({Choice(u"a", destkind::Shown), Choice(u"b", destkind::Omitted)}), hr::Fail);
  EXPECT_TRUE(trace.Has(u"選択可能な選択肢が１つもありません。"));
  EXPECT_EQ(Open({Choice(u"a"), Choice(u"b", 3)}), hr::InvalidArg);
  EXPECT_EQ(destCell_, nullptr);
  // A refused setup must leave no half-made task behind: the row is still the parent's sole child.
  EXPECT_EQ(adv_->FirstChild(), rowCell_);
  EXPECT_EQ(adv_->NextChild(rowCell_), nullptr);
  // A negative kind is shown but not selectable; the layout refuses it.
  ResetFatalErrorState();
  ASSERT_EQ(Open({Choice(u"a"), Choice(u"b", -1)}), hr::Ok);
  // Stops as soon as state 5 is reached, before a frame runs the layout, so that Move can be
  // called directly and its return code read.
  for (u32 i = 0; i < 20 && State() != 5; ++i) Frame();
  ASSERT_EQ(State(), 5u);
  EXPECT_EQ(W()->Move(16), hr::Fail);
  ResetFatalErrorState();
}

TEST_F(Dest, LookupsAnswerTheirCodes) {
  CTWork_Dest* w = nullptr;
  EXPECT_EQ(GetDestWork(nullptr, &w), hr::InvalidArg);
  EXPECT_EQ(GetDestWorkOrNull(nullptr, &w), hr::InvalidArg);
  CTaskInfo* cell = nullptr;
  CTaskInfo* bare = CreateTask(&cell, u"bare");
  // A task without work is NotReady for GetDestWork, but Ok with a null pointer for
  // GetDestWorkOrNull. Work of another class, as on adv_ below, is BadCast for both.
  EXPECT_EQ(GetDestWork(bare, &w), hr::NotReady);
  EXPECT_EQ(GetDestWorkOrNull(bare, &w), hr::Ok);
  EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(DestIsDecided(bare));
  EXPECT_EQ(DestGetChoiceItem(bare, true), nullptr);
  EXPECT_EQ(DestSetCursorVisible(bare, true), hr::NotReady);
  lwtest::TraceCapture trace;
  EXPECT_EQ(GetDestWork(adv_, &w), hr::BadCast);
  EXPECT_TRUE(trace.Has(u"bad cast : from"));
  EXPECT_EQ(GetDestWorkOrNull(adv_, &w), hr::BadCast);
  TaskDelete(bare, LW_HERE);
  CTaskWorkAlloc<CTWork_Dest> alloc;
  ITaskWork* made = alloc.New(__FILE__, __LINE__);
  EXPECT_TRUE(alloc.IsKindOf(made));
  EXPECT_FALSE(alloc.IsKindOf(adv_->Work()));
  // No task took this work over, so the test frees it itself.
  delete made;
}

// ---- the row ----

TEST_F(Dest, TheRowIsLockedWhileTheWindowStands) {
  // Writes one character per button in row order, so a failed comparison shows which buttons
  // differ.
  const auto enabled = [&] {
    std::string s;
    for (const auto& b : Row()->buttons) s += b.item->IsDisabled() ? '-' : '+';
    return s;
  };
  ASSERT_EQ(Open(kThree), hr::Ok);
  // The lock is registered by Open itself, before any frame has run, under the window's task
  // pointer.
  EXPECT_EQ(Row()->locks.count(destCell_), 1u);
  ASSERT_TRUE(RunToState(10));
  EXPECT_EQ(enabled(), "+++++++++");
  driver_.Key(vk::kDown);
  // The release is held back until the checks are done, so they see the window in state 12, just
  // decided, with buttons 2 to 6 disabled.
  driver_.Press(vk::kReturn);
  EXPECT_EQ(State(), 12u);
  EXPECT_EQ(enabled(), "++-----++");
  driver_.Release(vk::kReturn);
  // Kept because destCell_ becomes null at the end; afterwards the pointer serves purely as a
  // lookup key and must not be followed.
  CTaskInfo* window = destCell_;
  ASSERT_TRUE(RunToEnd());
  driver_.Frame();
  EXPECT_EQ(Row()->locks.count(window), 0u);
  EXPECT_EQ(enabled(), "+++++++++");
}

// The row may go first: the window neither calls into it afterwards nor
// leaves its lock behind.
TEST_F(Dest, TheRowEndingFirstIsForgotten) {
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  TaskEnd(rowCell_);
  Adv()->row = nullptr;
  driver_.Frame();
  EXPECT_EQ(rowCell_, nullptr);
  EXPECT_EQ(W()->Tray(), nullptr);
  driver_.Key(vk::kDown);
  driver_.Key(vk::kReturn);
  EXPECT_TRUE(RunToEnd());
  EXPECT_EQ(result_, 0);
}

TEST_F(Dest, TheParentEndingTakesBoth) {
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  TaskEnd(adv_);
  driver_.Frame();
  EXPECT_EQ(destCell_, nullptr);
  EXPECT_EQ(rowCell_, nullptr);
}

TEST_F(Dest, KilledWhileLoadingLeavesNothing) {
  // With the worker suspended the picture job cannot finish, so the window stays in state 2 and
  // the kill lands in the middle of loading.
  ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(2));
  const u32 job = W()->JobId();
  EXPECT_TRUE(g_ThreadWorker.HasJob(job));
  TaskKill(destCell_);
  // Goes to the driver directly: the fixture's Frame would wait in state 2 for a job that the
  // suspended worker is not running.
  driver_.Frame();
  EXPECT_EQ(destCell_, nullptr);
  EXPECT_FALSE(g_ThreadWorker.HasJob(job));
  // The test never resumes the worker, so ending the window has to do it as well as drop the job.
  EXPECT_FALSE(g_ThreadWorker.IsSuspended());
  EXPECT_EQ(Row()->locks.size(), 0u);
}

// ---- pictures ----

TEST_F(Dest, Goldens) {
  std::string report;
  frameMs_ = 25;
  ASSERT_EQ(Open(kThree), hr::Ok);
  ASSERT_TRUE(RunToState(7));
  driver_.Frames(4);  // 100 ms of appearing
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/dest_appear.png", &report)) << report;
  ASSERT_TRUE(RunToState(10));
  frameMs_ = 0;  // the blink stays at the point the focus set
  driver_.Key(vk::kDown);
  driver_.Key(vk::kDown);
  ASSERT_EQ(Focused(), 1);
  EXPECT_EQ(W()->Blink().value, 255);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/dest_focused.png", &report)) << report;
  frameMs_ = 25;
  driver_.Key(vk::kReturn);
  ASSERT_TRUE(RunToState(14));
  // Others vanish from 0 and 50 ms and are gone by 250; the chosen one starts at 350.
  driver_.Frames(12);
  // 12 frames of 25 ms are 300 ms: after the others are gone at 250 and before the chosen bar
  // starts to fade at 350.
  EXPECT_EQ(W()->EntryAt(0).alpha, 0);
  EXPECT_EQ(W()->EntryAt(2).alpha, 0);
  EXPECT_EQ(W()->EntryAt(1).alpha, 256);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/dest_chosen.png", &report)) << report;
  ASSERT_TRUE(RunToEnd());

  ASSERT_EQ(Open({Choice(u"灯籠の路地へ向かう"), Choice(u"宿に戻る"), Choice(u"まだ選べない", destkind::Shown)}),
            hr::Ok);
  ASSERT_TRUE(RunToState(10));
  // A shown but unselectable bar keeps its place as entry 2, with status 3 and a disabled item.
  EXPECT_EQ(W()->EntryAt(2).status, 3u);
  EXPECT_TRUE(W()->EntryAt(2).item->IsDisabled());
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/dest_greyed.png", &report)) << report;
}

TEST_F(Dest, TheThumbnailShowsTheQuestion) {
  // The surface belongs to the fixture, whose TearDown releases it after the tasks, so it outlives
  // the window that was given a pointer to it.
  ASSERT_EQ(CreateThumbnailSurface(&thumbnail_), hr::Ok);
  ASSERT_EQ(Open(kThree, true, false, &thumbnail_), hr::Ok);
  ASSERT_TRUE(RunToState(10));
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(g::ReadPixels(thumbnail_.DeviceSurface()), "ui/dest_thumbnail.png", &report)) << report;
}

}  // namespace
}  // namespace desttest
