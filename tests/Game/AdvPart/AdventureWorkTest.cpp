// Handing control back to the field map: where the script stood is kept in
// the adventure's save data and the map takes input again, only while the
// map is open.
#include "Game/AdvPart/AdventureWork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/UserInterface/UIFControl.h"
#include "Game/fieldmap/FieldMapTask.h"

namespace {

using AdvPart::CTWork_Adventure;

// Runs SetFieldMapReturn against a real field map task. SetUp gives the adventure's cell an
// attached task with a map work, a root item that starts disabled, and a scene list naming the
// current script. A call then has to pass through the adventure's open flag and cell to the map's
// work, and its effects are read back from the save data, the map's input flag and the root item.
// Tests break one of these links at a time to see the call refused.
class FieldMapReturn : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    ASSERT_TRUE(ui.Initialize());
    GsUIF::ItemLayout l;
    l.id = 2100;
    l.width = 1280;
    l.height = 720;
    ASSERT_EQ(ui.CreateItem(&root, nullptr, u"Item", &l, nullptr), hr::Ok);
    // The task is created in the adventure's own cell, and mapTask keeps a second pointer to it so
    // a test can clear the cell and later restore it.
    mapTask = CreateTask(&adv.fieldMapTask, u"");
    CTaskWorkAlloc<CTWrok_FieldMap> alloc;
    map = dynamic_cast<CTWrok_FieldMap*>(TaskAllocWork(mapTask, &TaskReleaseWorkProc, alloc));
    ASSERT_NE(map, nullptr);
    map->task = mapTask;
    map->rootItem = root;
    map->listEnabled = 1;
    // Starts disabled, so that finding it enabled later shows the call's effect.
    root->Enable(false);
    TaskAttach(nullptr, mapTask);
    adv.saveData.fieldMapOpen = 1;
    adv.sceneList = &scenes;
    ASSERT_EQ(scenes.SetScriptName(u"chapter03"), hr::Ok);
  }
  void TearDown() override {
    ui.Release();
    TaskSystemTest::TearDown();
  }
  // The conversion stops at the first zero, so leftovers behind the terminator don't show here;
  // the test looks at the label's tail separately.
  std::u16string File() const { return adv.saveData.returnFile; }
  std::u16string Label() const { return adv.saveData.returnLabel; }

  GsUIF::CControl ui;
  GsUIF::CItem* root = nullptr;
  CTWork_Adventure adv;
  CTaskInfo* mapTask = nullptr;
  CTWrok_FieldMap* map = nullptr;
  CLocalSceneParamList scenes;
};

TEST_F(FieldMapReturn, KeepsWhereTheScriptStoodAndLetsTheMapTakeInput) {
  // Longer than the buffers: of 300 characters 259 are kept, and the last place stays a
  // terminator.
  const std::u16string longName(300, u'長');
  struct Row {
    const char16_t* file;
    const char16_t* label;
    std::u16string wantFile, wantLabel;
  } rows[] = {
      {u"ev_harbour", u"night", u"ev_harbour", u"night"},
      {nullptr, u"back", u"chapter03", u"back"},  // no file: the current script
      {u"", nullptr, u"chapter03", u""},
      {longName.c_str(), longName.c_str(), longName.substr(0, 259), longName.substr(0, 259)},
      {u"short", u"x", u"short", u"x"},  // nothing of the longer text before stays behind
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.wantFile));
    // Reset in each pass, since the call before left it at 1.
    map->inputEnabled = 0;
    ASSERT_EQ(adv.SetFieldMapReturn(r.file, r.label), hr::Ok);
    EXPECT_EQ(File(), r.wantFile);
    EXPECT_EQ(Label(), r.wantLabel);
    EXPECT_EQ(adv.saveData.returnFile[kAdvReturnChars - 1], u'\0');
    // Checks from the end of the text to the end of the array. For the label "x" that starts at
    // index 1, where the long label of the row before had its second character.
    EXPECT_TRUE(std::all_of(adv.saveData.returnLabel + r.wantLabel.size(), std::end(adv.saveData.returnLabel),
                            [](char16_t c) { return c == u'\0'; }));
    EXPECT_EQ(map->inputEnabled, 1);
    EXPECT_FALSE(root->IsDisabled());
  }
  // While the map's own state keeps the list shut, its root item stays off.
  map->listEnabled = 0;
  // The loop left the root item enabled, so this call has to switch it off, while the input flag
  // is set regardless of the list.
  ASSERT_EQ(adv.SetFieldMapReturn(u"a", u"b"), hr::Ok);
  EXPECT_EQ(map->inputEnabled, 1);
  EXPECT_TRUE(root->IsDisabled());
  EXPECT_EQ(SetFieldMapInputEnabled(mapTask, false), hr::Ok);
  EXPECT_EQ(map->inputEnabled, 0);
}

TEST_F(FieldMapReturn, RefusedUnlessTheMapIsOpenAndRunning) {
  // One accepted call first, so the refused ones have known values that they must leave alone.
  ASSERT_EQ(adv.SetFieldMapReturn(u"before", u"here"), hr::Ok);
  map->inputEnabled = 0;
  struct Row {
    const char* what;
    std::function<void()> arrange;
  } rows[] = {
      {"map not opened", [&] { adv.saveData.fieldMapOpen = 0; }},
      {"map task ended", [&] { TaskEnd(mapTask); }},
      {"no map task", [&] { adv.fieldMapTask = nullptr; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Restores all three conditions before each row breaks one, so a refusal has a single cause.
    // The task is made active again because the row before may have ended it.
    adv.saveData.fieldMapOpen = 1;
    adv.fieldMapTask = mapTask;
    TaskSetActive(mapTask, true);
    r.arrange();
    trace.Clear();
    EXPECT_EQ(adv.SetFieldMapReturn(u"other", u"there"), AdvPart::kHrFieldMapNotOpen);
    EXPECT_TRUE(trace.Has(u"error"));
    EXPECT_EQ(File(), u"before");
    EXPECT_EQ(Label(), u"here");
    EXPECT_EQ(map->inputEnabled, 0);
  }
  // The map's input switch answers the task system's access errors.
  EXPECT_EQ(SetFieldMapInputEnabled(nullptr, true), hr::InvalidArg);
  // Three different failures: no task is InvalidArg, a task without a work is NotReady, and a task
  // with a work of another type is BadCast.
  CTaskInfo* bare = CreateTask(&cells["bare"], u"bare");
  EXPECT_EQ(SetFieldMapInputEnabled(bare, true), hr::NotReady);
  CTaskInfo* other = Make("other", nullptr, 0, 0);
  EXPECT_EQ(SetFieldMapInputEnabled(other, true), hr::BadCast);
  TaskDelete(bare, LW_HERE);
}

}  // namespace

namespace {

// Needs no map or user interface, only the task system.
class AdventureBusy : public lwtest::TaskSystemTest {};

TEST_F(AdventureBusy, OnlyAnActiveAdventureTaskReportsItsFlag) {
  CTaskInfo* task = CreateTask(&cells["adventure"], u"");  // the fixture's: it outlives the task
  CTaskWorkAlloc<CTWork_Adventure> alloc;
  auto* adv = dynamic_cast<CTWork_Adventure*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc));
  ASSERT_NE(adv, nullptr);
  EXPECT_FALSE(AdvPart::IsAdventureBusy(task)) << "not attached: not active";
  TaskAttach(nullptr, task);
  EXPECT_FALSE(AdvPart::IsAdventureBusy(task));
  adv->busy = 1;
  EXPECT_TRUE(AdvPart::IsAdventureBusy(task));
  // No task counts as not busy, so a caller gets a plain false and no error to handle.
  EXPECT_FALSE(AdvPart::IsAdventureBusy(nullptr));
  // Another task's work is not an adventure.
  CTaskInfo* other = Make("other", nullptr, 10, 10);
  EXPECT_FALSE(AdvPart::IsAdventureBusy(other));
  // The flag is still 1 here; ending the task alone turns the answer to false.
  TaskEnd(task);
  EXPECT_FALSE(AdvPart::IsAdventureBusy(task));
}

}  // namespace
