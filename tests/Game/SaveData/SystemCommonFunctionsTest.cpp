// The system functions under a parent task on the real task controller with
// the real screens: each function is a row of one table that drives its
// screen and checks the notices in order with their file index, the
// parent's control locked until the last notice, and the fades made. Then
// the faults mended: a failed quick save, a broken quick-load file, a
// screen that refuses because another is on its way; and the refusals.
#include "Common/BackLogControl/BackLog.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/Tasks/SystemCommonFunctions.h"
#include "Common/TraceCapture.h"
#include "SaveWindowFixture.h"
#include "lwfixture/lib/tray/TrayFixture.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/FileSystem.h"

namespace savewintest {
namespace {

using namespace savewin;

// One notice as the parent saw it. Lock and fade are sampled inside the message handler, because
// both can change as soon as it returns.
struct Seen {
  u32 code;
  i32 fileIndex;
  bool locked;         // the parent's control still locked when it came
  u32 frame;           // frames since the creation
  u32 fadeMs;          // the fade in the work's cell, or kNoFade
  bool fadeRunning;
};
// All bits set, so that a fade of 0 ms would still differ from no fade.
constexpr u32 kNoFade = ~0u;

// Stands above the task under test. The frame pointer must be set before the first notice, since
// the handler reads through it without a check.
struct ParentWork : ITaskWork {
  std::vector<Seen> notices;
  const u32* frame = nullptr;
  i32 baseLock = 0;
  std::function<void()> once;  // run in the parent's next move, as a parent creates the task
};

TaskResult ParentMove(CTaskInfo* task) {
  auto* p = static_cast<ParentWork*>(task->Work());
  // The callback is taken out before it is called, so it runs a single time and could itself set a
  // new one.
  if (p->once) std::exchange(p->once, nullptr)();
  return TASK_CONTINUE;
}

// Turns each child result into a Seen record. Other messages, a null notice and a task without
// system functions work are ignored, so they never reach the list the tests compare.
int ParentMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT) return 0;
  auto* p = static_cast<ParentWork*>(task->Work());
  const auto* n = reinterpret_cast<const SystemFunctionsNotice*>(parameter);
  CTWork_SystemCommonFunctions* w = nullptr;
  if (!n || Failed(GetSystemCommonFunctionsWork(n->task, &w))) return 0;
  CTWrok_Fade* fade = nullptr;
  // The tests run left to right: without a fade task, or when its work cannot be had, the fade
  // pointer is not read and kNoFade is recorded.
  const bool hasFade = w->fadeTask && Succeeded(GetFadeWork(w->fadeTask, &fade));
  // Locked means above the count taken before creation. With a base of 0, a count of 1 records
  // true and a count of 0 records false.
  p->notices.push_back({n->code, n->fileIndex, GsUIF::g_UIFControl.GetLockCount(false) > p->baseLock, *p->frame,
                        hasFade ? fade->Duration() : kNoFade, hasFade && fade->IsRunning()});
  return 0;
}

// Puts the task under test below a real parent task and counts frames from its creation. Create
// takes the base values, a helper then plays the user, and Over waits for the last notice.
class SystemFunctions : public SaveWindowTest {
 public:
  void SetUp() override {
    SaveWindowTest::SetUp();
    ASSERT_TRUE(lwfix::WriteTrayData(dir_.Path()));
    RegisterSettingsDialogTemplates();
    // Replaces the runner set by the base class. The count goes up after the frame has run:
    // creation sets it to 0 inside a frame, so notices see 1 in the next frame and 2 in the one
    // after.
    driver_.SetFrameRunner([this] {
      g_FrameTimer.cappedElapsed = frameMs_;
      ASSERT_TRUE(controller_.RunFrame());
      ++frame_;
      if (PendingSystemSe() >= 0) sounds_.push_back(PendingSystemSe());
      PlayPendingSystemSe();
    });
    parentTask_ = CreateTask(&parentCell_, u"field");
    CTaskWorkAlloc<ParentWork> alloc;
    parent_ = dynamic_cast<ParentWork*>(TaskAllocWork(parentTask_, &TaskReleaseWorkProc, alloc));
    ASSERT_NE(parent_, nullptr);
    parent_->frame = &frame_;
    parentTask_->SetMainProc(&ParentMove, nullptr);
    parentTask_->SetDrawProc(&TaskProcContinue, nullptr);
    parentTask_->SetMessageProc(&ParentMessage);
    TaskAttach(nullptr, parentTask_);
    TaskShow(parentTask_);
    driver_.Frame();
  }
  void TearDown() override {
    // The task goes first, while the control, the worker and the save data it may use are still
    // there; resetting it also gives back its lock.
    TaskReset(cell_);
    CloseSettingsDialog();
    host_.Pump();
    ReleaseBackLogImages();
    // Cleared here so that the source does not reach later tests, even when a test returns early.
    SetScenarioFrameInputSource(nullptr);
    SaveWindowTest::TearDown();
  }

  // Creates the task for `function` in the parent's move of the next frame;
  // notices count their frames from that one.
  HRESULT Create(u32 function, u32 flags) {
    parent_->notices.clear();
    // Lock count, root and depth are taken before the creation, since it changes the lock and
    // later steps compare against all three.
    parent_->baseLock = GsUIF::g_UIFControl.GetLockCount(false);
    sounds_.clear();
    root_ = TaskGetRoot();
    depth_ = TaskGetSceneDepth();
    // Starts as a failure, so a parent move that never ran the callback cannot pass for a success.
    HRESULT result = hr::Unexpected;
    // Captures locals by reference, which holds only because the Frame call below runs the
    // callback before this function returns.
    parent_->once = [&] {
      frame_ = 0;
      result = CreateSystemCommonFunctionsTask(&cell_, parentTask_, function, flags, 0, 100, &mouse_,
                                               &GsUIF::g_UIFControl);
    };
    driver_.Frame();
    return result;
  }
  // Looked up afresh on each call, and null once the cell is empty, so callers that poll must
  // check it.
  CTWork_SystemCommonFunctions* Work() {
    CTWork_SystemCommonFunctions* w = nullptr;
    return cell_ && Succeeded(GetSystemCommonFunctionsWork(cell_, &w)) ? w : nullptr;
  }
  // Frames until the task has sent its last notice.
  bool Over(u32 limit = 120) {
    // Asks for a notice as well as state 0, so a task that stops without telling its parent runs
    // into the limit.
    return RunUntil([this] { return Work() && Work()->state == 0 && !parent_->notices.empty(); }, limit);
  }
  // Frames until the save window the task opened takes input; the fixture's
  // helpers then follow it.
  bool WindowOpen() {
    if (!RunUntil([this] { return TaskGetSceneDepth() > depth_; })) return false;
    // Ties the base class helpers, such as ClickItem and Answer, to this window; they find it
    // through this pointer and the depth stored by Create.
    inter_ = TaskGetRoot();
    return Idle();
  }
  std::vector<u32> Codes() const {
    std::vector<u32> out;
    for (const Seen& s : parent_->notices) out.push_back(s.code);
    return out;
  }
  // Leaves one quick save in the ring and keeps its file index, which is known only at run time,
  // for the checks that follow.
  void QuickSaveOnce() {
    ASSERT_EQ(InitSaveRings(), hr::Ok);
    ASSERT_EQ(QuickSave(nullptr), hr::Ok);
    quickIndex_ = GetQuickLoadFileIndex();
    ASSERT_NE(quickIndex_, 0u);
  }
  // Clicks "はい" (0) or "キャンセル" (1) of the return question under the task.
  void AnswerReturn(bool yes) {
    ASSERT_TRUE(RunUntil([this] { return ReturnQuestion() != nullptr; }));
    const Rect r = ReturnQuestion()->Button(yes ? 0 : 1).item->ScreenRect();
    driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The question is a child of the front task held by the work. Null is returned until its state
  // is 4, so a caller polling this clicks no button before the dialog takes an answer.
  CTWork_QueryDialog* ReturnQuestion() {
    CTaskInfo* front = Work() ? Work()->queryTask : nullptr;
    if (!IsTaskActive(front)) return nullptr;
    for (CTaskInfo* t = front->FirstChild(); t; t = front->NextChild(t)) {
      if (auto* q = dynamic_cast<CTWork_QueryDialog*>(t->Work())) return q->State() == 4 ? q : nullptr;
    }
    return nullptr;
  }
  // Answers the interrupting quick-load question.
  void AnswerQuickLoad(bool yes) {
    // This question comes up as a scene of its own, not below the task, so the scene depth has to
    // rise before the search from the root makes sense.
    ASSERT_TRUE(RunUntil([this] { return TaskGetSceneDepth() > depth_; }));
    ASSERT_TRUE(RunUntil([this] { return InterruptQuestion() != nullptr; }));
    const Rect r = InterruptQuestion()->Button(yes ? 0 : 1).item->ScreenRect();
    driver_.Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    driver_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Searches depth first: the task itself, then its children, then its next sibling, which is
  // reached through the parent. The recursion starts at a first child and walks that whole row. A
  // root has no parent and so no siblings, which ends the loop, and a null start gives null.
  static CTWork_QueryDialog* FindQuestion(CTaskInfo* t) {
    for (; t; t = t->Parent() ? t->Parent()->NextChild(t) : nullptr) {
      if (auto* q = dynamic_cast<CTWork_QueryDialog*>(t->Work()); q && q->State() == 4) return q;
      if (CTWork_QueryDialog* q = FindQuestion(t->FirstChild())) return q;
      if (!t->Parent()) break;
    }
    return nullptr;
  }
  CTWork_QueryDialog* InterruptQuestion() { return FindQuestion(TaskGetRoot()); }

  CTaskInfo* parentCell_ = nullptr;
  CTaskInfo* parentTask_ = nullptr;
  ParentWork* parent_ = nullptr;
  CTaskInfo* cell_ = nullptr;
  u32 frame_ = 0;
  u32 quickIndex_ = 0;
};

// One case of the table test. The codes are the full expected sequence, so an extra or a missing
// notice fails the row.
struct Row {
  const char* name;
  u32 function;
  u32 flags;
  std::function<void(SystemFunctions*)> before;  // set-up before the creation
  std::function<void(SystemFunctions*)> drive;   // what the player does
  std::vector<u32> codes;
  i32 lastIndex;   // the file index of the last notice (-2: the quick save's)
  u32 lastFadeMs;  // the fade the last notice saw
};

// Chosen apart from -1 and 0, which rows use as real expected indices; the test swaps it for the
// index stored by QuickSaveOnce.
constexpr i32 kQuickIndex = -2;

void Escape(SystemFunctions* t) {
  ASSERT_TRUE(t->WindowOpen());
  t->driver_.Key(plat::vk::kEscape);
}
// Item 1 leads to file 1, which ThreeSaves has written; the rows using this expect 1 as the last
// index.
void LoadSlot1(SystemFunctions* t) {
  ASSERT_TRUE(t->WindowOpen());
  t->ClickItem(1);
  t->Answer(true);
}
// Calling an empty std::function throws, so rows with nothing to do need this.
void None(SystemFunctions*) {}
void ConfirmOff(SystemFunctions* t) {
  t->QuickSaveOnce();
  // Switch 5 governs the quick-load question. The table test turns it on again after each row.
  g_SystemInf.SetConfirmEnabled(5, false);
}

// Across the rows, 0 and 1 come first when a screen opens, and the last code tells the outcome: 3
// for an end without a load or a return, 4 for a load, 5 for the title and 6 for the scene
// selection. A closed save or load window reports file index -1, while other ends without a file
// report 0.
const Row kRows[] = {
    {"save window, flags 0", sysfn::SaveWindow, 0, None, Escape, {0, 1, 3}, -1, kNoFade},
    {"save window, flags 2", sysfn::SaveWindow, sysfn::NoLoad, None, Escape, {0, 1, 3}, -1, kNoFade},
    {"save window, flags 4", sysfn::SaveWindow, sysfn::Capture, None, Escape, {0, 1, 3}, -1, kNoFade},
    {"load window, flags 0: a load gets the black cover", sysfn::LoadWindow, 0,
     [](SystemFunctions* t) { t->ThreeSaves(); }, LoadSlot1, {0, 1, 4}, 1, 1},
    {"load window, flags 1: no cover", sysfn::LoadWindow, sysfn::NoSave,
     [](SystemFunctions* t) { t->ThreeSaves(); }, LoadSlot1, {0, 1, 4}, 1, kNoFade},
    {"load window closed", sysfn::LoadWindow, 0, None, Escape, {0, 1, 3}, -1, kNoFade},
    {"quick load, confirmation off", sysfn::QuickLoad, 0, ConfirmOff, None, {4}, kQuickIndex, kNoFade},
    {"quick load, confirmed", sysfn::QuickLoad, 0, [](SystemFunctions* t) { t->QuickSaveOnce(); },
     [](SystemFunctions* t) { t->AnswerQuickLoad(true); }, {4}, kQuickIndex, kNoFade},
    {"quick load, cancelled", sysfn::QuickLoad, 0, [](SystemFunctions* t) { t->QuickSaveOnce(); },
     [](SystemFunctions* t) { t->AnswerQuickLoad(false); }, {3}, 0, kNoFade},
    {"quick load, empty ring", sysfn::QuickLoad, 0, None, None, {3}, 0, kNoFade},
    {"backlog", sysfn::BackLog, 0, None,
     [](SystemFunctions* t) {
       ASSERT_TRUE(t->RunUntil([t] { return TaskGetSceneDepth() > t->depth_; }, 10));
       t->driver_.Frames(30);
       t->driver_.Key(plat::vk::kEscape);
     },
     {0, 1, 3}, 0, kNoFade},
    {"settings", sysfn::Settings, 0, None,
     [](SystemFunctions* t) {
       // The settings dialog belongs to the headless host and not to the scene stack, so the wait
       // pumps the host each frame and asks for the dialog itself.
       ASSERT_TRUE(t->RunUntil([t] {
         t->host_.Pump();
         return IsSettingsDialogOpen();
       }));
       t->host_.Click(plat::ui::answer::Cancel, kSettingsDialogTemplate);
       t->host_.Pump();
     },
     {0, 1, 3}, 0, kNoFade},
    {"title, yes", sysfn::ToTitle, 0, None, [](SystemFunctions* t) { t->AnswerReturn(true); }, {5}, 0, 200},
    {"title, cancel", sysfn::ToTitle, 0, None, [](SystemFunctions* t) { t->AnswerReturn(false); }, {3}, 0, kNoFade},
    {"scene selection, yes", sysfn::ToSceneSelect, 0, None, [](SystemFunctions* t) { t->AnswerReturn(true); }, {6},
     0, 200},
    {"scene selection, cancel", sysfn::ToSceneSelect, 0, None, [](SystemFunctions* t) { t->AnswerReturn(false); },
     {3}, 0, kNoFade},
};

TEST_F(SystemFunctions, EachFunctionReportsInOrderWithTheControlLockedToTheEnd) {
  // All rows share one fixture, so whatever a row changes must be undone at the end of the loop
  // body.
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    r.before(this);
    ASSERT_EQ(Create(r.function, r.flags), hr::Ok);
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), parent_->baseLock + 1) << "locked at creation";
    r.drive(this);
    ASSERT_TRUE(Over());
    EXPECT_EQ(Codes(), r.codes);
    const Seen& last = parent_->notices.back();
    EXPECT_EQ(last.fileIndex, r.lastIndex == kQuickIndex ? static_cast<i32>(quickIndex_) : r.lastIndex);
    for (const Seen& s : parent_->notices) {
      // Compares addresses to single out the last notice. For codes 0, 1, 3 the expected values
      // are true, true, false: the lock is given back just before the final notice goes out.
      EXPECT_EQ(s.locked, &s != &last) << "code " << s.code;
    }
    EXPECT_EQ(last.fadeMs, r.lastFadeMs);
    EXPECT_FALSE(last.fadeRunning) << "faded out before the notice";
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), parent_->baseLock);
    // A quick load that went through plays sound 7; the broken-file test checks that it stays
    // silent.
    if (r.function == sysfn::QuickLoad && r.codes.back() == 4) {
      EXPECT_NE(std::find(sounds_.begin(), sounds_.end(), 7), sounds_.end());
    }
    EXPECT_FALSE(HasFatalError());
    // The parent ends it; a new creation in the cell would reset it.
    TaskReset(cell_);
    // Restores the question that ConfirmOff may have turned off, and empties the ring, without
    // which the empty-ring row would find the saves of earlier rows.
    g_SystemInf.SetConfirmEnabled(5, true);
    GetQuickSaveRing().Clear();
    // The next Create stores the current root and depth, so the screens of this row must be gone
    // by then.
    ASSERT_TRUE(RunUntil([this] { return TaskGetRoot() == controller_.SceneRoot(); }));
    driver_.Frame();
  }
}

TEST_F(SystemFunctions, QuickSaveEndsTwoFramesAfterCreationWithAWholeMosaicDuringAMovie) {
  ASSERT_EQ(InitSaveRings(), hr::Ok);
  // The movie has to be set before the creation, because the picture is captured there.
  GetGameLocalSaveData().State().SetMovie(1, 0);
  ASSERT_EQ(Create(sysfn::QuickSave, sysfn::Capture), hr::Ok);
  EXPECT_NE(GetSaveCaptureSurface(), nullptr) << "captured at creation";
  ASSERT_TRUE(Over());
  EXPECT_EQ(Codes(), std::vector<u32>{3});
  EXPECT_EQ(parent_->notices[0].frame, 2u) << "two frames after the creation";
  EXPECT_FALSE(parent_->notices[0].locked);
  EXPECT_NE(GetQuickLoadFileIndex(), 0u);
  // Every 5 x 5 block of the saved thumbnail is one colour, the stripes included.
  CSurface* thumb = GetCurrentSaveThumbnail();
  ASSERT_NE(thumb, nullptr);
  const g::Image image = g::ReadPixels(thumb->DeviceSurface());
  ASSERT_EQ(image.width, 160u);
  u32 mixed = 0;
  // Compares each pixel with the top left one of its block: x 7, y 3 is checked against x 5, y 0.
  // One differing pixel is enough to fail.
  for (u32 y = 0; y < 90; ++y)
    for (u32 x = 0; x < 160; ++x) mixed += !(image.At(x, y) == image.At(x - x % 5, y - y % 5));
  EXPECT_EQ(mixed, 0u);
  // The "done" notice follows a save that worked.
  ASSERT_TRUE(RunUntil([this] { return TaskGetSceneDepth() > depth_; }, 5));
}

TEST_F(SystemFunctions, AFailedQuickSaveShowsNoDoneNoticeAndEndsWithCode3) {
  ASSERT_EQ(InitSaveRings(), hr::Ok);
  // The base SetUp wrote this work file; with it gone the save cannot be packed.
  ASSERT_TRUE(plat::DeleteFile(LocalSavePath(123)));
  ASSERT_EQ(Create(sysfn::QuickSave, 0), hr::Ok);
  ASSERT_TRUE(Over());
  EXPECT_EQ(Codes(), std::vector<u32>{3});
  ASSERT_EQ(host_.Boxes().size(), 1u);
  // A find from the back limited to position 0 is a test for a prefix, so the rest of the message
  // may vary.
  EXPECT_EQ(host_.Boxes()[0].text.rfind(u"クイックセーブできませんでした。", 0), 0u);
  // A done notice would arrive as a scene shortly after the end, so a few frames pass before the
  // depth is compared.
  driver_.Frames(3);
  EXPECT_EQ(TaskGetSceneDepth(), depth_) << "no done notice";
  EXPECT_FALSE(HasFatalError());
}

TEST_F(SystemFunctions, ABrokenQuickLoadFileIsToldAndTheWorkFilesStayUntouched) {
  QuickSaveOnce();
  std::vector<u8> bytes = FileBytes(quickIndex_);
  // Flips one bit and keeps the size, so the damage shows in the content alone.
  bytes[200] ^= 1;
  ASSERT_TRUE(plat::WriteFileAtomically(LocalSavePath(quickIndex_), bytes.data(), bytes.size()));
  g_SystemInf.SetConfirmEnabled(5, false);
  std::vector<std::vector<u8>> work;
  // Copied after the quick save and before the load, so a later difference can only come from the
  // load. File 122 sits at position 0 and file 125 at 3.
  for (u32 i = 122; i <= 125; ++i) work.push_back(FileBytes(i));
  ASSERT_EQ(Create(sysfn::QuickLoad, 0), hr::Ok);
  ASSERT_TRUE(Over());
  EXPECT_EQ(Codes(), std::vector<u32>{3});
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"セーブファイルの読み込みに失敗しました。\nファイルが壊れている可能性があります。\nfile=" +
                                       plat::Utf8ToUtf16(std::to_string(quickIndex_)) + u"\n");
  for (u32 i = 122; i <= 125; ++i) EXPECT_EQ(FileBytes(i), work[i - 122]) << i;
  EXPECT_EQ(std::find(sounds_.begin(), sounds_.end(), 7), sounds_.end());
}

TEST_F(SystemFunctions, AHeldSkipCutsTheReturnFadeShort) {
  // With this question off, the return goes straight to its fade.
  g_SystemInf.SetConfirmEnabled(8, false);
  SetScenarioFrameInputSource([](ScenarioFrameInput* in) { in->held = skipinput::FastForward; });
  ASSERT_EQ(Create(sysfn::ToTitle, 0), hr::Ok);
  ASSERT_TRUE(Over(5));
  EXPECT_EQ(Codes(), std::vector<u32>{5});
  // A frame counts as 16 ms here, so a full fade of 200 ms would need about 13 frames.
  EXPECT_LE(parent_->notices[0].frame, 3u) << "not 200 ms";
  g_SystemInf.SetConfirmEnabled(8, true);
}

TEST_F(SystemFunctions, ABusyScreenIsDroppedAndCanBeAskedForAgain) {
  lwtest::TraceCapture trace;
  CTaskInfo* otherCell = nullptr;
  CTaskInfo* other = CreateTask(&otherCell, u"other screen");
  // Another screen on its way this frame; for the settings, a modal task.
  static CTaskInfo* modal = nullptr;
  // The hook captures nothing and hands its task out through the static pointer, which the
  // settings case later uses to kill it.
  controller_.SetQuitHook([](CTaskInfo** cell, u32*) {
    modal = CreateTask(cell, u"quit");
    modal->SetMainProc(&TaskProcContinue, nullptr);
    modal->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(nullptr, modal);
    TaskShow(modal);
    return hr::Ok;
  });
  const auto none = [] {};
  // The opening state is the one whose next step opens the screen. The before step runs ahead of
  // the creation, busy runs right before that next step, and done removes the obstacle.
  const struct {
    u32 function, openingState;
    std::function<void()> before, busy, done;
  } cases[] = {
      {sysfn::SaveWindow, 7, none, [&] { TaskPushScene(other); }, [] { TaskPushScene(nullptr); }},
      {sysfn::BackLog, 11, none, [&] { TaskPushScene(other); }, [] { TaskPushScene(nullptr); }},
      {sysfn::Settings, 14,
       [&] {
         // The modal task has to exist before the settings function is created, and it takes a
         // frame for the quit request to reach the hook.
         controller_.RequestQuit();
         driver_.Frame();
         ASSERT_NE(controller_.ModalTask(), nullptr);
       },
       none, [&] { TaskKill(modal); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    c.before();
    ASSERT_EQ(Create(c.function, 0), hr::Ok);
    while (Work()->state != c.openingState) ASSERT_EQ(Work()->RunState(), hr::Ok);
    c.busy();
    // The states are stepped by hand and not by frames, so the obstacle stands exactly when the
    // screen is asked for. This single step must drop the screen, send code 3 and give back the
    // lock.
    ASSERT_EQ(Work()->RunState(), hr::Ok);
    c.done();
    EXPECT_EQ(Codes(), std::vector<u32>{3});
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), parent_->baseLock);
    EXPECT_FALSE(HasFatalError());
    TaskReset(cell_);
    driver_.Frame();
  }
  controller_.SetQuitHook(nullptr);
  // One refusal traced for each of the three cases.
  EXPECT_EQ(trace.Count(u"system screen refused"), 3u);
  // Asked again, the save window opens.
  ASSERT_EQ(Create(sysfn::SaveWindow, 0), hr::Ok);
  Escape(this);
  ASSERT_TRUE(Over());
  EXPECT_EQ(Codes(), (std::vector<u32>{0, 1, 3}));
  // The cell of this task is a local variable, so the task has to go before the test returns.
  TaskDelete(other, LW_HERE);
}

TEST_F(SystemFunctions, FunctionEightAndANullControlAreRefusedAndLeaveNoTask) {
  // Taken before the refused calls, to show that neither of them changes the lock.
  const i32 lock = GsUIF::g_UIFControl.GetLockCount(false);
  EXPECT_EQ(CreateSystemCommonFunctionsTask(&cell_, parentTask_, 8, 0, 0, 0, nullptr, &GsUIF::g_UIFControl),
            hr::InvalidArg);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(CreateSystemCommonFunctionsTask(&cell_, parentTask_, sysfn::BackLog, 0, 0, 0, nullptr, nullptr),
            hr::InvalidArg);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(parentTask_->FirstChild(), nullptr);
  EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), lock);
  // The work's own check, and its destructor giving back the lock.
  CTWork_SystemCommonFunctions w;
  EXPECT_EQ(w.Init(nullptr, 0, 0, 0, 0, nullptr, &GsUIF::g_UIFControl), hr::InvalidArg);
  {
    // Uses a cell of its own and runs no frame after the creation. The reset alone must give back
    // the lock, though no notice was ever sent.
    CTaskInfo* t = nullptr;
    ASSERT_EQ(CreateSystemCommonFunctionsTask(&t, parentTask_, sysfn::ToTitle, 0, 0, 0, nullptr, &GsUIF::g_UIFControl),
              hr::Ok);
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), lock + 1);
    TaskReset(t);
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), lock);
  }
}

}  // namespace
}  // namespace savewintest
