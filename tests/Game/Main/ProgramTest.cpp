// The program from its body down, headless, on install trees made here: each
// faulty install ends as the player is told, and nothing is written that
// should not be.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "Common/DebugControl/DebugMenu.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/ScreenHooks.h"
#include "Common/TraceCapture.h"
#include "Common/Utilitys/WinUtil.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/ProgramTestUtil.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Host.h"

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFatalErrorState();
    g_exitTexts.clear();
    setenv("XDG_RUNTIME_DIR", plat::Utf16ToUtf8(dir_ / u"run").c_str(), 1);
    plat::CreateDirectory(dir_ / u"run");
    setenv("LANTERNWAKE_INSTALL", plat::Utf16ToUtf8(dir_ / u"install.ini").c_str(), 1);
    game_ = dir_ / u"game";
    plat::CreateDirectory(game_);
    SetGameObject(&thisGame_);
    SetGlobalSaveGameData(&GetGameGlobalSaveData());
    plat::ui::SetCurrentHost(&host_);
    SetMessageBoxHandler(&ShowMainWindowMessageBox);
    SetErrorDialogHost(&RecordExitDialog);
    options_.backend = plat::WindowBackend::Headless;
    options_.logPath = dir_ / u"lanternwake.log";
    options_.documentsFolder = dir_ / u"docs";
    options_.runLoop = false;
  }
  void TearDown() override {
    if (GetMainWindow()) OnMainWindowDestroy();
    SetErrorDialogHost(nullptr);
    SetMessageBoxHandler(nullptr);
    plat::ui::SetCurrentHost(nullptr);
    SetGlobalSaveGameData(nullptr);
    SetGameObject(nullptr);
  }
  void WriteInstall(const std::u16string& install) {
    std::string text = "[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\n";
    text += "Install=hex:" + Hex(install) + "\nData=hex:" + Hex(game_) + "\nVoice=hex:" + Hex(game_) +
            "\nPatch=dword:00000001\nMultiUser=dword:00000000\n";
    ASSERT_TRUE(dir_.WriteFile(u"install.ini", std::vector<u8>(text.begin(), text.end())));
  }
  void WriteVariableList() {
    ASSERT_TRUE(dir_.WriteFile(u"game\\qel\\ランタンウェイク.var", lwfix::WriteVariableList({{"nDebugMode", 0}})));
  }
  std::u16string SaveFile(const char16_t* name) { return game_ + u"/SaveData/" + name; }
  bool ExitTextHas(std::u16string_view part) const {
    return g_exitTexts.size() == 1 && g_exitTexts[0].find(part) != std::u16string::npos;
  }

  lwfix::TempDir dir_;
  std::u16string game_;
  CThisGame thisGame_;
  plat::ui::HeadlessHost host_;
  ProgramOptions options_;
  lwtest::TraceCapture trace_;
};

TEST_F(ProgramTest, WithoutInstallSettingsTheExitDialogSaysNotInstalled) {
  EXPECT_EQ(GameMain(options_), 0);
  EXPECT_TRUE(ExitTextHas(u"hr80070002"));
  EXPECT_TRUE(host_.Boxes().empty());
  EXPECT_FALSE(plat::DirectoryExists(game_ + u"/SaveData"));
}

TEST_F(ProgramTest, AnInstallFolderOf211CharactersIsShownThenEndsWithError1) {
  const std::u16string longFolder = dir_ / std::u16string(211 - dir_.Path().size(), u'a');
  plat::CreateDirectory(longFolder);
  WriteInstall(longFolder);
  EXPECT_EQ(GameMain(options_), 0);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"インストール先のパスが長すぎます。(Install)");
  EXPECT_EQ(g_exitTexts.size(), 1u);
}

TEST_F(ProgramTest, ASaveFolderThatIsAFileIsReportedAndNothingIsWritten) {
  WriteInstall(game_);
  ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData", {7}));
  EXPECT_EQ(GameMain(options_), 0);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_NE(host_.Boxes()[0].text.find(u"セーブフォルダと同名のファイル"), std::u16string::npos);
  EXPECT_EQ(g_exitTexts.size(), 1u);
  EXPECT_EQ(lwfix::ReadWholeFile(game_ + u"/SaveData"), std::vector<u8>{7});
}

TEST_F(ProgramTest, ABrokenSystemFileAnsweredNoEndsQuietlyAndKeepsTheFile) {
  WriteInstall(game_);
  WriteVariableList();
  ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwakeSys.bin", {1, 2, 3}));
  EXPECT_EQ(GameMain(options_), 0);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_NE(host_.Boxes()[0].text.find(u"システム設定が壊れています。"), std::u16string::npos);
  EXPECT_EQ(host_.Boxes()[0].answer, mb::IdNo);  // unattended: never Yes
  EXPECT_TRUE(g_exitTexts.empty());
  EXPECT_EQ(lwfix::ReadWholeFile(SaveFile(u"lanternwakeSys.bin")), (std::vector<u8>{1, 2, 3}));
  EXPECT_FALSE(plat::FileExists(SaveFile(u"lanternwake000.bin")));
}

TEST_F(ProgramTest, ABrokenSystemFileAnsweredYesIsReplacedThenMissingDataEndsWithoutWritingAgain) {
  WriteInstall(game_);
  WriteVariableList();
  ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwakeSys.bin", {1, 2, 3}));
  host_.Answer(mb::IdYes);
  EXPECT_EQ(GameMain(options_), 0);
  // Replaced by the defaults; the global save made new; then no eudd.dtax.
  EXPECT_EQ(LoadSystemSettings(), hr::Ok);
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwake000.bin")));
  EXPECT_EQ(g_exitTexts.size(), 1u);
  EXPECT_TRUE(FatalErrorOccurred());
  EXPECT_TRUE(trace_.Has(u"システム設定を新規作成"));
}

TEST_F(ProgramTest, ABrokenGlobalSaveAnsweredNoEndsQuietly) {
  WriteInstall(game_);
  WriteVariableList();
  ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwake000.bin", {9, 9}));
  EXPECT_EQ(GameMain(options_), 0);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_NE(host_.Boxes()[0].text.find(u"グローバルセーブが壊れています。"), std::u16string::npos);
  EXPECT_TRUE(g_exitTexts.empty());
  EXPECT_EQ(lwfix::ReadWholeFile(SaveFile(u"lanternwake000.bin")), (std::vector<u8>{9, 9}));
}

TEST_F(ProgramTest, MissingVariableListOrExternalCharactersEndWithTheDataBrokenText) {
  WriteInstall(game_);
  EXPECT_EQ(GameMain(options_), 0);
  EXPECT_TRUE(ExitTextHas(u"hr80070002"));
  EXPECT_NE(g_exitTexts[0].find(u"インストールしたデータが破損している可能性があります。"), std::u16string::npos);
}

TEST_F(ProgramTest, SettingWithoutASystemFileCreatesItAndEndsWithoutAWindow) {
  WriteInstall(game_);
  options_.args = {u"setting"};
  EXPECT_EQ(GameMain(options_), 0);
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwakeSys.bin")));
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"システム設定が見つかりませんでした。\n新規に作成します。");
  EXPECT_TRUE(g_exitTexts.empty());
  EXPECT_EQ(GetMainWindow(), nullptr);
  EXPECT_EQ(Startup().window, nullptr);
  EXPECT_EQ(trace_.Count(u"not available: RunSettingsDialog"), 1u);
}

TEST_F(ProgramTest, NearOptionsAreNoOptions) {
  WriteInstall(game_);
  for (const char16_t* arg : {u"Setting", u"settingx"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(arg));
    options_.args = {arg};
    trace_.Clear();
    GameMain(options_);
    EXPECT_FALSE(trace_.Has(u"command line option"));
    EXPECT_FALSE(plat::FileExists(SaveFile(u"lanternwakeSys.bin")));  // the variable list is missing first
  }
}

TEST_F(ProgramTest, ASecondInstanceEndsSilently) {
  WriteInstall(game_);
  ASSERT_TRUE(AcquireSingleInstance(kInstanceName, kInstanceName, u"ランタンウェイク"));
  EXPECT_EQ(GameMain(options_), 0);
  EXPECT_TRUE(host_.Boxes().empty());
  EXPECT_TRUE(host_.Dialogs().empty());
  EXPECT_TRUE(g_exitTexts.empty());
  EXPECT_FALSE(plat::FileExists(options_.logPath));
}

}  // namespace
