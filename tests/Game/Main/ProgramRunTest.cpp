// The whole program, headless, on a fake clock, over an install tree made
// here, with the screens built later filled by doubles: start-up, frames up
// to the logo's entry, and the ordered shutdown.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "Common/BootSettings.h"
#include "Common/DebugControl/DebugMenu.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/ScreenHooks.h"
#include "Common/TraceCapture.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/ProgramTestUtil.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/EuddWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "platform/base/Text.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Host.h"

namespace {

plat::FakeClock* g_clock = nullptr;
void FakeSleep(u32 ms) { g_clock->Advance(ms); }

u32 g_logoAt = 0;
u32 g_logoEntries = 0;
TaskResult LogoDouble(CTaskInfo*) {
  if (g_logoEntries++ == 0) {
    g_logoAt = g_FrameTimer.totalRaw;
    plat::ProgramQueue().Post(plat::appmsg::kDestroy);
  }
  return TASK_CONTINUE;
}

bool AcceptBoot(void*, void*, plat::gfx::System*, BootSettings* s, CDeviceInfoList*, u32*) {
  s->screenFormat = 0;
  s->deviceType = 1;
  s->textureFormat = 21;
  s->textureFilter = 1;
  return true;
}

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFatalErrorState();
    g_clock = &clock_;
    plat::SetClock(&clock_);
    SetFrameSleeper(&FakeSleep);
    setenv("XDG_RUNTIME_DIR", plat::Utf16ToUtf8(dir_ / u"run").c_str(), 1);
    plat::CreateDirectory(dir_ / u"run");
    setenv("LANTERNWAKE_INSTALL", plat::Utf16ToUtf8(dir_ / u"install.ini").c_str(), 1);
    game_ = dir_ / u"game";
    plat::CreateDirectory(game_);
    std::string text = "[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\nInstall=hex:" + Hex(game_) +
                       "\nData=hex:" + Hex(game_) + "\nVoice=hex:" + Hex(game_) +
                       "\nPatch=dword:00000001\nMultiUser=dword:00000000\n";
    ASSERT_TRUE(dir_.WriteFile(u"install.ini", std::vector<u8>(text.begin(), text.end())));
    ASSERT_TRUE(dir_.WriteFile(u"game\\qel\\ランタンウェイク.var", lwfix::WriteVariableList({{"nDebugMode", 0}})));
    ASSERT_TRUE(lwfix::WriteEudd(game_ + u"/", lwfix::EuddSource{}, false));
    ASSERT_TRUE(lwfix::WriteSkinData(game_ + u"/", false));
    SetGameObject(&thisGame_);
    SetGlobalSaveGameData(&GetGameGlobalSaveData());
    plat::ui::SetCurrentHost(&host_);
    SetMessageBoxHandler(&ShowMainWindowMessageBox);
    SetErrorDialogHost(&RecordExitDialog);
    SetShowBootSettingDialog(&AcceptBoot);
    SetLogoPartStart(&LogoDouble);
    options_.backend = plat::WindowBackend::Headless;
    options_.logPath = dir_ / u"lanternwake.log";
    options_.documentsFolder = dir_ / u"docs";
  }
  void TearDown() override {
    SetShowBootSettingDialog(nullptr);
    SetLogoPartStart(nullptr);
    SetErrorDialogHost(nullptr);
    SetMessageBoxHandler(nullptr);
    plat::ui::SetCurrentHost(nullptr);
    SetGlobalSaveGameData(nullptr);
    SetGameObject(nullptr);
    SetFrameSleeper(nullptr);
    plat::SetClock(nullptr);
  }
  std::u16string SaveFile(const char16_t* name) { return game_ + u"/SaveData/" + name; }

  lwfix::TempDir dir_;
  std::u16string game_;
  plat::FakeClock clock_;
  CThisGame thisGame_;
  plat::ui::HeadlessHost host_;
  ProgramOptions options_;
  lwtest::TraceCapture trace_;
};

TEST_F(ProgramRunTest, StartsUpHandsOverToTheLogoAfterASecondAndShutsDownWritingTheFiles) {
  EXPECT_EQ(GameMain(options_), 0);
  for (const auto& t : g_exitTexts) ADD_FAILURE() << plat::Utf16ToUtf8(t);
  if (!g_exitTexts.empty())
    for (const auto& l : trace_.Lines())
      if (l.level == kTraceError) ADD_FAILURE() << plat::Utf16ToUtf8(l.text);
  for (const auto& b : host_.Boxes()) ADD_FAILURE() << plat::Utf16ToUtf8(b.text);
  EXPECT_EQ(g_logoEntries, 1u);
  EXPECT_GT(g_logoAt, 1000u);  // later while the worker still loads: its jobs take real time
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwakeSys.bin")));
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwake000.bin")));
  EXPECT_TRUE(trace_.Has(u"Main window destruction - complete"));
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_EQ(GetMainWindow(), nullptr);
}

}  // namespace
