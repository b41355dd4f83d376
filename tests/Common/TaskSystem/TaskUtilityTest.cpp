/*
 * Checks the free functions that tests and game code use on tasks through the bound controller:
 * creating into cells, typed access to a work, attaching, ending, killing and deleting, as well as
 * the mode and message logging. A test builds tasks, acts on them and often runs a frame, because
 * some effects come at once and others wait for the move pass or the frame's end. Tasks that were
 * not attached are deleted by the test itself.
 */
#include "Common/TaskSystem/TaskUtility.h"

#include <gtest/gtest.h>

#include "Common/TaskSystem/TaskFixture.h"

namespace {

using lwtest::EventsOf;
using lwtest::Names;
using lwtest::WorkOf;

class TaskUtility : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because it initializes the controller that is asked for its
    // scene root.
    TaskSystemTest::SetUp();
    controller.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
  }
  // Runs `body` on a thread of its own and waits for it.
  template <class F>
  void OnOtherThread(F body) {
    plat::Thread thread;
    ASSERT_TRUE(thread.Start(body));
    // Joining before returning keeps the caller's locals alive while the body uses them by
    // reference, and lets the caller read the results without a lock.
    thread.Join();
  }
};

TEST_F(TaskUtility, CallsFromAnotherThreadAreRefused) {
  CTaskInfo* t = Make("T", nullptr, 1, 1);
  CTaskInfo* lone = Make("Lone", nullptr, 1, 1, false, false);
  CTaskInfo* cell = nullptr;
  struct {
    HRESULT addCopy, removeCopy, resetMosaic, openScene;
    CTaskInfo *created, *pushed;
    COxMosaicArea* mosaic;
    bool drawPriority;
  } got{};
  // Cleared so that the count of errors below covers the refused calls alone.
  trace.Clear();
  OnOtherThread([&] {
    // The address is made up, which works because the thread is checked before the texture is
    // touched.
    got.addCopy = AddFrameCopyTarget(reinterpret_cast<CTexture*>(0x10));
    got.removeCopy = RemoveFrameCopyTarget(reinterpret_cast<CTexture*>(0x10));
    got.resetMosaic = TaskResetMosaicArea(0);
    got.openScene = TaskOpenSystemScene(lone);
    got.created = CreateTask(&cell, u"Created");
    got.pushed = TaskPushScene(lone);
    got.mosaic = TaskGetMosaicArea();
    got.drawPriority = TaskSetDrawPriority(t, 9);
    // These last three calls return nothing, so their refusal shows in the trace and in the
    // unchanged state checked afterwards.
    TaskAttach(nullptr, lone);
    TaskEndRoot();
    TaskDelete(lone, LW_HERE);
  });
  EXPECT_EQ(got.addCopy, hr::WrongThread);
  EXPECT_EQ(got.removeCopy, hr::WrongThread);
  EXPECT_EQ(got.resetMosaic, hr::WrongThread);
  EXPECT_EQ(got.openScene, hr::WrongThread);
  EXPECT_EQ(got.created, nullptr);
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(got.pushed, nullptr);
  EXPECT_EQ(got.mosaic, nullptr);
  EXPECT_FALSE(got.drawPriority);
  // One error for each of the eleven calls: eight with a result and three without.
  EXPECT_EQ(trace.Count(kTraceError, u"] : error\n"), 11u);
  // Nothing changed.
  EXPECT_FALSE(TaskIsScenePending());
  EXPECT_FALSE(lone->InSiblingRing());
  EXPECT_EQ(t->DrawPriority(), 1u);
  EXPECT_TRUE(IsTaskActive(controller.SceneRoot()));
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(graphics.textureCopies.empty());
  TaskDelete(lone, LW_HERE);
}

TEST_F(TaskUtility, TypedWorkAccessAnswersItsCodes) {
  CTaskInfo* t = Make("T", nullptr, 1, 1, false, false);
  lwtest::TestWork* mine = nullptr;
  EXPECT_EQ(TaskGetWorkAs(t, &mine), hr::Ok);
  EXPECT_EQ(mine->name, "T");

  // Starts as a non-null value, so that the null afterwards proves that a failed cast clears the
  // result.
  lwtest::OtherWork* other = reinterpret_cast<lwtest::OtherWork*>(0x1);
  trace.Clear();
  EXPECT_EQ(TaskGetWorkAs(t, &other), hr::BadCast);
  EXPECT_EQ(other, nullptr);
  // The trace names the class the work really has, not the one that was asked for.
  EXPECT_EQ(trace.Count(kTraceError, u"bad cast : from \"lwtest::TestWork\""), 1u);

  EXPECT_EQ(TaskGetWorkAs<lwtest::TestWork>(nullptr, &mine), hr::InvalidArg);
  EXPECT_EQ(TaskGetWorkAs<lwtest::TestWork>(t, nullptr), hr::InvalidArg);
  CTaskInfo* bare = CreateTask(nullptr, u"bare");
  // A task with no work at all has a code of its own, apart from the one for a work of another
  // class.
  EXPECT_EQ(TaskGetWorkAs(bare, &mine), hr::NotReady);
  TaskDelete(bare, LW_HERE);
  TaskDelete(t, LW_HERE);
}

TEST_F(TaskUtility, CellsAreReusedAndClearedWhenTheTaskIsForgotten) {
  CTaskInfo* cells[3] = {};
  CTaskInfo* first = CreateTaskInCell(cells, 2, u"first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cells[2], first);
  EXPECT_EQ(first->CellIndex(), 2);
  EXPECT_EQ(CreateTaskInCell(cells, 2, u"renamed"), first);  // reused, renamed
  EXPECT_EQ(std::u16string(first->GetName()), u"renamed");

  // Without an array the index is still remembered, but there is no cell to clear later.
  CTaskInfo* loose = CreateTaskInCell(nullptr, 5, u"loose");
  EXPECT_EQ(loose->CellIndex(), 5);
  EXPECT_EQ(loose->Cell(), nullptr);
  TaskKill(loose);  // writes nowhere
  TaskDelete(loose, LW_HERE);

  // Running a task without a main procedure is a fatal error, so both tasks get one before the
  // frame.
  first->SetMainProc(&TaskProcContinue, nullptr);
  TaskAttach(nullptr, first);
  CTaskInfo* second = CreateTaskInCell(cells, 1, u"second");
  second->SetMainProc(&TaskProcContinue, nullptr);
  TaskAttach(nullptr, second);
  ASSERT_TRUE(Frame());
  TaskKill(first);
  EXPECT_EQ(cells[2], nullptr);  // at once
  TaskEnd(second);
  EXPECT_EQ(cells[1], second);  // until the move pass meets it
  ASSERT_TRUE(Frame());
  EXPECT_EQ(cells[1], nullptr);
}

TEST_F(TaskUtility, AllocWorkKeepsTheWorkOfItsClassAndRefusesAnother) {
  CTaskInfo* t = CreateTask(nullptr, u"t");
  CTaskWorkAlloc<lwtest::TestWork> alloc;
  ITaskWork* w1 = TaskAllocWork(t, &TaskReleaseWorkProc, alloc);
  ASSERT_NE(w1, nullptr);
  // The second call returns the work already there and ignores the release procedure passed with
  // it.
  EXPECT_EQ(TaskAllocWork(t, &TaskProcContinue, alloc), w1);
  EXPECT_EQ(t->ReleaseProc(), &TaskReleaseWorkProc);  // untouched
  CTaskWorkAlloc<lwtest::OtherWork> otherAlloc;
  // A work of another class is neither replaced nor returned; the single release event below shows
  // that the first one was kept.
  EXPECT_EQ(TaskAllocWork(t, &TaskReleaseWorkProc, otherAlloc), nullptr);
  EXPECT_EQ(TaskAllocWork(nullptr, &TaskReleaseWorkProc, alloc), nullptr);

  EXPECT_TRUE(TaskReleaseWork(t));
  EXPECT_EQ(t->Work(), nullptr);
  EXPECT_EQ(EventsOf("release"), Names{""});  // the work was deleted (it had no name)
  EXPECT_TRUE(TaskReleaseWork(nullptr));
  TaskDelete(t, LW_HERE);
}

TEST_F(TaskUtility, DeleteOfAnAttachedTaskWaitsForTheFrameEnd) {
  CTaskInfo* t = Make("T", nullptr, 1, 1);
  ASSERT_TRUE(Frame());
  TaskDelete(t, LW_HERE);
  // Reset in place: inactive, cell cleared, work released; the node stays.
  EXPECT_EQ(Cell("T"), nullptr);
  EXPECT_EQ(t->Flags(), 0u);
  EXPECT_EQ(t->Work(), nullptr);
  // The node is still linked to its neighbours, so it is emptied now and unlinked at the end of
  // the next frame.
  EXPECT_TRUE(t->InSiblingRing());
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), Names{});
  // A ring of one points to itself, so the root is alone again. The pointer t must not be used
  // from here on.
  EXPECT_EQ(controller.SceneRoot()->CChain::Next(), controller.SceneRoot());
}

TEST_F(TaskUtility, DeleteOfALooseTaskWarnsAboutAWorkLeftBehind) {
  CTaskInfo* t = Make("T", nullptr, 1, 1, false, false);
  // Taken now because the task is gone after the delete. The replaced release procedure frees
  // nothing, so the test deletes the work itself.
  lwtest::TestWork* work = WorkOf(t);
  t->SetReleaseProc(&TaskProcContinue);
  trace.Clear();
  TaskDelete(t, LW_HERE);
  EXPECT_EQ(trace.Count(kTraceError, u"ワークメモリが開放されていないようです。"), 1u);
  EXPECT_EQ(trace.Count(u"TaskUtilityTest.cpp"), 1u);  // at the caller's position
  EXPECT_EQ(Cell("T"), nullptr);
  delete work;
}

TEST_F(TaskUtility, ProcNextTakesTheQueuedStepFromTheNextFrame) {
  CTaskInfo* t = Make("T", nullptr, 1, 1);
  ASSERT_TRUE(Frame());
  WorkOf(t)->onMove = [](CTaskInfo* self) {
    // The hook swaps the procedure while the old one is still running. The first frame therefore
    // ends with TaskProcNext in place, and the second runs it and moves the queued step up.
    self->SetMainProc(&TaskProcNext, &TaskProcContinue);
    return TASK_CONTINUE;
  };
  ASSERT_TRUE(Frame());
  EXPECT_EQ(t->MainProc(), &TaskProcNext);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(t->MainProc(), &TaskProcContinue);
  EXPECT_EQ(t->QueuedMainProc(), nullptr);
}

TEST_F(TaskUtility, SetActiveAndVisibleTellTheParent) {
  CTaskInfo* p = Make("P", nullptr, 1, 1);
  CTaskInfo* c = Make("C", p, 1, 1, false);
  // Make has already logged messages for P, which would otherwise stand in front of the expected
  // ones.
  lwtest::Events().clear();
  TaskSetActive(c, true);
  TaskSetVisible(c, true);
  TaskSetVisible(c, false);
  TaskSetActive(c, false);
  // Each call gives two messages, first to C and then to its parent: 1 is paired with 4 for
  // activity, 2 with 5 for visibility.
  EXPECT_EQ(EventsOf("msg"), (Names{"C:1:1", "P:4:C", "C:2:1", "P:5:C", "C:2:0", "P:5:C", "C:1:0", "P:4:C"}));
  TaskSetPersistent(c);
  EXPECT_TRUE(c->IsPersistent());
  TaskClearPersistent(c);
  EXPECT_FALSE(c->IsPersistent());
}

TEST_F(TaskUtility, ModeAndMessageFunction) {
  EXPECT_TRUE(TaskSetMode(7));
  // 8 is refused and the mode set before stays at 7.
  EXPECT_FALSE(TaskSetMode(8));
  EXPECT_EQ(TaskGetMode(), 7u);
  EXPECT_TRUE(TaskSetMode(0));

  struct Case {
    u32 kind;
    u32 level;
  };
  // Kinds 0, 1 and 2 map to error, warning and info, and the unknown kind 9 falls back to error.
  for (const Case& c : {Case{0, kTraceError}, Case{1, kTraceWarning}, Case{2, kTraceInfo}, Case{9, kTraceError}}) {
    trace.Clear();
    EXPECT_EQ(LogWithLevel(LW_HERE, nullptr, c.kind, u"Title", u"value %d", 42), 1);
    EXPECT_EQ(trace.Count(c.level, u"Title\nvalue 42"), 1u) << c.kind;
  }
}

}  // namespace
