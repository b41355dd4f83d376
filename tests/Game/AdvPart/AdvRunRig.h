#pragma once
// The adventure as the adventure part runs it, on the game state and its
// save files: a creator under the root task hears the end reports, the
// adventure starts from the game state with the real command table over
// assembled scenario files and goes through the opening's restoring steps,
// with the live object manager (background pictures in the data root, the
// background worker loading them), the live sound manager, a headless
// device and the save folder in a temporary directory.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module/ModuleFactoryTable.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/UserInterface/UIFControl.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/AdvCommandScene.h"
#include "Game/AdvPart/ScriptHandlers/SaveCommands.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/ThreadWorker.h"

namespace advrun {

using AdvPart::CTWork_Adventure;

inline std::vector<ChildNotice>& Reports() {
  static std::vector<ChildNotice> reports;
  return reports;
}
inline int CreatorHears(CTaskInfo*, u32 message, uintptr_t parameter) {
  if (message == TASK_MSG_CHILD_RESULT) Reports().push_back(*reinterpret_cast<const ChildNotice*>(parameter));
  return 0;
}

inline CLocalSavePrivateData& State() { return GetGameLocalSaveData().State(); }
inline CAdvSaveData& Record() { return *static_cast<CAdvSaveData*>(State().Member(SaveStateSlot::Adventure)->Object()); }


class AdvRun : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    ASSERT_TRUE(GsUIF::g_UIFControl.Initialize());
    ASSERT_EQ(savetest::CreateGameDevice(&system_), hr::Ok);
    ASSERT_TRUE(data_.WriteFile(u"bg0000.wag", lwfix::BuildWag(advtest::CentredSet({{1280, 720}, {640, 360}}, 3))));
    oldRoot_ = GetDataRoot();
    SetDataRoot(data_.Path().c_str());
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    ASSERT_EQ(g_SndManager.Initialize(&controller, true), hr::Ok);
    AdvObject::InstallModuleFactoryTable();
    ASSERT_EQ(AdvObject::g_AdvObjectManager.Initialize(1280, 720, &controller, &TheGraphics(), 10), hr::Ok);
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&composite_, 2048, 1, plat::gfx::fmt::A8R8G8B8, true, u"composite"),
              hr::Ok);
    AdvObject::g_AdvObjectManager.SetCompositeTexture(composite_);
    savetest::BindSaveGame(&game_, saveDir_.Path());
    SetCurrentLocalScenarioVariables(&State().Variables());
    Reports().clear();
    AdvPart::TakeSnapshotReturn();
    controller.DefaultRoot()->SetMainProc(&TaskProcContinue, nullptr);
    controller.DefaultRoot()->SetDrawProc(&TaskProcContinue, nullptr);
    // Under the root task, as the adventure part is: the save notice reaches it.
    creator_ = Make("creator", controller.DefaultRoot(), 10, 10);
    creator_->SetMessageProc(&CreatorHears);
  }
  // The scenario file "run"; the run starts at its label "start", after a
  // new game's work files were written.
  void Script(const std::string& source) {
    bench.Add("run", source);
    ASSERT_EQ(State().SceneParams().SetScriptName(u"run"), hr::Ok);
    ASSERT_EQ(State().SceneParams().SetLabel(u"start"), hr::Ok);
    for (HRESULT (*write)() : {&WriteSnapshotFile123, &WriteSnapshotFile124, &WriteSnapshotFile125})
      ASSERT_EQ(write(), hr::Ok);
    Record().restoreMode = 3;
  }
  void TearDown() override {
    controller.ReleaseAll();
    AdvPart::TakeSnapshotReturn();
    AdvObject::g_AdvObjectManager.Clear();
    if (composite_) TheGraphics().ReleaseVideoTexture(composite_);
    AdvObject::CManager::SetFactoryTable(nullptr);
    g_ThreadWorker.Stop();
    g_SndManager.Initialize(nullptr, false);
    SetDataRoot(oldRoot_.c_str());
    SetCurrentLocalScenarioVariables(nullptr);
    savetest::UnbindSaveGame();
    GetGameLocalSaveData().Release();
    AdvPart::GetSnapshotState().Clear();
    TheGraphics().Destroy();
    GsUIF::g_UIFControl.Release();
    TaskSystemTest::TearDown();
  }

  // The adventure from the game state through the opening's restoring
  // steps (pictures, effects, movie, sound; no button row or windows, and
  // the fade-in cut) into the main step: the script runs.
  CTWork_Adventure* Start() {
    EXPECT_EQ(AdvPart::CreateAdventureTask(&advCell_, creator_, 100, nullptr, nullptr, 900), hr::Ok);
    CTWork_Adventure* w = nullptr;
    if (!advCell_ || Failed(TaskGetWorkAs(advCell_, &w))) return nullptr;
    advCell_->SetMainProc(&AdvPart::AdvStepRestoreScene, nullptr);
    if (w->fadeTask) SetFadePause(w->fadeTask, false);
    TaskEnd(w->fadeTask);
    for (int i = 0; i < 10 && advCell_ && advCell_->MainProc() != &AdvPart::AdvStepMain && !FatalErrorOccurred(); ++i)
      Frame();
    EXPECT_EQ(advCell_->MainProc(), &AdvPart::AdvStepMain);
    return w;
  }
  // The adventure part's answer to a restart: the task goes, a new one starts.
  void End() {
    TaskKill(advCell_);
    Frame();
    ASSERT_EQ(advCell_, nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until a global holds a value; the background worker loads the
  // pictures meanwhile.
  bool FramesUntil(u32 global, i32 value) {
    for (int i = 0; i < 100000 && bench.Global(global) != value && !FatalErrorOccurred(); ++i) {
      Frame();
      std::this_thread::yield();
    }
    return bench.Global(global) == value;
  }
  static std::vector<u8> StoredObjects(CLocalSavePrivateData& s) { return s.Objects().StoredState(); }
  static std::vector<u8> StoredSound(CLocalSavePrivateData& s) {
    return static_cast<AdvSound::CSndManager*>(s.GetMember(LocalSaveMember::SoundManager))->StoredState();
  }
  CLocalSavePrivateData& ReadWorkFile(u32 index) {
    static CLocalSavePrivateData file;
    EXPECT_EQ(file.Initialize(), hr::Ok);
    EXPECT_EQ(LoadLocalSavePrivateData(index, &file, 1), hr::Ok);
    return file;
  }

  scntest::Bench bench;
  lwfix::TempDir saveDir_;
  savetest::TestGame game_;
  savetest::g::Ref<savetest::g::System> system_;
  CTaskInfo* creator_ = nullptr;
  CTaskInfo* advCell_ = nullptr;
  CVTexture* composite_ = nullptr;
  lwfix::TempDir data_;
  std::u16string oldRoot_;
};

}  // namespace advrun
