// The adventure work's services: refusals leave the work as it was, the
// wait icon's kind and place, the player's hide and show, suspensions under
// a lock, and the developer's scenario jump.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Common/SaveControl/SystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvWorkServices.h"
#include "platform/posix/Thread.h"

namespace {

using namespace AdvPart;

// Fixture for the tests that need an adventure work. googletest builds a new fixture object for
// each test, so each one starts with a freshly constructed w and no state carries over between
// them. The tests without work state use plain TEST instead.
class AdvWorkServices : public ::testing::Test {
 protected:
  // The thread that runs the test is registered as the main thread before any service of w is
  // called.
  void SetUp() override { plat::SetMainThreadId(plat::CurrentThreadId()); }
  CTWork_Adventure w;
};

// Each refusal answers its code and changes nothing the work keeps.
TEST_F(AdvWorkServices, RefusalsAnswerTheirCodeAndChangeNothing) {
  // One refused call. The work is passed in rather than captured, so the loop can give each row a
  // work of its own.
  struct Case {
    const char* name;
    std::function<HRESULT(CTWork_Adventure&)> call;
    HRESULT code;
  };
  // The refused values sit just outside what the next test accepts: phase 4 is kept but 5 is not,
  // window 0 but not 1, motor 1 but not 2. A current window of -1 is what a new work holds, yet it
  // can't be set. The last row fails on the state, not the argument: the interface is already
  // shown, hence Fail instead of InvalidArg.
  const Case cases[] = {
      {"SetCurrentWindowIndex(1)", [](CTWork_Adventure& a) { return a.SetCurrentWindowIndex(1); }, hr::InvalidArg},
      {"SetCurrentWindowIndex(-1)", [](CTWork_Adventure& a) { return a.SetCurrentWindowIndex(-1); }, hr::InvalidArg},
      {"SetTextPhase(5)", [](CTWork_Adventure& a) { return a.SetTextPhase(5); }, hr::InvalidArg},
      {"SetTextPhase(-1)", [](CTWork_Adventure& a) { return a.SetTextPhase(-1); }, hr::InvalidArg},
      {"SetTextAdvanceMode(2)", [](CTWork_Adventure& a) { return a.SetTextAdvanceMode(2); }, hr::InvalidArg},
      {"ShowWaitIcon kind 7", [](CTWork_Adventure& a) { return a.ShowWaitIcon(0, 7, true); }, hr::InvalidArg},
      {"ShowWaitIcon window 1", [](CTWork_Adventure& a) { return a.ShowWaitIcon(1, 0, true); }, hr::InvalidArg},
      {"SetPadVibration motor 2", [](CTWork_Adventure& a) { return a.SetPadVibration(2, 100, 100); }, hr::InvalidArg},
      {"SetPermission bit 5", [](CTWork_Adventure& a) { return a.SetPermission(5, false); }, hr::InvalidArg},
      {"ResetWindowText(1)", [](CTWork_Adventure& a) { return a.ResetWindowText(1); }, hr::InvalidArg},
      {"SetUiVisible(true) while shown", [](CTWork_Adventure& a) { return a.SetUiVisible(true); }, hr::Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lwtest::TraceCapture trace;
    CTWork_Adventure a;
    // Values other than the refused arguments are planted here, so a call that stored its argument
    // before checking it would show up below.
    a.textPhase = 3;
    a.saveData.textAdvanceMode = 1;
    a.waitIconKind = 2;
    a.waitIconWindow = 0;
    EXPECT_EQ(c.call(a), c.code);
    EXPECT_EQ(a.currentWindow, -1);
    EXPECT_EQ(a.textPhase, 3);
    EXPECT_EQ(a.saveData.textAdvanceMode, 1);
    EXPECT_EQ(a.waitIconKind, 2);
    EXPECT_EQ(a.waitIconWindow, 0);
    EXPECT_EQ(a.saveData.permissions, 0xFFFFFFFFu);
    // The sum covers both motors of the first pad, so a refused motor index must not have landed
    // on either of them.
    EXPECT_EQ(a.padVibrations[0].GetStrength(0) + a.padVibrations[0].GetStrength(1), 0);
    EXPECT_EQ(a.uiHiddenByPlayer, 0);
    EXPECT_TRUE(trace.Has(u"error") || trace.Has(u"warning"));
  }
}

TEST_F(AdvWorkServices, AcceptedValuesAreKept) {
  EXPECT_EQ(w.SetCurrentWindowIndex(0), hr::Ok);
  EXPECT_EQ(w.GetCurrentWindowIndex(), 0);
  EXPECT_EQ(w.SetTextPhase(4), hr::Ok);
  EXPECT_EQ(w.textPhase, 4);
  EXPECT_EQ(w.SetTextAdvanceMode(1), hr::Ok);
  EXPECT_EQ(w.GetTextAdvanceMode(), 1u);
  // The strength is capped at the motor's range.
  EXPECT_EQ(w.SetPadVibration(1, 0x12345, 500), hr::Ok);
  // 0x12345 is 74565, above the 16-bit range. The result must be the cap 0xFFFF, not the truncated
  // 0x2345.
  EXPECT_EQ(w.padVibrations[0].GetStrength(1), 0xFFFF);
  EXPECT_EQ(w.padVibrations[0].GetTime(1), 500);
  // Permission bit 0 gates saving; bit 1 quick saving.
  EXPECT_TRUE(w.IsSaveAllowed());
  // Only bit 0 is cleared, so the function mask loses saving while loading, quick saving and quick
  // loading stay in it.
  EXPECT_EQ(w.SetPermission(0, false), hr::Ok);
  EXPECT_FALSE(w.IsSaveAllowed());
  EXPECT_FALSE(w.HasPermission(0));
  EXPECT_EQ(w.GetSystemFunctionMask(), kAdvFunctionLoad | kAdvFunctionQuickSave | kAdvFunctionQuickLoad);
  // No window: nothing to count, the settings' base time.
  EXPECT_EQ(w.GetTextCharCount(), 0u);
  EXPECT_EQ(w.ResetWindowState(), hr::Ok);
}

TEST_F(AdvWorkServices, AutoWaitForAnEmptyTextIsTheBaseTime) {
  // The settings are global and outlive the test, so both are put back at the end. The check
  // between is an EXPECT, which lets the restore run even when it fails.
  const i32 base = g_SystemInf.GetAutoWaitBase(), per = g_SystemInf.GetAutoWaitPerChar();
  g_SystemInf.SetAutoWaitBase(1500);
  g_SystemInf.SetAutoWaitPerChar(80);
  // No window means 0 characters: 1500 + 0 * 80 = 1500.
  EXPECT_EQ(w.AutoWaitTime(), 1500u);
  g_SystemInf.SetAutoWaitBase(base);
  g_SystemInf.SetAutoWaitPerChar(per);
}

// Pins the order of the decisions. Auto, skip and fast-forward are tried first, then the phase
// picks 6, 1 or 2 for phases 1, 3 and 4, and other phases give 8. Next, an awaited click turns 8
// into 0, and last a movie forces 8. The final row passes through all of it: phase 0 gives 8, the
// click makes it 0, the movie makes it 8 again.
TEST(AdvWaitIconKind, FirstMatchThenClickWaitThenMovie) {
  struct Case {
    bool autoMode, skip, fast;
    i32 phase;
    bool click, movie;
    i32 kind;
  };
  const Case cases[] = {
      {true, true, true, 1, true, false, 3},    // auto first, even while a click is awaited
      {false, true, true, 1, false, false, 4},  // skip
      {false, false, true, 3, false, false, 5}, // fast-forward
      {false, false, false, 1, false, false, 6},
      {false, false, false, 3, false, false, 1},
      {false, false, false, 4, false, false, 2},
      {false, false, false, 0, false, false, 8},
      {false, false, false, 2, false, false, 8},
      {false, false, false, 2, true, false, 0},  // hidden becomes 0 while a click is awaited
      {false, false, false, 3, true, false, 1},  // only hidden turns into 0
      {true, false, false, 0, true, true, 8},    // a movie hides any kind
      {false, false, false, 0, true, true, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseWaitIconKind(c.autoMode, c.skip, c.fast, c.phase, c.click, c.movie), c.kind)
        << c.autoMode << c.skip << c.fast << c.phase << c.click << c.movie;
}

// The low hex digit of the placement picks the anchor (0 screen, 1 window, 2 text end), the second
// how far down it (0 top, 1 half, 2 full), the third how far right. Each align record then shifts
// the cell by none, half or all of its size and adds its offset. For 0x201, x is 100 + 800 = 900,
// less the cell's 20 and the margin's 4, which is 876.
TEST(AdvWaitIconPlace, AnchorOffsetAndAlignment) {
  WaitIconAnchors anchors;
  anchors.hasWindow = true;
  anchors.windowPos = {100, 400};
  anchors.windowSize = {800, 200};
  anchors.hasText = true;
  anchors.lastChar = {300, 500, 330, 540};
  using AdvWindow::SkinAlignRecord;
  struct Case {
    const char* name;
    u32 placement;
    SkinAlignRecord x, y;
    Point at;
  };
  // Cells are 20 x 10; begin puts the cell's start on the point, end its end.
  const Case cases[] = {
      {"screen, no offsets", 0x000, {0, 0}, {0, 0}, {0, 0}},
      {"screen, full right and bottom, cell ends there", 0x220, {2, 0}, {2, 0}, {1260, 710}},
      {"screen, half both, centred", 0x110, {1, 0}, {1, 0}, {630, 355}},
      {"window, full right, margin", 0x201, {2, -4}, {0, 6}, {100 + 800 - 20 - 4, 400 + 6}},
      {"window, half down", 0x011, {0, 0}, {0, 0}, {100, 500}},
      {"text end, middle of the last line", 0x012, {0, 2}, {1, 0}, {332, 520 - 5}},
      {"text end, bottom; horizontal bits unused", 0x222, {0, 0}, {2, 0}, {330, 530}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvWindow::WaitIconRecord r;
    r.placement = c.placement;
    r.marginX = c.x;
    r.marginY = c.y;
    r.cellWidth = 20;
    r.cellHeight = 10;
    // Starts off every expected point, so an output left unwritten can't pass for the row that
    // expects 0, 0.
    Point p{-1, -1};
    ASSERT_EQ(GetWaitIconPosition(r, anchors, &p), hr::Ok);
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
  }
  // Without a window or text the screen is the anchor.
  AdvWindow::WaitIconRecord r;
  // The same bits that ask for the text end fall back to the 1280 x 720 screen. The horizontal
  // digit, unused at the text end, counts again there, which is why x is 1280 and not 0.
  r.placement = 0x222;
  Point p{};
  ASSERT_EQ(GetWaitIconPosition(r, WaitIconAnchors{}, &p), hr::Ok);
  EXPECT_EQ(p.x, 1280);
  EXPECT_EQ(p.y, 720);
  // Values it does not know.
  lwtest::TraceCapture trace;
  // One unknown value for each of the three digits, then a bit above them. The anchors have both
  // window and text here, so the refusal comes from the placement alone.
  for (u32 bad : {0x3u, 0x30u, 0x300u, 0x1000u}) {
    r.placement = bad;
    EXPECT_EQ(GetWaitIconPosition(r, anchors, &p), hr::InvalidArg) << bad;
  }
}

// The hide records which tasks were visible and the show restores from that record. A second hide
// that recorded again would find the icon already hidden, store 0 for it, and the next show would
// leave it hidden.
TEST_F(AdvWorkServices, HideTwiceKeepsTheFirstSavedVisibilities) {
  lwtest::TraceCapture trace;
  CTaskInfo* shown = nullptr;
  CTaskInfo* hidden = nullptr;
  ASSERT_NE(CreateTask(&shown, u"icon"), nullptr);
  ASSERT_NE(CreateTask(&hidden, u"choice"), nullptr);
  shown->Show();
  // Active but not visible: a task that was hidden before the player's hide, which the show must
  // not reveal.
  hidden->SetFlags(TASK_FLAG_ACTIVE);
  w.waitIconTask = shown;
  w.choiceTask = hidden;

  ASSERT_EQ(w.SetUiVisible(false), hr::Ok);
  EXPECT_EQ(w.uiHiddenByPlayer, 1);
  EXPECT_FALSE(shown->IsVisible());
  // Slot 2 is the wait icon, the only visible task. The choice task exists but was hidden, so it
  // is recorded as 0, as are the empty cells.
  const u8 expected[4] = {0, 0, 1, 0};
  EXPECT_EQ(std::memcmp(w.savedVisible, expected, 4), 0);

  EXPECT_EQ(w.SetUiVisible(false), hr::Fail);
  EXPECT_EQ(std::memcmp(w.savedVisible, expected, 4), 0);
  EXPECT_EQ(w.uiHiddenByPlayer, 1);

  // Showing brings back exactly what was visible.
  ASSERT_EQ(w.SetUiVisible(true), hr::Ok);
  EXPECT_TRUE(shown->IsVisible());
  EXPECT_FALSE(hidden->IsVisible());
  EXPECT_EQ(w.uiHiddenByPlayer, 0);
  // Nothing is hidden any more, so there is no record to restore and the call fails.
  EXPECT_EQ(w.SetUiVisible(true), hr::Fail);
  EXPECT_TRUE(trace.Has(u"warning"));
  // The work resets the tasks in its cells when it goes; these are the test's.
  w.waitIconTask = nullptr;
  w.choiceTask = nullptr;
  TaskDelete(shown, LW_HERE);
  TaskDelete(hidden, LW_HERE);
}

// A suspension made with true sets the lock as well, and until a Resume(true) clears both flags,
// calls with false are refused whichever way they go. The flags are checked after the refusals to
// show that neither call altered them.
TEST_F(AdvWorkServices, AnUnlockedSuspendUnderALockIsRefused) {
  lwtest::TraceCapture trace;
  ASSERT_EQ(w.Suspend(true), hr::Ok);
  EXPECT_EQ(w.suspended, 1);
  EXPECT_EQ(w.suspendLocked, 1);
  EXPECT_EQ(w.Suspend(false), kHrSuspendLocked);
  EXPECT_EQ(w.Resume(false), kHrSuspendLocked);
  EXPECT_EQ(w.suspended, 1);
  EXPECT_EQ(w.suspendLocked, 1);
  EXPECT_TRUE(trace.Has(u"error"));
  ASSERT_EQ(w.Resume(true), hr::Ok);
  EXPECT_EQ(w.suspended, 0);
  EXPECT_EQ(w.suspendLocked, 0);
  // Unlocked, either caller may lift it.
  ASSERT_EQ(w.Suspend(false), hr::Ok);
  EXPECT_EQ(w.suspendLocked, 0);
  EXPECT_EQ(w.Resume(false), hr::Ok);
  EXPECT_EQ(w.suspended, 0);
}

// Suspending through the task takes the lock, so code holding the work can't lift it with
// Resume(false); the matching task call can.
TEST_F(AdvWorkServices, TheSuspensionThroughTheTaskIsLocked) {
  CTaskInfo* cell = nullptr;
  CTaskInfo* t = CreateTask(&cell, u"adventure");
  ASSERT_NE(t, nullptr);
  CTaskWorkAlloc<CTWork_Adventure> alloc;
  auto* work = dynamic_cast<CTWork_Adventure*>(TaskAllocWork(t, TaskReleaseWorkProc, alloc));
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(SuspendAdventureTask(t), hr::Ok);
  EXPECT_EQ(work->suspendLocked, 1);
  EXPECT_EQ(work->Resume(false), kHrSuspendLocked);
  EXPECT_EQ(ResumeAdventureTask(t), hr::Ok);
  EXPECT_EQ(work->suspended, 0);
  TaskDelete(t, LW_HERE);
  lwtest::TraceCapture trace;
  EXPECT_TRUE(Failed(SuspendAdventureTask(nullptr)));
}

TEST(AdvWorkHelpers, KindNamesMasksAndChecks) {
  const char16_t* names[] = {u"normal", u"child", u"recollect", u"stack", u"extra", u"training", u"unknown"};
  // Kinds 0 to 5 have names. 6 is the first without one, and 200 checks that a value far out of
  // range gets the same fallback.
  for (u32 k = 0; k < 7; ++k) EXPECT_EQ(std::u16string(AdvKindName(k)), names[k]);
  EXPECT_EQ(std::u16string(AdvKindName(200)), u"unknown");
  EXPECT_EQ(AdvKindBaseFunctionMask(0), 15u);
  EXPECT_EQ(AdvKindBaseFunctionMask(1), 15u);
  EXPECT_EQ(AdvKindBaseFunctionMask(2), 0u);
  EXPECT_EQ(AdvKindBaseFunctionMask(3), 0u);
  lwtest::TraceCapture trace;
  EXPECT_EQ(AdvCheckNonZero(0), hr::InvalidArg);
  EXPECT_EQ(AdvCheckNonZero(7), hr::Ok);
  EXPECT_EQ(AdvAnswerZero(), hr::Ok);
}

// Without a dialog the jump answers as if the player had cancelled, and the missing dialog is
// reported once, however often the jump is asked for. The reset beforehand lets that one report
// appear even if an earlier call had already made it.
TEST_F(AdvWorkServices, TheScenarioJumpCountsAsCancelledWithoutItsDialog) {
  lwtest::TraceCapture trace;
  SetScenarioJumpDialog(nullptr);
  ResetScenarioJumpDialogTrace();
  EXPECT_EQ(w.DebugScenarioJump(), kHrJumpCancelled);
  EXPECT_EQ(w.DebugScenarioJump(), kHrJumpCancelled);
  EXPECT_EQ(trace.Count(u"not available: ShowScenarioJumpDialog"), 1u);
  // A dialog that is cancelled answers the same code and jumps nowhere.
  static int asked = 0;
  // The dialog writes part of a selection and then answers false. The answer decides: the
  // selection must be ignored.
  SetScenarioJumpDialog([](void*, void*, ScenarioJumpSelection* s) {
    ++asked;
    s->file[0] = u'x';
    return false;
  });
  EXPECT_EQ(w.DebugScenarioJump(), kHrJumpCancelled);
  EXPECT_EQ(asked, 1);
  // The dialog is set globally, so it is removed before another test can meet it.
  SetScenarioJumpDialog(nullptr);
}

}  // namespace
