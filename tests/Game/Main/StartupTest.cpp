#include "Game/Main/GameMain.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Host.h"

namespace {

std::string U8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

// A text value of the install settings, as the store keeps it (UTF-8 bytes).
std::string TextValue(const std::string& name, const std::string& text) {
  std::string line = name + "=hex:";
  char hex[4];
  for (size_t i = 0; i < text.size(); ++i) {
    snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(text[i]));
    line += (i ? "," : "") + std::string(hex);
  }
  return line + "\n";
}

// Each test of this file runs in a process of its own: the environment and
// the program-wide values may be changed freely, and are put back all the same.
class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFatalErrorState();
    plat::ui::SetCurrentHost(&host_);
    SetMessageBoxHandler(&ShowMainWindowMessageBox);
    setenv("LANTERNWAKE_INSTALL", U8(dir_ / u"install.ini").c_str(), 1);
    install_ = U8(dir_ / u"game");
    plat::CreateDirectory(dir_ / u"game");
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    plat::ui::SetCurrentHost(nullptr);
    unsetenv("LANTERNWAKE_INSTALL");
    ResetFatalErrorState();
  }
  // The install settings with the given lines under the game's key (none: no key at all).
  void WriteInstall(const std::vector<std::string>& lines, bool withKey = true) {
    std::string text;
    if (withKey) {
      text = "[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\n";
      for (const auto& l : lines) text += l;
    }
    ASSERT_TRUE(dir_.WriteFile(u"install.ini", std::vector<u8>(text.begin(), text.end())));
  }
  std::vector<std::string> Complete() {
    return {TextValue("Install", install_), TextValue("Data", install_), TextValue("Voice", install_),
            "Patch=dword:00000001\n"};
  }
  lwfix::TempDir dir_;
  std::string install_;
  plat::ui::HeadlessHost host_;
  lwtest::SystemInfGuard settings_;
  lwtest::TraceCapture trace_;
};

TEST_F(StartupFixture, InstallSettingsMissingAKeyOrAValueEndWithError2NamingTheFile) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool withKey;
    const char16_t* trace;
  };
  const auto all = Complete();
  const std::vector<Case> cases = {
      {"no file", {}, false, u"Reg key read failed."},
      {"no Install", {all[1], all[2], all[3]}, true, u"Reg \"Install\" read failed."},
      {"no Data", {all[0], all[2], all[3]}, true, u"Reg \"Data\" read failed."},
      {"no Voice", {all[0], all[1], all[3]}, true, u"Reg \"Voice\" read failed."},
      {"no Patch", {all[0], all[1], all[2]}, true, u"Reg \"Patch\" read failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFatalErrorState();
    ForgetDataFaults();
    trace_.Clear();
    if (c.withKey) WriteInstall(c.lines);
    else plat::DeleteFile(dir_ / u"install.ini");
    EXPECT_FALSE(ReadRegistrySettings());
    EXPECT_TRUE(trace_.Has(c.trace));
    const FatalErrorRecord r = GetFatalError();
    EXPECT_EQ(r.number, exiterr::NotInstalled);
    EXPECT_EQ(r.kind, exitkind::HResult);
    // No file: the key is not found. A file with the key but not the value
    // (cut, or edited) is a broken install file, named as such.
    const HRESULT code = c.withKey ? kHrBrokenData : static_cast<HRESULT>(0x80070002u);
    EXPECT_EQ(r.code, static_cast<u32>(code));
    const std::u16string named = u"【ファイル】\n" + (dir_ / u"install.ini") + u"\n" +
                                 DataFaultText(c.withKey ? DataFaultKind::Broken : DataFaultKind::Missing);
    EXPECT_NE(ExitDialogText().find(named), std::u16string::npos) << plat::Utf16ToUtf8(ExitDialogText());
    // Only logged: the exit dialog tells the player.
    EXPECT_TRUE(host_.Boxes().empty());
  }
}

// An install file that is there without the game's key is a broken install
// file, named with the code of broken data, whatever else it holds: nothing
// of settings (lines commented out, values of no known form, a key line
// "[]" that names no key), or settings under another key or none (one byte
// of its key line changed).
TEST_F(StartupFixture, AnInstallFileWithoutTheKeyIsBroken) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"the key and a value commented out",
       "#[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\n#Install=sz:/opt/game\n;Patch=dword:00000001\n"},
      {"values of no known form", "[\nInstall=dword:zz\nData=text:/opt\n"},
      {"a key line that names no key", "[]\n"},
      {"values under no key", "Install=sz:/opt/game\r\nPatch=dword:00000001\r\n"},
      {"one byte of the key line changed",
       "[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwakf]\nInstall=sz:/opt/game\nPatch=dword:00000001\n"},
      {"another program's key with a value", "[HKEY_CURRENT_USER\\Software\\other]\nInstall=sz:/opt/game\n"},
      {"another program's key alone", "[HKEY_CURRENT_USER\\Software\\other]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFatalErrorState();
    ForgetDataFaults();
    ASSERT_TRUE(dir_.WriteFile(u"install.ini", std::vector<u8>(c.text.begin(), c.text.end())));
    EXPECT_FALSE(ReadRegistrySettings());
    EXPECT_TRUE(trace_.Has(u"Reg key read failed."));
    const FatalErrorRecord r = GetFatalError();
    EXPECT_EQ(r.number, exiterr::NotInstalled);
    EXPECT_EQ(r.code, static_cast<u32>(kHrBrokenData));
    const std::u16string shown = ExitDialogText();
    EXPECT_NE(shown.find(u"【ファイル】\n" + (dir_ / u"install.ini") + u"\n" + DataFaultText(DataFaultKind::Broken)),
              std::u16string::npos)
        << plat::Utf16ToUtf8(shown);
    EXPECT_NE(shown.find(plat::FormatString(kBrokenInstallFileAdvice, (dir_ / u"install.ini").c_str())),
              std::u16string::npos)
        << plat::Utf16ToUtf8(shown);
    EXPECT_TRUE(host_.Boxes().empty());
  }
}

TEST_F(StartupFixture, MissingSoundOffAndMultiUserTakeTheirDefaults) {
  WriteInstall(Complete());
  SetMultiUser(false);
  ASSERT_TRUE(ReadRegistrySettings());
  EXPECT_TRUE(Startup().soundEnabled);
  EXPECT_TRUE(IsMultiUser());
  EXPECT_EQ(Startup().installFolder, plat::Utf8ToUtf16(install_) + u"/");
  EXPECT_EQ(Startup().patch, 1u);
  EXPECT_TRUE(trace_.Has(u"キー SoundOff 取得失敗 : hr=0x80070002"));

  auto lines = Complete();
  lines.push_back("SoundOff=dword:00000001\n");
  lines.push_back("MultiUser=dword:00000000\n");
  WriteInstall(lines);
  ASSERT_TRUE(ReadRegistrySettings());
  EXPECT_FALSE(Startup().soundEnabled);
  EXPECT_FALSE(IsMultiUser());
}

TEST_F(StartupFixture, AFolderOf210CharactersIsTakenAnd211IsRefusedWithItsMessage) {
  for (const char* which : {"Install", "Voice", "Data"}) {
    for (size_t length : {size_t{210}, size_t{211}}) {
      SCOPED_TRACE(std::string(which) + " " + std::to_string(length));
      host_.ClearRecords();
      ResetFatalErrorState();
      const std::string longFolder = "/" + std::string(length - 1, 'a');
      auto lines = Complete();
      const int index = std::string(which) == "Install" ? 0 : std::string(which) == "Data" ? 1 : 2;
      lines[index] = TextValue(which, longFolder);
      WriteInstall(lines);
      EXPECT_EQ(ReadRegistrySettings(), length == 210);
      if (length == 211) {
        ASSERT_EQ(host_.Boxes().size(), 1u);
        EXPECT_EQ(host_.Boxes()[0].text, u"インストール先のパスが長すぎます。(" + plat::Utf8ToUtf16(which) + u")");
        EXPECT_EQ(host_.Boxes()[0].caption, u"ランタンウェイク");
      } else {
        EXPECT_TRUE(host_.Boxes().empty());
      }
    }
  }
}

TEST_F(StartupFixture, SaveFolderIsBuiltPerUserOrBesideTheInstallationAndCheckedOnTheDisk) {
  WriteInstall(Complete());
  ASSERT_TRUE(ReadRegistrySettings());
  const std::u16string docs = dir_ / u"docs/";
  ASSERT_TRUE(BuildSaveFolderPath(docs));
  EXPECT_EQ(Startup().saveFolder, docs + u"Vendrasol/ランタンウェイク/");
  // Missing several levels deep: created level by level.
  ASSERT_TRUE(CheckInstallAndSaveFolders());
  EXPECT_TRUE(plat::DirectoryExists(Startup().saveFolder));
  EXPECT_TRUE(trace_.Has(u"セーブフォルダ作成完了。"));

  SetMultiUser(false);
  ASSERT_TRUE(BuildSaveFolderPath(docs));
  EXPECT_EQ(Startup().saveFolder, plat::Utf8ToUtf16(install_) + u"/SaveData/");
  // A file in the save folder's place is reported and refused, once: by
  // the exit dialog, with the code.
  ASSERT_TRUE(dir_.WriteFile(u"game\\SaveData", {1}));
  EXPECT_FALSE(CheckInstallAndSaveFolders());
  EXPECT_TRUE(host_.Boxes().empty());
  EXPECT_NE(ExitDialogText().find(u"セーブフォルダと同名のファイルが既に存在しています。"), std::u16string::npos);
  EXPECT_NE(ExitDialogText().find(u"【エラー番号】\nhr800700b7\n"), std::u16string::npos);
  ResetFatalErrorState();

  // A save folder over 210 characters.
  host_.ClearRecords();
  SetMultiUser(true);
  EXPECT_FALSE(BuildSaveFolderPath(u"/" + std::u16string(200, u'd') + u"/"));
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"セーブフォルダのパスが長すぎます。");

  // An installation folder that is not there: not installed, the path not found.
  host_.ClearRecords();
  Startup().installFolder = dir_ / u"nowhere/";
  EXPECT_FALSE(CheckInstallAndSaveFolders());
  EXPECT_TRUE(host_.Boxes().empty());
  const std::u16string shown = ExitDialogText();
  EXPECT_NE(shown.find(u"【エラー番号】\nhr80070003\n\n【エラー内容】\n正しくインストールが完了していない"), std::u16string::npos)
      << plat::Utf16ToUtf8(shown);
  EXPECT_NE(shown.find(u"が存在していません。"), std::u16string::npos) << plat::Utf16ToUtf8(shown);
}

// A save folder that cannot be made is reported with the error that stopped
// it: a name too long for the file system, a file where a folder above it
// should be (the documents folder itself, or one on the way): that is said
// as a file in the save folder's own place is, not as broken installed data.
TEST_F(StartupFixture, ASaveFolderThatCannotBeMadeIsReportedWithItsError) {
  WriteInstall(Complete());
  ASSERT_TRUE(ReadRegistrySettings());
  SetMultiUser(true);
  ASSERT_TRUE(dir_.WriteFile(u"a-file", {1}));
  ASSERT_TRUE(dir_.WriteFile(u"docs\\Vendrasol", {1}));
  const struct {
    const char* name;
    std::u16string documents;
    const char16_t* code;
    const char16_t* heading;
  } cases[] = {
      {"a name over 255 bytes", dir_ / (std::u16string(90, u'あ') + u"/"), u"code=0x8007007b", u"エラーが発生しました。"},
      {"a file as the documents folder", dir_ / u"a-file/", u"code=0x800700b7", u"エラーが発生しました。"},
      {"a file on the way", dir_ / u"docs/", u"code=0x800700b7", u"エラーが発生しました。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.ClearRecords();
    ResetFatalErrorState();
    ASSERT_TRUE(BuildSaveFolderPath(c.documents));
    EXPECT_FALSE(CheckInstallAndSaveFolders());
    // Told once, by the exit dialog that ends the run.
    EXPECT_TRUE(host_.Boxes().empty());
    const std::u16string last = ExitDialogText();
    EXPECT_NE(last.find(u"セーブフォルダの作成に失敗しました。"), std::u16string::npos);
    EXPECT_NE(last.find(c.code), std::u16string::npos) << plat::Utf16ToUtf8(last);
    EXPECT_NE(last.find(u"【エラー番号】\nhr" + std::u16string(c.code + 7) + u"\n\n【エラー内容】\n" + c.heading + u"\n"),
              std::u16string::npos)
        << plat::Utf16ToUtf8(last);
  }
}

TEST_F(StartupFixture, TheExecutablesFolderMayHave210Characters) {
  EXPECT_TRUE(CheckExePath(u"/" + std::u16string(208, u'x') + u"/lanternwake"));
  EXPECT_FALSE(CheckExePath(u"/" + std::u16string(209, u'x') + u"/lanternwake"));
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"実行ファイルのパスが長すぎます。");
}

TEST(StartOptions, OnlyTheExactFirstArgumentIsAnOption) {
  const struct {
    std::vector<std::u16string> args;
    StartOption want;
  } cases[] = {
      {{}, StartOption::None},
      {{u"setting"}, StartOption::Setting},
      {{u"boot"}, StartOption::Boot},
      {{u"Setting"}, StartOption::None},
      {{u"settingx"}, StartOption::None},
      {{u"BOOT"}, StartOption::None},
      {{u"--headless", u"setting"}, StartOption::None},
      {{u"boot", u"setting"}, StartOption::Boot},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStartOption(c.args), c.want);
}

TEST(FramePacing, SleepsWhatIsLeftOfTheIntervalButAlwaysAtLeastFourMs) {
  const struct {
    u32 elapsed, interval;
    bool unpaced;
    u32 sleep;
  } cases[] = {
      {20, 16, false, 4}, {10, 16, false, 6}, {14, 16, false, 4}, {0, 16, false, 16},
      {0, 1, false, 4},   {10, 16, true, 4},  {16, 16, false, 4}, {0xFFFFFFF0u, 16, false, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(PacingSleepMs(c.elapsed, c.interval, c.unpaced), c.sleep) << c.elapsed;
}

TEST(FramePacing, TheOverrideReplacesTheFrameRateSetting) {
  lwtest::SystemInfGuard settings;
  g_SystemInf.SetFrameRateIndex(0);
  EXPECT_EQ(FrameIntervalMs(), 66u);
  FrameIntervalOverride = 16;
  EXPECT_EQ(FrameIntervalMs(), 16u);
  FrameIntervalOverride = 0;
  g_SystemInf.SetFrameRateIndex(3);
  EXPECT_EQ(FrameIntervalMs(), 1u);
}

TEST(MouseWheel, UnitsAddUpToNotchesAndTheRestIsForgottenAfterASecond) {
  SetWheelNotches(0);
  OnMainWindowWheel(60);
  EXPECT_EQ(GetWheelNotches(), 0);
  OnMainWindowWheel(60);
  EXPECT_EQ(GetWheelNotches(), 1);
  EndFrameWheel(16);
  EXPECT_EQ(GetWheelNotches(), 0);
  // Two whole notches in one frame both count.
  OnMainWindowWheel(120);
  OnMainWindowWheel(120);
  EXPECT_EQ(GetWheelNotches(), 2);
  EndFrameWheel(16);
  OnMainWindowWheel(-60);
  OnMainWindowWheel(-60);
  EXPECT_EQ(GetWheelNotches(), -1);
  EndFrameWheel(16);
  // A remainder older than a second is gone.
  OnMainWindowWheel(60);
  EndFrameWheel(999);
  EXPECT_EQ(WheelRemainder(), 60);
  EndFrameWheel(1);
  EXPECT_EQ(WheelRemainder(), 0);
  OnMainWindowWheel(60);
  EXPECT_EQ(GetWheelNotches(), 0);
  EndFrameWheel(0);
}

TEST(CursorTable, ShapesOutsideTheTableTakeItsLastEntry) {
  EXPECT_EQ(CursorTableIndex(0), 0u);
  EXPECT_EQ(CursorTableIndex(4), 4u);
  EXPECT_EQ(CursorTableIndex(5), 4u);
  EXPECT_EQ(CursorTableIndex(255), 4u);
}

TEST(NothingCalls, TheUnitsSpareOperationsAnswerAsSpecified) {
  lwtest::TraceCapture trace;
  EXPECT_EQ(CheckArgumentPresent(0), hr::InvalidArg);
  EXPECT_TRUE(trace.Has(u"error"));
  EXPECT_EQ(CheckArgumentPresent(7), hr::Ok);
  u8 digest[16];
  EXPECT_EQ(ComputeFileMd5(nullptr, digest), hr::InvalidArg);
  EXPECT_EQ(ComputeFileMd5(u"/nonexistent/file", digest), hr::Fail);
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"abc", {'a', 'b', 'c'}));
  ASSERT_EQ(ComputeFileMd5((dir / u"abc").c_str(), digest), hr::Ok);
  const u8 want[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(std::vector<u8>(digest, digest + 16), std::vector<u8>(want, want + 16));
}

}  // namespace
