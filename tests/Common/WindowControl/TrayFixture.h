#pragma once
// The system button row on the dialog fixture's program: its picture and
// the backlog's in the data folder, and an "adventure" task that owns the
// row, asks it for the frame's command each frame (as the adventure part
// does) and answers its requests (task message 16) by a table the test
// sets. The wheel goes through the frame's wheel cell as well as the
// control's.
#include <set>
#include <vector>

#include "Common/MainWindow.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/WindowControl/AutoSaveNotify.h"
#include "Common/WindowControl/DialogFixture.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/WindowControl/SystemTrayWork.h"
#include "lwfixture/lib/tray/TrayFixture.h"

namespace traytest {

using namespace dialogtest;

struct AdvWork : ITaskWork {
  CTaskInfo* row = nullptr;
  std::set<SystemTrayCommand> take;       // commands the parent takes
  std::vector<SystemTrayCommand> offered;  // commands the row offered (23 apart)
  u32 ticks = 0;                           // command 23 offers
  std::vector<SystemTrayCommand> reported; // nonzero hit-test results
  bool hitTest = true;
  bool keepModes = false;
  HRESULT last = hr::Ok;
  GsUIF::CItem* navigationAnswer = nullptr;
  std::vector<u32> navigations;
};

inline AdvWork* AdvOf(CTaskInfo* task) { return static_cast<AdvWork*>(task->Work()); }

inline TaskResult AdvMove(CTaskInfo* task) {
  AdvWork* w = AdvOf(task);
  if (w->hitTest && w->row) {
    SystemTrayCommand c = -1;
    w->last = SystemTrayHitTest(w->row, &c, w->keepModes);
    if (c != traycmd::None) w->reported.push_back(c);
  }
  return TASK_CONTINUE;
}

inline int AdvMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT) return 0;
  AdvWork* w = AdvOf(task);
  auto* r = reinterpret_cast<SystemTrayRequest*>(parameter);
  if (r->command == traycmd::AutoWaitTick) {
    ++w->ticks;
    return 0;
  }
  if (r->command == traycmd::Navigate) {
    w->navigations.push_back(r->direction);
    r->item = w->navigationAnswer;
    return 1;
  }
  w->offered.push_back(r->command);
  return w->take.count(r->command) ? 1 : 0;
}

class TrayTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(lwfix::WriteTrayData(dir_.Path()));
    g_SystemInf.SetWheelOpensBacklog(true);
    g_SystemInf.SetAutoStopOnClick(false);
    g_SystemInf.SetSkipStopOnClick(false);
    ResetAutoSkipModes();
    TaskHide(game_);
  }
  void TearDown() override {
    ResetAutoSkipModes();
    SetWheelNotches(0);
    controller_.ReleaseAll();
    ReleaseSystemTrayImages();
    DialogTest::TearDown();
  }

  // The adventure task with its row (permission bits as given).
  void CreateRow(u32 permission = traypermit::All) {
    ASSERT_EQ(LoadSystemTrayImages(), hr::Ok);
    adv_ = CreateTask(&advCell_, u"adv");
    CTaskWorkAlloc<AdvWork> alloc;
    ASSERT_NE(TaskAllocWork(adv_, &TaskReleaseWorkProc, alloc), nullptr);
    adv_->SetMainProc(&AdvMove, nullptr);
    adv_->SetDrawProc(&TaskProcContinue, nullptr);
    adv_->SetMessageProc(&AdvMessage);
    TaskAttach(nullptr, adv_);
    TaskShow(adv_);
    SystemTrayCreateParams p;
    p.movePriority = 0xFFFFFFFFu;
    p.drawPriority = 0x6002774;
    p.control = &GsUIF::g_UIFControl;
    p.rootId = 1000;
    p.permission = permission;
    ASSERT_EQ(CreateSystemTrayTask(&rowCell_, adv_, &p), hr::Ok);
    TaskShow(rowCell_);
    Adv()->row = rowCell_;
    driver_.Frame();
  }
  AdvWork* Adv() { return AdvOf(adv_); }
  CTWork_SystemTray* Row() { return static_cast<CTWork_SystemTray*>(rowCell_->Work()); }
  Point ButtonCentre(i32 b) {
    const Rect r = Row()->buttons[b].item->ScreenRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickButton(i32 b) {
    const Point p = ButtonCentre(b);
    driver_.Move(p.x, p.y);
    driver_.Click(p.x, p.y);
  }
  void ClearLogs() {
    Adv()->offered.clear();
    Adv()->reported.clear();
    Adv()->ticks = 0;
  }

  CTaskInfo* advCell_ = nullptr;
  CTaskInfo* adv_ = nullptr;
  CTaskInfo* rowCell_ = nullptr;
};

}  // namespace traytest
