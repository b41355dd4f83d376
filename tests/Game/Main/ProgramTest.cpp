// The program from its body down, headless, on install trees made here: each
// faulty install ends as the player is told, and nothing is written that
// should not be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Common/DebugControl/DebugMenu.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/ScreenHooks.h"
#include "Common/TraceCapture.h"
#include "Common/Utilitys/WinUtil.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/Program.h"
#include "Game/Main/ProgramTestUtil.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/FreshProcess.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/save/GameStateImage.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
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
    // A part that is not available is traced once a process: each test
    // counts the traces of its own run.
    ResetScreenHookTraces();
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

  // A global save whose record has seen the pictures given.
  static std::vector<u8> GlobalImage(std::initializer_list<u32> cgs) {
    lwfix::GlobalSaveParams p;
    for (u32 n : cgs) p.cgSeen[n / 32] |= 1u << (n % 32);
    p.flags1 = p.flags2 = lwfix::EmptyReadFlags();
    p.variables = lwfix::VariableBlockImage({{u"nDebugMode", 0}}).Bytes();
    return lwfix::GlobalSaveImage(p).Bytes();
  }
  // One more start in this test. Each start takes the single-instance lock
  // for the rest of the process: every start keeps its lock in a runtime
  // folder of its own.
  int StartAgain() {
    const std::u16string runtime = dir_ / plat::Utf8ToUtf16("run" + std::to_string(++runs_));
    plat::CreateDirectory(runtime);
    setenv("XDG_RUNTIME_DIR", plat::Utf16ToUtf8(runtime).c_str(), 1);
    host_.ClearRecords();
    const int code = GameMain(options_);
    if (GetMainWindow()) OnMainWindowDestroy();
    return code;
  }

  lwfix::TempDir dir_;
  int runs_ = 0;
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

// A run tells the player of a faulty file once; the next run starts afresh
// and tells of it again.
TEST_F(ProgramTest, EachRunTellsOfAFaultyFileAnew) {
  EXPECT_TRUE(MarkTold(u"/data/bg0000.wag"));
  EXPECT_FALSE(MarkTold(u"/data/bg0000.wag"));
  EXPECT_EQ(GameMain(options_), 0);
  EXPECT_TRUE(MarkTold(u"/data/bg0000.wag"));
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
  // One dialog, the exit dialog with the real code, says it.
  EXPECT_TRUE(host_.Boxes().empty());
  ASSERT_EQ(g_exitTexts.size(), 1u);
  EXPECT_NE(g_exitTexts[0].find(u"セーブフォルダと同名のファイル"), std::u16string::npos);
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

// A global save that does not read, in each damaged form, beside a backup
// that reads, is missing or is damaged too: the player is asked before any
// file is replaced, and the answer Yes takes the backup when it reads (the
// box says so) or starts anew. The run then ends for want of game data, so
// what stands on disk is what start-up wrote.
TEST_F(ProgramTest, ADamagedGlobalSaveIsToldAndReplacedOnlyAsThePlayerAnswers) {
  constexpr std::u16string_view kOfferBackup =
      u"グローバルセーブが壊れています。\nひとつ前に保存されたコピーを読み込みますか？\n"
      u"（それより後の既読や解放の記録は失われます。）\n\n「いいえ」を選択するとゲームを終了します。";
  constexpr std::u16string_view kStartAnew =
      u"グローバルセーブが壊れています。\n初期化しますか？\n\n「いいえ」を選択するとゲームを終了します。";
  WriteInstall(game_);
  WriteVariableList();
  // The last session saw pictures 1 and 2; the copy from before it only 1.
  const std::vector<u8> last = GlobalImage({1, 2}), earlier = GlobalImage({1}), anew = GlobalImage({});
  const struct Damage {
    const char* name;
    void (*apply)(std::vector<u8>&);
  } damages[] = {
      {"one byte flipped", [](std::vector<u8>& b) { b[b.size() / 2] ^= 0x10; }},
      {"256 bytes flipped",
       [](std::vector<u8>& b) {
         for (size_t i = 0; i < 256; ++i) b[40 + i] ^= static_cast<u8>(0x5A + i);
       }},
      {"cut", [](std::vector<u8>& b) { b.resize(b.size() / 2); }},
      {"empty", [](std::vector<u8>& b) { b.clear(); }},
  };
  enum class Backup { Whole, Missing, Damaged };
  const std::u16string main = SaveFile(u"lanternwake000.bin"), backup = main + u".bak";
  auto start = [this] { return StartAgain(); };
  for (const Damage& d : damages) {
    for (Backup b : {Backup::Whole, Backup::Missing, Backup::Damaged}) {
      SCOPED_TRACE(std::string(d.name) + (b == Backup::Whole     ? ", backup whole"
                                          : b == Backup::Missing ? ", no backup"
                                                                 : ", backup damaged"));
      std::vector<u8> damaged = last, damagedBackup = earlier;
      d.apply(damaged);
      d.apply(damagedBackup);
      ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwake000.bin", damaged));
      plat::DeleteFile(backup);
      if (b != Backup::Missing) {
        ASSERT_TRUE(
            dir_.WriteFile(u"game\\SaveData\\lanternwake000.bin.bak", b == Backup::Whole ? earlier : damagedBackup));
      }
      ResetGlobalData();
      host_.Answer(mb::IdYes);
      EXPECT_EQ(start(), 0);
      ASSERT_EQ(host_.Boxes().size(), 1u);
      EXPECT_EQ(host_.Boxes()[0].text, b == Backup::Whole ? kOfferBackup : kStartAnew);
      EXPECT_EQ(host_.Boxes()[0].type & (mb::YesNo | mb::IconInformation), mb::YesNo | mb::IconInformation);
      EXPECT_EQ(host_.Boxes()[0].answer, mb::IdYes);
      // What was loaded, and written in place of the damaged file.
      EXPECT_EQ(IsCgSeen(1), b == Backup::Whole);
      EXPECT_FALSE(IsCgSeen(2));
      EXPECT_EQ(lwfix::ReadWholeFile(main), b == Backup::Whole ? earlier : anew);
      // The backup stands as it was.
      EXPECT_EQ(plat::FileExists(backup), b != Backup::Missing);
      if (b != Backup::Missing) {
        EXPECT_EQ(lwfix::ReadWholeFile(backup), b == Backup::Whole ? earlier : damagedBackup);
      }
    }
  }

  // Answered No (as an unattended start answers): the game ends and both
  // files stand as they were.
  std::vector<u8> cut = last;
  cut.resize(cut.size() / 2);
  ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwake000.bin", cut));
  ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwake000.bin.bak", earlier));
  g_exitTexts.clear();
  EXPECT_EQ(start(), 0);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, kOfferBackup);
  EXPECT_EQ(host_.Boxes()[0].answer, mb::IdNo);
  EXPECT_TRUE(g_exitTexts.empty());
  EXPECT_EQ(lwfix::ReadWholeFile(main), cut);
  EXPECT_EQ(lwfix::ReadWholeFile(backup), earlier);

  // A whole global save beside a damaged backup, and a first start with
  // neither: no box. The damaged backup is left to the next write.
  for (bool first : {false, true}) {
    SCOPED_TRACE(first ? "first start" : "global save whole, backup damaged");
    plat::DeleteFile(main);
    plat::DeleteFile(backup);
    if (!first) {
      ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwake000.bin", last));
      ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwake000.bin.bak", cut));
    }
    ResetGlobalData();
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(IsCgSeen(2), !first);
    EXPECT_EQ(lwfix::ReadWholeFile(main), first ? anew : last);
    EXPECT_EQ(plat::FileExists(backup), !first);
  }
}

// Whatever stands at the global save's place that is no file it can read
// (a folder, a pipe, a link to nothing, a link out of the save folder) is
// named with what stands there, and asked about before anything is
// written: the copy its last write kept is offered, and stays as it was
// until the player answers, and after too. Only a place where nothing
// stands is a first start.
TEST_F(ProgramTest, WhatStandsAtTheGlobalSavesPlaceIsNamedAndItsCopyKeptUntilThePlayerAnswers) {
  WriteInstall(game_);
  WriteVariableList();
  const std::vector<u8> earlier = GlobalImage({1}), elsewhere = GlobalImage({1, 2});
  const std::u16string main = SaveFile(u"lanternwake000.bin"), backup = main + u".bak";
  const std::string at = plat::Utf16ToUtf8(main);
  ASSERT_TRUE(dir_.WriteFile(u"elsewhere.bin", elsewhere));
  const struct Case {
    const char* name;
    std::function<void()> plant;
    const char16_t* cause;
  } cases[] = {
      {"a folder", [&] { ASSERT_EQ(mkdir(at.c_str(), 0755), 0); },
       u"ファイルではありません（フォルダなどが置かれています）。"},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
       u"ファイルではありません（フォルダなどが置かれています）。"},
      {"a link to nothing", [&] { ASSERT_EQ(symlink("lanternwake000.old", at.c_str()), 0); },
       u"ファイルを読み取れません。"},
      {"a link out of the save folder",
       [&] { ASSERT_EQ(symlink(plat::Utf16ToUtf8(dir_ / u"elsewhere.bin").c_str(), at.c_str()), 0); },
       u"セーブフォルダの外を指しています。"},
  };
  for (const Case& c : cases) {
    for (const int answer : {mb::IdNo, mb::IdYes}) {
      SCOPED_TRACE(std::string(c.name) + (answer == mb::IdYes ? ", answered Yes" : ", answered No"));
      ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData\\lanternwake000.bin.bak", earlier));
      std::filesystem::remove(at);
      c.plant();
      ResetGlobalData();
      host_.ClearScript();
      host_.Answer(answer);
      EXPECT_EQ(StartAgain(), 0);
      ASSERT_EQ(host_.Boxes().size(), 1u);
      EXPECT_EQ(host_.Boxes()[0].text, u"グローバルセーブを読み込めませんでした。\n\n" + main + u"\n" + c.cause +
                                           u"\n\nひとつ前に保存されたコピーを読み込みますか？\n"
                                           u"（それより後の既読や解放の記録は失われます。）\n\n"
                                           u"「いいえ」を選択するとゲームを終了します。");
      // The copy is the player's until the answer, and stays when it is taken.
      EXPECT_EQ(lwfix::ReadWholeFile(backup), earlier);
      EXPECT_FALSE(IsCgSeen(2)) << "nothing read through a link out";
      if (answer == mb::IdNo) {
        struct stat st;
        EXPECT_EQ(lstat(at.c_str(), &st), 0) << "what stood there stands";
      } else {
        EXPECT_TRUE(IsCgSeen(1)) << "the copy taken";
        if (std::string(c.name) != "a folder") {
          EXPECT_EQ(lwfix::ReadWholeFile(main), earlier) << "written in its place";
        }
      }
    }
  }
  // Never written through the link.
  EXPECT_EQ(lwfix::ReadWholeFile(dir_ / u"elsewhere.bin"), elsewhere);
  std::filesystem::remove(at);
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

// A second start while the game runs is refused: the player is told so in
// a box and on the terminal, and the program ends with its own exit code,
// before any log or file is written.
TEST_F(ProgramTest, ASecondStartSaysSoAndEndsWithItsOwnCodeWritingNothing) {
  WriteInstall(game_);
  ASSERT_TRUE(AcquireSingleInstance(kInstanceName, kInstanceName, u"ランタンウェイク"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(GameMain(options_), kExitAlreadyRunning);
  const std::string terminal = testing::internal::GetCapturedStderr();
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, kAlreadyRunningText);
  EXPECT_NE(terminal.find(plat::Utf16ToUtf8(u"ランタンウェイクはすでに起動しています。")), std::string::npos) << terminal;
  EXPECT_TRUE(host_.Dialogs().empty());
  EXPECT_TRUE(g_exitTexts.empty());
  EXPECT_FALSE(plat::FileExists(options_.logPath));
  EXPECT_FALSE(plat::DirectoryExists(game_ + u"/SaveData"));
}

// Something else holds the single-instance lock's name (another user's
// folder there): the game starts without the claim, and then another copy
// may be running beside it, so it writes no log that copy may be writing.
TEST_F(ProgramTest, ACopyThatCannotTakeTheLockWritesNoLog) {
  WriteInstall(game_);
  std::u16string name = kInstanceName;
  for (char16_t& c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'))
      c = u'_';
  ASSERT_TRUE(plat::CreateDirectory(dir_ / (u"run/" + name + u".lock")));
  GameMain(options_);
  EXPECT_FALSE(SingleInstanceClaimed());
  EXPECT_FALSE(plat::FileExists(options_.logPath));
  // It did start: the missing variable list is what ended it.
  EXPECT_TRUE(plat::DirectoryExists(game_ + u"/SaveData"));
}

// A missing install file: the exit dialog (also printed on the terminal)
// names the file it looked for and how to point the game at another.
TEST_F(ProgramTest, AMissingInstallFileIsNamedWithHowToPointTheGameAtOne) {
  EXPECT_EQ(GameMain(options_), 0);
  ASSERT_EQ(g_exitTexts.size(), 1u);
  EXPECT_NE(g_exitTexts[0].find(u"hr80070002"), std::u16string::npos);
  EXPECT_NE(g_exitTexts[0].find(u"\"" + (dir_ / u"install.ini") + u"\""), std::u16string::npos);
  EXPECT_NE(g_exitTexts[0].find(u"LANTERNWAKE_INSTALL"), std::u16string::npos);
  // Said once: the next error of the run has only its own text.
  SetFatalError(nullptr, exiterr::General, exitkind::Plain, 0);
  ShowExitErrorDialog(nullptr);
  ASSERT_EQ(g_exitTexts.size(), 2u);
  EXPECT_EQ(g_exitTexts[1].find(u"LANTERNWAKE_INSTALL"), std::u16string::npos);
}

// The program's own file gone from its path (replaced while it started):
// the exit dialog names it, where a bare general error said nothing.
TEST_F(ProgramTest, AProgramFileGoneFromItsPathIsNamed) {
  options_.exePath = dir_ / u"gone/lanternwake";
  EXPECT_EQ(GameMain(options_), 0);
  ASSERT_EQ(g_exitTexts.size(), 1u);
  const std::string said = plat::Utf16ToUtf8(g_exitTexts[0]);
  EXPECT_NE(said.find("hr80070002"), std::string::npos) << said;
  EXPECT_NE(said.find(plat::Utf16ToUtf8(options_.exePath) + "\r\nファイルが見つかりません。"), std::string::npos) << said;
}

// A missing install folder: one exit dialog, with the real code, says it in
// the words of the box that used to come before it. (The program prints every
// exit dialog on the terminal too; the whole-run fault tests read it there.)
TEST_F(ProgramTest, AMissingInstallFolderIsSaidByTheExitDialogAlone) {
  WriteInstall(dir_ / u"gone");
  EXPECT_EQ(GameMain(options_), 0);
  EXPECT_TRUE(host_.Boxes().empty());
  ASSERT_EQ(g_exitTexts.size(), 1u);
  const std::string said = plat::Utf16ToUtf8(g_exitTexts[0]);
  EXPECT_NE(said.find("が存在していません"), std::string::npos) << said;
  EXPECT_EQ(said.find("00000000"), std::string::npos) << said;
}

// All a stream caught, which is closed.
std::string ReadAll(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
  std::fclose(f);
  return text;
}

// Started without a display, the game runs only when asked to run with no
// window; otherwise it says so on the terminal and ends with code 1 before
// anything starts, as scripts/play does.
#if defined(LW_HAVE_SDL2)
TEST(ProgramStart, WithoutADisplayItRunsOnlyWhenAskedToRunWithoutAWindow) {
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {{"DISPLAY", "", false}, {"WAYLAND_DISPLAY", "", false}, {"LANTERNWAKE_HEADLESS", "", false}};
  for (Saved& v : saved)
    if (const char* e = getenv(v.name)) v.value = e, v.set = true;
  struct Case {
    const char* display;
    const char* headless;
    bool argument;
    int code;
  } cases[] = {
      {nullptr, nullptr, false, 1}, {"", "0", false, 1},  {nullptr, nullptr, true, 0},
      {nullptr, "1", false, 0},     {":1", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    unsetenv("WAYLAND_DISPLAY");
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.headless ? setenv("LANTERNWAKE_HEADLESS", c.headless, 1) : unsetenv("LANTERNWAKE_HEADLESS");
    const char* argv[] = {"lanternwake", c.argument ? "--headless" : "boot", nullptr};
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    const int code = RefuseStartWithoutDisplay(2, argv, err);
    const std::string said = ReadAll(err);
    EXPECT_EQ(code, c.code) << (c.display ? c.display : "no display");
    EXPECT_EQ(said.find("there is no display") != std::string::npos, c.code != 0) << said;
    EXPECT_EQ(said.find("--headless") != std::string::npos, c.code != 0) << said;
  }
  for (const Saved& v : saved) v.set ? setenv(v.name, v.value.c_str(), 1) : unsetenv(v.name);
}
#endif

// ---- the program's entry, in a fresh process of this binary ----

// What the entry answered and printed on its two streams.
struct EntryRun {
  int code = -1;
  std::string out, err;
};

// The standard error stream of the fresh process while the entry's is caught.
int g_testsErr = -1;
void EntryDidNotEnd(int) {
  constexpr char said[] = "the entry did not end: the game started and waits for a player\n";
  if (write(g_testsErr, said, sizeof said - 1) < 0) {}
  _exit(1);
}

// The program's entry as `lanternwake ARGS...` starts it, its standard
// streams caught. A run that goes on past what is checked (the game itself
// starting, which waits for a player) ends the fresh process by the alarm.
EntryRun RunEntry(std::vector<std::string> args) {
  args.insert(args.begin(), "lanternwake");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EntryRun r;
  if (!out || !err) return r;
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(1), savedErr = dup(2);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  g_testsErr = savedErr;
  signal(SIGALRM, &EntryDidNotEnd);
  alarm(60);
  r.code = LanternwakeMain(static_cast<int>(args.size()), argv.data());
  alarm(0);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

// A process of its own: the entry sets up the whole process (signals,
// fonts, the display), and a run that starts the game would not end.
bool EntryRunsAlone() { return lwfix::RunningAlone("LW_TEST_ENTRY_ALONE"); }

// The runtime folder (the single-instance lock's), the state and data
// folders (a log, saves) and the install file, all under `dir`; nothing of
// the desktop's.
void PointTheRunAt(const lwfix::TempDir& dir) {
  for (const char* folder : {"run", "state", "data", "config"})
    plat::CreateDirectory(dir / plat::Utf8ToUtf16(folder));
  setenv("XDG_RUNTIME_DIR", plat::Utf16ToUtf8(dir / u"run").c_str(), 1);
  setenv("XDG_STATE_HOME", plat::Utf16ToUtf8(dir / u"state").c_str(), 1);
  setenv("XDG_DATA_HOME", plat::Utf16ToUtf8(dir / u"data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", plat::Utf16ToUtf8(dir / u"config").c_str(), 1);
  setenv("LANTERNWAKE_INSTALL", plat::Utf16ToUtf8(dir / u"install.ini").c_str(), 1);
  unsetenv("LANTERNWAKE_HEADLESS");
  unsetenv("SDL_VIDEODRIVER");
}

bool FolderEmpty(const std::u16string& folder) {
  return std::filesystem::is_empty(std::filesystem::path(plat::Utf16ToUtf8(folder)));
}

// A display number no X server answers on: neither its socket nor its lock
// file, nor an abstract socket of its name, is there.
std::string DisplayOfNoServer() {
  std::string sockets;
  {
    std::ifstream unix("/proc/net/unix");
    sockets.assign(std::istreambuf_iterator<char>(unix), {});
  }
  for (int n = 9417;; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(socket.c_str(), F_OK) == 0 || access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0 ||
        sockets.find("@" + socket + "\n") != std::string::npos)
      continue;
    return ":" + std::to_string(n);
  }
}

// "--help" and "-h" print the usage on the standard output and end with 0;
// an argument the program does not know (a near option too, and an option
// out of its place) says which and prints the usage on the standard error
// stream, and ends with 2. Either comes before the lock, the log and any
// window, with or without a display.
TEST(ProgramEntry, HelpAndUnknownArgumentsEndBeforeAnythingStarts) {
  if (!EntryRunsAlone()) return;
  lwfix::TempDir dir;
  PointTheRunAt(dir);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* unknown;  // the argument named as not known
  } cases[] = {
      {{"--help"}, 0, nullptr},
      {{"-h"}, 0, nullptr},
      {{"boot", "--headless", "--help"}, 0, nullptr},
      {{"--bogus", "-h"}, 0, nullptr},
      {{"--bogus"}, kExitUnknownArgument, "--bogus"},
      {{"Setting"}, kExitUnknownArgument, "Setting"},
      {{"bootx"}, kExitUnknownArgument, "bootx"},
      {{""}, kExitUnknownArgument, ""},
      {{"boot", "setting"}, kExitUnknownArgument, "setting"},
      {{"--headless", "boot"}, kExitUnknownArgument, "boot"},
      {{"-help"}, kExitUnknownArgument, "-help"},
  };
  const std::string noServer = DisplayOfNoServer();
  for (const char* display : {static_cast<const char*>(nullptr), noServer.c_str()}) {
    display ? setenv("DISPLAY", display, 1) : unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
      std::string named;
      for (const std::string& a : c.args) named += " [" + a + "]";
      SCOPED_TRACE(named + (display ? " on a display" : " without a display"));
      const EntryRun r = RunEntry(c.args);
      EXPECT_EQ(r.code, c.code);
      const std::string& usage = c.code == 0 ? r.out : r.err;
      for (const char* part : {"usage: lanternwake [setting | boot] [--headless]", "  setting ", "  boot ",
                               "  --headless ", "LANTERNWAKE_INSTALL", "LANTERNWAKE_HEADLESS", "XDG_CONFIG_HOME",
                               "XDG_DATA_HOME", "DISPLAY, WAYLAND_DISPLAY"})
        EXPECT_NE(usage.find(part), std::string::npos) << part << "\n" << usage;
      if (c.code == 0) {
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("lanternwake: unknown argument: " + std::string(c.unknown) + "\nusage: ", 0), 0u)
            << r.err;
      }
      for (const char16_t* folder : {u"run", u"state", u"data", u"config"})
        EXPECT_TRUE(FolderEmpty(dir / folder)) << plat::Utf16ToUtf8(folder);
    }
  }
}

#if defined(LW_HAVE_SDL2)
// DISPLAY names a display whose server is not there (a session that closed,
// a forwarded display that went): the game does not fall back on a driver
// that shows nothing (with the game then asking its question where nobody
// sees it), also when SDL_VIDEODRIVER asks for one. It says which display
// could not be opened, as it says that none is named, and ends with 1,
// before the lock, the log and any box.
TEST(ProgramEntry, ADisplayThatCannotBeOpenedIsNamedAndEndsWithExitCode1) {
  if (!EntryRunsAlone()) return;
  lwfix::TempDir dir;
  PointTheRunAt(dir);
  const std::string display = DisplayOfNoServer();
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  for (const char* driver : {static_cast<const char*>(nullptr), "offscreen", "dummy,offscreen"}) {
    SCOPED_TRACE(driver ? driver : "SDL's own choice");
    driver ? setenv("SDL_VIDEODRIVER", driver, 1) : unsetenv("SDL_VIDEODRIVER");
    const EntryRun r = RunEntry({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "lanternwake: the display to show the game on could not be opened (DISPLAY=" + display +
                         ").\nlanternwake: start it from a desktop session, or run it without a window: "
                         "lanternwake --headless\n");
    for (const char16_t* folder : {u"run", u"state", u"data", u"config"})
      EXPECT_TRUE(FolderEmpty(dir / folder)) << plat::Utf16ToUtf8(folder);
  }
}
#endif

}  // namespace
