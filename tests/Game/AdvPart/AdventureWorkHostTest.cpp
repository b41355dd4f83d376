// The adventure work as the host of its scenario task: the command handlers
// find the work through the scenario task, the scenario's end reports
// nothing, and the button row's functions follow the kind of run and the
// permission bits.
#include <gtest/gtest.h>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdventureWork.h"
#include "platform/posix/Thread.h"

namespace {

using namespace AdvPart;

// Builds scenario tasks the way the adventure does and checks that the adventure work can be
// reached from them. The link is the user value given to CreateScenarioTask: it holds the work's
// address as an integer, and the look-ups turn it back into a typed pointer or fail. The tests
// keep the adventure work on the stack, so each one deletes its scenario task before that work
// goes away. The button mask needs no task and is tested without the fixture.
class AdventureHost : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMainThreadId(plat::CurrentThreadId());
    locals.Create(500, &names);
  }
  HRESULT MakeScenarioTask(CTaskInfo** cell, uintptr_t user) {
    return CreateScenarioTask(cell, nullptr, 100, &list, GetGlobalScenarioVariables(), &locals, 0x8000,
                              GetAdvCommandTable(), GetAdvCommandCount(), ScenarioStdSkip, AdvScenarioEnd, user);
  }

  scntest::Bench bench;  // the global variables
  // Declared before the locals, which are created with its address: members are destroyed in
  // reverse order, so the name list outlives them.
  CScenarioVariableNameList names;
  CScenarioVariable locals;
  CLocalSceneParamList list;
};

TEST_F(AdventureHost, HandlersFindTheWorkThroughTheScenarioTask) {
  CTWork_Adventure adv;
  CTaskInfo* cell = nullptr;
  // The cast to ITaskWork* comes first because it fixes which base's address goes into the
  // integer; casting the derived pointer directly could store a different address.
  ASSERT_EQ(MakeScenarioTask(&cell, reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(&adv))), hr::Ok);
  CTWork_Adventure* found = nullptr;
  EXPECT_EQ(GetAdventureWork(cell, &found), hr::Ok);
  EXPECT_EQ(found, &adv);
  EXPECT_EQ(GetAdventureWork(cell, nullptr), hr::InvalidArg);

  // The field-map commands' view of the same.
  CTaskInfo* advCell = nullptr;
  // The work sits on the stack and belongs to no task, so its task pointer is filled by hand here
  // and cleared again after the delete.
  adv.task = CreateTask(&advCell, u"");
  ASSERT_NE(adv.task, nullptr);
  FmsAdventureTasks tasks;
  EXPECT_EQ(FmsGetAdventureTasks(cell, &tasks), hr::Ok);
  CTWork_Scenario* scenario = nullptr;
  ASSERT_EQ(GetScenarioWork(cell, &scenario), hr::Ok);
  EXPECT_EQ(tasks.scenario, scenario);
  EXPECT_EQ(tasks.adventureTask, adv.task);
  // The result is the address of the work's own cell, not the task in it, so this holds although
  // no field map was started.
  EXPECT_EQ(tasks.fieldMapTask, &adv.fieldMapTask);
  TaskDelete(adv.task, LW_HERE);
  adv.task = nullptr;
  EXPECT_EQ(FmsGetAdventureTasks(cell, nullptr), hr::InvalidArg);
  TaskDelete(cell, LW_HERE);
}

TEST_F(AdventureHost, WithoutAnAdventureWorkTheLookUpFails) {
  lwtest::TraceCapture trace;
  // A non-null filler that is never dereferenced: finding null afterwards proves that the failed
  // look-up wrote to it.
  CTWork_Adventure* found = reinterpret_cast<CTWork_Adventure*>(&trace);
  // No task at all.
  EXPECT_EQ(GetAdventureWork(nullptr, &found), hr::Fail);
  EXPECT_EQ(found, nullptr);
  // A scenario task whose user value is empty, or another task's work.
  CTWork_Scenario other;
  for (uintptr_t user : {uintptr_t{0}, reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(&other))}) {
    CTaskInfo* cell = nullptr;
    ASSERT_EQ(MakeScenarioTask(&cell, user), hr::Ok);
    found = reinterpret_cast<CTWork_Adventure*>(&trace);
    // Drops what creating the task may have traced, so the error found below comes from the
    // look-up.
    trace.Clear();
    EXPECT_EQ(GetAdventureWork(cell, &found), hr::Fail);
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(trace.Has(u"error"));
    FmsAdventureTasks tasks;
    tasks.fieldMapTask = &cell;
    EXPECT_EQ(FmsGetAdventureTasks(cell, &tasks), hr::Fail);
    // The cell does hold a scenario work, yet a failure hands back none of the fields, not a
    // half-filled result.
    EXPECT_EQ(tasks.scenario, nullptr);
    EXPECT_EQ(tasks.fieldMapTask, nullptr);
    TaskDelete(cell, LW_HERE);
  }
}

TEST_F(AdventureHost, TheScenarioEndReportsNothing) {
  CTWork_Adventure adv;
  CTaskInfo* cell = nullptr;
  ASSERT_EQ(MakeScenarioTask(&cell, reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(&adv))), hr::Ok);
  CScenarioThread* root = GetScenarioRootThread(cell);
  ASSERT_NE(root, nullptr);
  // Starts non-zero, so the 0 below must have been written by the callback.
  i32 out = 77;
  EXPECT_EQ(root->CallEndCallback(3, 4, &out), hr::Ok);
  EXPECT_EQ(out, 0);
  out = 5;
  EXPECT_EQ(AdvScenarioEnd(-1, 9, 1234, &out), hr::Ok);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(AdvScenarioEnd(0, 0, 0, nullptr), hr::Ok);
  TaskDelete(cell, LW_HERE);
}

TEST(AdventureFunctions, MaskFollowsKindAndPermissions) {
  struct Case {
    u8 kind;
    bool saveAllowed, quickSaveAllowed;
    u32 mask;
  };
  constexpr u32 kAll = kAdvFunctionSave | kAdvFunctionLoad | kAdvFunctionQuickSave | kAdvFunctionQuickLoad;
  const Case cases[] = {
      {kAdvKindNormal, true, true, kAll},
      {kAdvKindNormal, false, true, kAll & ~kAdvFunctionSave},
      {kAdvKindNormal, true, false, kAll & ~kAdvFunctionQuickSave},
      {kAdvKindNormal, false, false, kAdvFunctionLoad | kAdvFunctionQuickLoad},
      {kAdvKindChild, true, true, kAdvFunctionLoad | kAdvFunctionQuickLoad},
      {kAdvKindChild, false, false, kAdvFunctionLoad | kAdvFunctionQuickLoad},
      {kAdvKindSceneReplay, true, true, 0},
      {kAdvKindNested, true, true, 0},
      {kAdvKindNested, false, false, 0},
  };
  for (const Case& c : cases) {
    CTWork_Adventure adv;
    adv.kind = c.kind;
    // Bit 0 governs saving and bit 1 quick saving. With only bit 0 off, a normal run loses just
    // the save function; a child run lacks both save functions even with both bits on.
    adv.saveData.SetPermission(0, c.saveAllowed);
    adv.saveData.SetPermission(1, c.quickSaveAllowed);
    EXPECT_EQ(adv.GetSystemFunctionMask(), c.mask) << int(c.kind) << c.saveAllowed << c.quickSaveAllowed;
  }
  // Other permission bits do not touch the mask.
  CTWork_Adventure adv;
  for (u32 bit = 2; bit < kAdvPermissionBits; ++bit) adv.saveData.SetPermission(bit, false);
  EXPECT_EQ(adv.GetSystemFunctionMask(), kAll);
}

}  // namespace
