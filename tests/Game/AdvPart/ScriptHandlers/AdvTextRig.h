#pragma once
// The text command on a whole adventure screen: the message window with the
// demo skin, the button row, the wait icon and the game state's text
// history, the adventure's table on a scenario task, frames on the test's
// clock and the frame's input from the test. The game's sound runs on the
// same controller over the sound rig's generated packs, on a frame-clocked
// sink that each frame advances by its 16 ms before the ducking's step and
// the tasks, as the main loop orders them.
#include <gtest/gtest.h>

#include <string>

#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/SoundRig.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/WindowControl/TrayFixture.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/APS_Text.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/BitSwitch.h"

namespace advtext {

inline ScenarioFrameInput gInput;
inline void FeedInput(ScenarioFrameInput* out) { *out = gInput; }

class AdvTextRig : public traytest::TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    u32 id = 0;
    ASSERT_EQ(AdvWindow::StartSkinDatabaseLoad(&id), hr::Ok);
    g_ThreadWorker.WaitJob(id);
    ASSERT_EQ(LoadSystemTrayImages(), hr::Ok);
    savetest::BindSaveGame(&game_, saveDir_.Path());
    g_SystemInf.SetTextSpeed(20);
    StartSound();
    gInput = {};
    SetScenarioFrameInputSource(&FeedInput);
    ASSERT_TRUE(MakeAdventure());
    ASSERT_EQ(adv_->CreateSystemTray(), hr::Ok);
    locals_.Create(kLocalScenarioVariableCount, &localNames_);
    driver_.Frame();
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    ResetAutoSkipModes();
    SetSkipFlag(false);
    g_SndManager.Clear();
    g_SndManager.Initialize(nullptr, false);
    g_SoundStack.Release();
    controller_.ReleaseAll();
    VoicePlaybackFadeShutdown();
    SoundShutdown();
    SetVoiceFolder(u"");
    ClearAllSoundSessionMutes();
    AdvWindow::ReleaseSkinDatabase();
    g_ThreadWorker.Stop();
    savetest::UnbindSaveGame();
    GetGameLocalSaveData().Release();
    TrayTest::TearDown();
  }

  // The adventure's work on a task of its own, shown (without its row).
  bool MakeAdventure() {
    CTaskInfo* t = CreateTask(&advCell_, u"adventure");
    CTaskWorkAlloc<AdvPart::CTWork_Adventure> alloc;
    adv_ = t ? dynamic_cast<AdvPart::CTWork_Adventure*>(TaskAllocWork(t, &TaskReleaseWorkProc, alloc)) : nullptr;
    if (!adv_) return false;
    adv_->task = t;
    adv_->sceneList = &bench_.List();
    t->SetMainProc(&TaskProcContinue, nullptr);
    t->SetDrawProc(&TaskProcContinue, nullptr);
    TaskAttach(nullptr, t);
    TaskShow(t);
    return true;
  }
  // Starts `body` on a new scenario task; at its end the script counts its
  // frames in global 1.
  void Run(const std::string& body) {
    GetGlobalScenarioVariables()->GetValues()[1] = 0;
    bench_.Add("f", body + "\n@A idle\nop 33 v:g1 i:1\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(CreateScenarioTask(&adv_->scenarioTask, adv_->task, 100, &bench_.List(), GetGlobalScenarioVariables(),
                                 &locals_, kScenarioVariableBoundary, AdvPart::GetAdvCommandTable(),
                                 AdvPart::GetAdvCommandCount(), ScenarioStdSkip, AdvPart::AdvScenarioEnd,
                                 reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(adv_))),
              hr::Ok);
    ASSERT_EQ(ScenarioStartFile(adv_->scenarioTask, &bench_.List(), u"f", u"", false), hr::Ok);
  }
  bool Idle() { return GetGlobalScenarioVariables()->GetValues()[1] > 0; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) driver_.Frame();
  }
  // Frames until the text waits for its click (at most `limit`).
  int FramesToClickWait(int limit = 200) {
    int n = 0;
    while (!ClickWaiting() && n < limit && !Idle()) {
      driver_.Frame();
      ++n;
    }
    return n;
  }
  bool ClickWaiting() const { return adv_->clickWait && adv_->textPhase == 4; }
  void Press(u32 bits) {
    gInput.pressed = bits;
    driver_.Frame();
    gInput.pressed = 0;
  }
  static CAdvTextInfoPack* Pack() { return GetCurrentTextInfoPack(); }
  // What the sink played in the frames since the last call.
  std::vector<i16> Heard() { return dev_.Sink().TakeRecording(); }

  scntest::Bench bench_;
  lwfix::TempDir saveDir_;
  savetest::TestGame game_;
  CScenarioVariableNameList localNames_;
  CScenarioVariable locals_;
  CTaskInfo* advCell_ = nullptr;
  AdvPart::CTWork_Adventure* adv_ = nullptr;
  lwtest::TestSoundDevice dev_{{}, false};
  bool runMayStop_ = false;

 private:
  // The game's sound with every volume full, the voices of all characters
  // on and the music lowered while a voice is registered.
  void StartSound() {
    sndtest::FullVolumes();
    g_SystemInf.SetVolume(kVolumeBgmWhileVoice, 153);
    for (u32 bit = 0; bit <= 4; ++bit) g_SystemInf.SetSoundEnabled(bit, true);
    g_SystemInf.SetVolumeFadeTime(500);
    // The sound packs beside the skin and the button row's pictures.
    ASSERT_NO_FATAL_FAILURE(sndtest::CopySoundDataTo(dir_.Path()));
    ASSERT_NO_FATAL_FAILURE(sndtest::StartGameSound(&controller_));
    driver_.SetFrameRunner([this] {
      g_FrameTimer.cappedElapsed = 16;
      dev_.Sink().Advance(16);
      VoicePlaybackFadeUpdate(16);
      // A run that ends with a failure stops the frames only where a test expects it.
      EXPECT_TRUE(controller_.RunFrame() || runMayStop_);
    });
  }
};

}  // namespace advtext
