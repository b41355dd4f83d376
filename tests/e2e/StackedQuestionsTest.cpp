// The window's close box while the quick save's question waits: the quit
// question stands over it alone (nothing of the question under it shows
// around or through its band), and once it is cancelled the question under
// it comes back with its lit button lit and taking the keys.
#include <gtest/gtest.h>

#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/UIFControl.h"
#include "e2e/GameRun.h"
#include "e2e/Scripts.h"

namespace e2e {
namespace {

CTWork_QueryDialog *g_quickSave = nullptr;

// The question waiting for its answer other than the quick save's.
CTWork_QueryDialog *QuitQuestion() {
  return FindWorkOf<CTWork_QueryDialog>(
      [](CTWork_QueryDialog *q) { return q != g_quickSave && q->State() == 4; });
}

// The quick save's question with "キャンセル" lit and holding the focus.
bool CancelLit() {
  const CQueryDialogBase::Record &b = g_quickSave->Button(1);
  return g_quickSave->State() == 4 && b.visual == 1 && GsUIF::g_UIFControl.GetFocusedItem() == b.item;
}

// A new game's first page and F8 over it: the quick save's question.
std::vector<Step> ToTheQuickSavesQuestion() {
  std::vector<Step> script = ToNewGame();
  script.push_back({"the first page waiting for its click", &AtPageEnd, [] { PressKey(plat::vk::kF1 + 7); }});
  script.push_back({"the quick save's question", [] { return Question() != nullptr; },
                    [] { g_quickSave = Question(); }});
  return script;
}

TEST(StackedQuestions, TheQuitQuestionStandsAloneOverTheQuickSavesAndGivesItsFocusBack) {
  Install install;
  std::vector<Step> script = ToTheQuickSavesQuestion();
  script.push_back({"its \"キャンセル\" lit", &CancelLit, [] { CloseBox(); }});
  script.push_back({"the quit question over it", [] { return QuitQuestion() != nullptr; }, {}});
  // The screen darkened under the quit question (200 ms), then kept.
  script.push_back(WaitFrames(20, [] { Screenshot("quit_question_over_quick_save"); }));
  script.push_back({"the quit question cancelled", [] { return true; }, [] { PressKey(plat::vk::kEscape); }});
  script.push_back({"the quit question gone", [] { return !TaskIsModalActive() && !QuitQuestion(); }, {}});
  script.push_back(WaitFrames(2, [] {
    if (!CancelLit())
      FailRun("the quick save's question came back without its lit button");
  }));
  // The keys are its own again: the right key lights "はい" and Enter takes it.
  script.push_back({"the right key", [] { return true; }, [] { PressKey(plat::vk::kRight); }});
  script.push_back({"\"はい\" lit", [] { return g_quickSave->Button(0).visual == 1; }, [] { PressKey(plat::vk::kReturn); }});
  // Out through the close box.
  script.push_back(WaitFrames(60, [] { CloseBox(); }));
  const Outcome o = install.Play(script, 4000);
  EXPECT_EQ(o.failure, "") << o.TraceTail();
}

// Cancelled with the pointer: the quit question's "キャンセル" stands where
// the quick save's does, so once it is gone the pointer, still there, lights
// the quick save's "キャンセル" (not "はい", lit by the keys before), as a
// move onto it would.
TEST(StackedQuestions, AQuitQuestionClickedAwayLeavesTheButtonUnderThePointerLit) {
  Install install;
  std::vector<Step> script = ToTheQuickSavesQuestion();
  script.push_back({"its \"キャンセル\" lit", &CancelLit, [] { PressKey(plat::vk::kRight); }});
  script.push_back({"\"はい\" lit by the keys", [] { return g_quickSave->Button(0).visual == 1; }, [] { CloseBox(); }});
  script.push_back({"the quit question over it", [] { return QuitQuestion() != nullptr; },
                    [] { ClickCentre(QuitQuestion()->Button(1).item->ScreenRect()); }});
  script.push_back({"the quit question gone", [] { return !TaskIsModalActive() && !QuitQuestion(); }, {}});
  script.push_back(WaitFrames(2, [] {
    if (!CancelLit()) FailRun("the button under the pointer was not lit");
    PressKey(plat::vk::kReturn);
  }));
  script.push_back({"the quick save's question answered", [] { return !TaskIsModalActive() && !Question(); },
                    [] { g_quickSave = nullptr; }});
  // Out through the close box and the quit question's "はい".
  script.push_back(WaitFrames(60, [] { CloseBox(); }));
  script.push_back({"the quit question", [] { return QuitQuestion() != nullptr; },
                    [] { ClickCentre(QuitQuestion()->Button(0).item->ScreenRect()); }});
  const Outcome o = install.Play(script, 4000);
  EXPECT_EQ(o.failure, "") << o.TraceTail();
}

} // namespace
} // namespace e2e
