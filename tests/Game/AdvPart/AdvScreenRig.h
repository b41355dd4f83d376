#pragma once
// The adventure's whole screen under a fixture of its own: the adventure part
// installed over the program's game object, the button row's pictures and
// the window skins loaded, an empty sound state (no sound device); and all
// of it taken down again.
#include <gtest/gtest.h>

#include <string>

#include "Common/Game.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/AdvPart/AdvPart.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/tray/TrayFixture.h"

namespace advscreen {

// The adventure's record in the game state.
inline CAdvSaveData& AdvRecord() {
  return *static_cast<CAdvSaveData*>(GetGameLocalSaveData().State().Member(SaveStateSlot::Adventure)->Object());
}

// Set up under ASSERT_NO_FATAL_FAILURE; `data` is the data folder.
inline void Install(CGame* game, const std::u16string& data) {
  SetGameObject(game);
  AdvPart::InstallAdvPart(true);
  ASSERT_TRUE(lwfix::WriteTrayData(data));
  u32 job = 0;
  ASSERT_EQ(AdvWindow::StartSkinDatabaseLoad(&job), hr::Ok);
  g_ThreadWorker.WaitJob(job);
  ASSERT_EQ(g_SndManager.Initialize(nullptr, false), hr::Ok);
}

inline void Remove(CTaskController& controller) {
  AdvPart::InstallAdvPart(false);
  controller.ReleaseAll();
  ReleaseSystemTrayImages();
  AdvWindow::ReleaseSkinDatabase();
}

}  // namespace advscreen
