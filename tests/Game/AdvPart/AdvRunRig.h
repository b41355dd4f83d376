#pragma once
// The adventure as the adventure part runs it, on the game state and its
// save files: a creator under the root task hears the end reports, the
// adventure starts from the game state with the real command table over
// assembled scenario files and goes through the opening's restoring steps,
// with the live object manager (background pictures in the data root, the
// background worker loading them), the live sound manager, a headless
// device and the save folder in a temporary directory.
//
// A fixture that asks for them before the set-up also gets the game's sound
// (the sound rig's generated packs in the data root, the device on a
// frame-clocked sink that each frame advances by its 16 ms before the
// ducking's step and the tasks, as the main loop orders them), and the
// dialogs (their pictures and the demo skins in the data root, the dialog
// resources loaded, the test fonts, the frame's input from a UI driver).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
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
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundRig.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/Utilitys/DsmvUtil.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UiDriver.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/AdvCommandScene.h"
#include "Game/AdvPart/ScriptHandlers/SaveCommands.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/ui/MessageBox.h"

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

// The message boxes shown, answered as when nobody can be asked.
struct BoxShown {
  u32 type;
  std::u16string caption;
  std::u16string text;
};
inline std::vector<BoxShown>& Boxes() {
  static std::vector<BoxShown> boxes;
  return boxes;
}
inline int KeepBox(void*, const MessageBoxRequest& r) {
  Boxes().push_back({r.type, r.caption ? r.caption : u"", r.text ? r.text : u""});
  return plat::ui::UnattendedAnswer(r.type);
}

inline CLocalSavePrivateData& State() { return GetGameLocalSaveData().State(); }
inline CAdvSaveData& Record() { return *static_cast<CAdvSaveData*>(State().Member(SaveStateSlot::Adventure)->Object()); }


class AdvRun : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    // The settings as a fresh game has them, whatever an earlier test of the
    // process left (the guard puts those back after the test).
    ResetSystemInfDefaults(&g_SystemInf);
    ASSERT_TRUE(GsUIF::g_UIFControl.Initialize());
    if (withDialogs_) {
      // The frame's input through the driver, as the main loop hands it to the tasks.
      driver_.emplace(&GsUIF::g_UIFControl);
      ASSERT_TRUE(controller.Initialize(&driver_->Bridge(), &graphics));
      driver_->SetFrameRunner([this] { ran_ = RunOneFrame(); });
    }
    ASSERT_EQ(savetest::CreateGameDevice(&system_), hr::Ok);
    ASSERT_TRUE(data_.WriteFile(u"bg0000.wag", lwfix::BuildWag(advtest::CentredSet({{1280, 720}, {640, 360}}, 3))));
    oldRoot_ = GetDataRoot();
    SetDataRoot(data_.Path().c_str());
    if (withDialogs_) {
      fonts_.emplace();
      ASSERT_TRUE(lwfix::WriteSkinData(data_.Path(), false));
      ASSERT_EQ(InitMessageDialogResources(), hr::Ok);
      ASSERT_EQ(UploadMessageDialogResources(), hr::Ok);
      ASSERT_EQ(InitQueryDialogResources(), hr::Ok);
    }
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    if (withSound_) {
      ASSERT_NO_FATAL_FAILURE(StartSound());
    } else {
      ASSERT_EQ(g_SndManager.Initialize(&controller, true), hr::Ok);
    }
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
    for (Result (*write)() : {&WriteSnapshotFile123, &WriteSnapshotFile124, &WriteSnapshotFile125})
      ASSERT_EQ(write(), hr::Ok);
    Record().restoreMode = 3;
  }
  // The movies' masks in the data root (opaque, the screen's shape) and the
  // message boxes kept: what the movie command needs besides its file.
  void PrepareMovies() {
    const std::vector<u8> opaque(size_t{640} * 360, 255);
    lwfix::WagSet masks;
    for (int i = 0; i < 3; ++i)
      masks.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(640, 360, 0, opaque.data())));
    ASSERT_TRUE(lwfix::WriteSingleArchive(data_ / u"gd.arc", {{u"mvmask.wag", lwfix::BuildWag(masks)}}));
    Boxes().clear();
    SetMessageBoxHandler(&KeepBox);
  }
  void TearDown() override {
    controller.ReleaseAll();
    SetDsMovieFactory(nullptr);
    SetMessageBoxHandler(nullptr);
    AdvPart::TakeSnapshotReturn();
    AdvObject::g_AdvObjectManager.Clear();
    if (composite_) TheGraphics().ReleaseVideoTexture(composite_);
    AdvObject::CManager::SetFactoryTable(nullptr);
    g_ThreadWorker.Stop();
    if (withSound_) {
      g_SndManager.Clear();
      g_SoundStack.Release();
    }
    g_SndManager.Initialize(nullptr, false);
    if (withSound_) {
      VoicePlaybackFadeShutdown();
      SoundShutdown();
      SetVoiceFolder(u"");
      ClearAllSoundSessionMutes();
      g_FrameTimer.SetElapsed(0);
    }
    if (withDialogs_) ReleaseMessageDialogResources();
    fonts_.reset();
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
  // the fade-in cut) into the main step: the script runs (`plays` false:
  // the test expects the restore to end the run).
  CTWork_Adventure* Start(bool plays = true) {
    EXPECT_EQ(AdvPart::CreateAdventureTask(&advCell_, creator_, 100, nullptr, nullptr, 900), hr::Ok);
    CTWork_Adventure* w = nullptr;
    if (!advCell_ || Failed(TaskGetWorkAs(advCell_, &w))) return nullptr;
    advCell_->SetMainProc(&AdvPart::AdvStepRestoreScene, nullptr);
    // The opening's sound step: the state's sound objects into the manager.
    if (withSound_) {
      auto* stored = static_cast<AdvSound::CSndManager*>(State().GetMember(LocalSaveMember::SoundManager));
      EXPECT_EQ(g_SndManager.CopyStateFrom(stored, nullptr, 0), hr::Ok);
    }
    if (w->fadeTask) SetFadePause(w->fadeTask, false);
    TaskEnd(w->fadeTask);
    for (int i = 0; i < 10 && advCell_ && advCell_->MainProc() != &AdvPart::AdvStepMain && !FatalErrorOccurred(); ++i)
      Frame();
    if (plays) {
      EXPECT_TRUE(advCell_ && advCell_->MainProc() == &AdvPart::AdvStepMain);
    }
    return w;
  }
  // The adventure part's answer to a restart: the task goes, a new one starts.
  void End() {
    TaskKill(advCell_);
    Frame();
    ASSERT_EQ(advCell_, nullptr);
  }
  // A save of the running game in local save 1 (the adventure asked to
  // store its state first, as a save does), the adventure ended, the game
  // state emptied and the save loaded back, as the load window does.
  // `written` runs once the save is on disk, before the adventure ends.
  void SaveEndAndLoad(const std::function<void()>& written = {}) {
    CTWork_Adventure* w = nullptr;
    ASSERT_EQ(TaskGetWorkAs(advCell_, &w), hr::Ok);
    ASSERT_EQ(w->StoreState(), hr::Ok);
    ASSERT_EQ(WriteLocalSavePrivateData(1, &State()), hr::Ok);
    if (written) written();
    End();
    AdvObject::g_AdvObjectManager.DeleteAllObjects();
    g_SndManager.DeleteAllObjects();
    ASSERT_EQ(State().Reset(), hr::Ok);
    ASSERT_EQ(LoadLocalSavePrivateData(1, &State(), 0), hr::Ok);
    ASSERT_EQ(Record().restoreMode, 0) << "a save continues where it was made";
    if (dev_) dev_->Sink().TakeRecording();  // what is heard from here on is the loaded game's
  }
  // One frame of the main loop: the sound of the frame first, then the
  // tasks (through the driver's input step where the dialogs are on).
  bool Frame() {
    if (!driver_) return RunOneFrame();
    driver_->Frame();
    return ran_;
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

  // Set by a fixture's constructor: what the set-up brings up besides.
  bool withSound_ = false;
  bool withDialogs_ = false;
  std::optional<uitest::UiDriver> driver_;
  std::optional<texttest::FakeFonts> fonts_;
  std::optional<lwtest::TestSoundDevice> dev_;
  lwtest::SystemInfGuard settings_;

  scntest::Bench bench;
  lwfix::TempDir saveDir_;
  savetest::TestGame game_;
  savetest::g::Ref<savetest::g::System> system_;
  CTaskInfo* creator_ = nullptr;
  CTaskInfo* advCell_ = nullptr;
  CVTexture* composite_ = nullptr;
  lwfix::TempDir data_;
  std::u16string oldRoot_;

 private:
  bool RunOneFrame() {
    if (withSound_) {
      g_FrameTimer.SetElapsed(16);
      dev_->Sink().Advance(16);
      VoicePlaybackFadeUpdate(16);
    }
    return TaskSystemTest::Frame();
  }
  // The game's sound with every volume full and the voices of all
  // characters on, over the sound rig's packs copied beside the pictures.
  void StartSound() {
    dev_.emplace(plat::audio::FrameClockSink::Knobs{}, false);
    sndtest::FullVolumes();
    ASSERT_NO_FATAL_FAILURE(sndtest::CopySoundDataTo(data_.Path()));
    ASSERT_NO_FATAL_FAILURE(sndtest::StartGameSound(&controller));
  }
  bool ran_ = false;
};

}  // namespace advrun
