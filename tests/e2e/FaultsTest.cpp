// Fresh installs with one file of the demo data missing, cut or replaced:
// each ends the way the program promises, with its message and its exit
// code, and never crashes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"

namespace e2e {
namespace {

constexpr const char *kExitText =
    "エラーが発生したため、アプリケーションを終了します。";

// The exit dialog's error texts the rows expect, by error number.
const char *ExitErrorText(u32 number) {
  switch (number) {
  case 1: return "エラーが発生しました。";
  case 2:
    return "正しくインストールが完了していない可能性があります。"
           "再インストールをしてください。";
  case 3:
    return "インストールしたデータが破損している可能性があります。"
           "再インストールをしてください。";
  case 6: return "ファイル読み取り権がありませんでした。";
  case 15: return "エラーが発生しました。";
  default: return "?";
  }
}

// How far a row's run goes: the title and out again, a new game, or the
// title's CG gallery button.
enum class Road { Title, NewGame, Gallery };

enum class Ending {
  Fatal, // the exit dialog with the row's error and exit code 1
  Quiet, // the program ends before its window, with no dialog, code 0
  Plays, // the script plays to its end and the game quits in order
};

struct Row {
  const char *name;
  std::function<bool(Install &)> setup;
  Road road;
  Ending ending;
  u32 error = 0;            // the exit error number of a fatal row
  const char *code = "";    // the error code the dialog shows ("hr80070002")
  std::vector<std::u16string> traced = {}; // lines the trace must hold
  // The data file a fatal row's dialog names, below the data folder (with
  // the entry after it for an archive's), and what it says ails the file;
  // empty: the dialog names no file.
  const char *file = "";
  const char *fault = "";
};

constexpr const char *kMissing = "ファイルが見つかりません。";
constexpr const char *kBroken = "ファイルが壊れています。";
constexpr const char *kEmpty = "ファイルが空です。";
constexpr const char *kNotAFile =
    "ファイルではありません（フォルダなどが置かれています）。";
constexpr const char *kOutside = "データフォルダの外を指しています。";

std::vector<Step> ScriptFor(Road road) {
  std::vector<Step> script = {
      WaitLogo(),
      WaitFrames(1, [] { PressKey(plat::vk::kReturn); }),
  };
  switch (road) {
  case Road::Title:
    return ToTheTitleAndQuit();
  case Road::NewGame:
    script.push_back({"the title's menu", &AtTitleMenu,
                      [] { ClickTitleButton(0); }});
    script.push_back({"the adventure", [] { return Adventure() != nullptr; },
                      {}});
    break;
  case Road::Gallery:
    script.push_back({"the title's menu", &AtTitleMenu,
                      [] { ClickTitleButton(2); }});
    break;
  }
  // The row's fault ends the run before this step.
  script.push_back({"the end", [] { return false; }, {}});
  return script;
}

auto Removed(const char16_t *file) {
  return [=](Install &i) { return i.RemoveData(file); };
}
auto Dropped(const char16_t *archive, const char16_t *entry) {
  return [=](Install &i) { return i.DropEntry(archive, entry); };
}
std::string DataPath(Install &i, const char16_t *relative) {
  return plat::Utf16ToUtf8(i.Data() + u"/" + relative);
}
// A folder, or a named pipe, at the place of a data file.
auto FolderInPlace(const char16_t *file) {
  return [=](Install &i) {
    const std::string path = DataPath(i, file);
    return i.RemoveData(file) && mkdir(path.c_str(), 0755) == 0;
  };
}
auto PipeInPlace(const char16_t *file) {
  return [=](Install &i) {
    const std::string path = DataPath(i, file);
    return i.RemoveData(file) && mkfifo(path.c_str(), 0644) == 0;
  };
}
// One byte of a data file turned over, `at` bytes from its start.
auto Flipped(const char16_t *file, long at) {
  return [=](Install &i) {
    std::fstream f(DataPath(i, file), std::ios::in | std::ios::out | std::ios::binary);
    char c = 0;
    if (!f.seekg(at) || !f.get(c)) return false;
    c = static_cast<char>(~c);
    return static_cast<bool>(f.seekp(at).put(c).flush());
  };
}

// The first half of a data file kept.
auto CutInHalf(const char16_t *file) {
  return [=](Install &i) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(DataPath(i, file), ec);
    return !ec && i.CutData(file, static_cast<size_t>(size / 2));
  };
}
// The first 4 KiB of a data file (or all of a shorter one) zeroed.
auto ZeroedHead(const char16_t *file) {
  return [=](Install &i) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(DataPath(i, file), ec);
    std::fstream f(DataPath(i, file), std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(std::min<size_t>(size, 4096), '\0');
    return !ec && static_cast<bool>(f.write(zeros.data(), static_cast<std::streamsize>(zeros.size())).flush());
  };
}
// A link out of the data folder in a data file's place, to the file itself
// moved out (so what the link leads to could be read).
auto LinkedOut(const char16_t *file) {
  return [=](Install &i) {
    const std::string path = DataPath(i, file);
    const std::string outside = plat::Utf16ToUtf8(i.Documents() + u"/" + file);
    std::error_code ec;
    std::filesystem::create_directories(plat::Utf16ToUtf8(i.Documents()), ec);
    std::filesystem::rename(path, outside, ec);
    return !ec && symlink(outside.c_str(), path.c_str()) == 0;
  };
}

// The fault, and a scene that shows a face at once (the demo's first face
// comes after a text that waits for a click).
auto WithFaceScene(std::function<bool(Install &)> fault) {
  return [=](Install &i) {
    std::string error;
    return fault(i) &&
           i.UseScene("@A _begin\nop WindowShow\nop FaceShow i:1\n"
                      "text number=1 \"顔\"\n",
                      &error);
  };
}

const std::vector<Row> &Rows() {
  static const std::vector<Row> rows = {
      // The install file there without the game's key is a broken install
      // file (named outside the data folder, so its line is checked where
      // the start-up reads it).
      {"InstallKeyMissing", [](Install &i) { i.DropInstallKey(); return true; },
       Road::Title, Ending::Fatal, 2, "hr8007049c",
       {u"Reg key read failed."}},
      {"DataValueMissing",
       [](Install &i) { i.DropInstallValue("data"); return true; },
       Road::Title, Ending::Fatal, 2, "hr8007049c",
       {u"Reg \"Data\" read failed."}},
      {"VariableListMissing", Dropped(u"qel.arc", u"ランタンウェイク.var"),
       Road::Title, Ending::Fatal, 3, "hr8007049c", {},
       "qel.arc (ランタンウェイク.var)", kMissing},
      {"ExternalCharactersMissing", Removed(u"eudd.dtax"), Road::Title,
       Ending::Fatal, 3, "hr80070002", {}, "eudd.dtax", kMissing},
      // An empty file: the read's own code, its end met at once.
      {"ExternalCharactersEmpty",
       [](Install &i) { return i.CutData(u"eudd.dtax", 0); }, Road::Title,
       Ending::Fatal, 3, "hr80070026", {}, "eudd.dtax", kEmpty},
      {"ExternalCharactersCut",
       [](Install &i) { return i.CutData(u"eudd.dtax", 10); }, Road::Title,
       Ending::Fatal, 3, "hr8007049c", {}, "eudd.dtax", kBroken},
      {"SkinMissing", Removed(u"skin.dtax"), Road::Title, Ending::Fatal, 3,
       "hr80070002", {}, "skin.dtax", kMissing},
      // The skin in every other form is named with what ails it.
      {"SkinCut", CutInHalf(u"skin.dtax"), Road::Title, Ending::Fatal, 3,
       "hr8007049c", {}, "skin.dtax", kBroken},
      {"SkinZeroed", ZeroedHead(u"skin.dtax"), Road::Title, Ending::Fatal, 3,
       "hr8007049c", {}, "skin.dtax", kBroken},
      {"SkinEmpty", [](Install &i) { return i.CutData(u"skin.dtax", 0); },
       Road::Title, Ending::Fatal, 3, "hr80070026", {}, "skin.dtax", kEmpty},
      {"SkinFolder", FolderInPlace(u"skin.dtax"), Road::Title, Ending::Fatal,
       3, "hr8007049c", {}, "skin.dtax", kNotAFile},
      {"SkinPipe", PipeInPlace(u"skin.dtax"), Road::Title, Ending::Fatal, 3,
       "hr8007049c", {}, "skin.dtax", kNotAFile},
      // A link out of the data folder is refused unread, and named: the
      // installed data is not as it was installed (no permission is at fault).
      {"SkinLinkedOut", LinkedOut(u"skin.dtax"), Road::Title, Ending::Fatal,
       3, "hr80070005", {}, "skin.dtax", kOutside},
      {"PictureArchiveLinkedOut", LinkedOut(u"gd.arc"), Road::Title,
       Ending::Fatal, 3, "hr80070005", {}, "gd.arc", kOutside},
      {"ScenariosArchiveLinkedOut", LinkedOut(u"qel.arc"), Road::Title,
       Ending::Fatal, 3, "hr80070005", {}, "qel.arc", kOutside},
      {"WindowArchiveLinkedOut", LinkedOut(u"wnd.arc"), Road::Title,
       Ending::Fatal, 3, "hr80070005", {}, "wnd.arc", kOutside},
      {"ExternalCharactersLinkedOut", LinkedOut(u"eudd.dtax"), Road::Title,
       Ending::Fatal, 3, "hr80070005", {}, "eudd.dtax", kOutside},
      {"BustUpSetLinkedOut", LinkedOut(u"bu0000.wag"), Road::NewGame,
       Ending::Fatal, 3, "hr80070005", {}, "bu0000.wag", kOutside},
      {"FaceSetLinkedOut", WithFaceScene(LinkedOut(u"fa0000.wag")),
       Road::NewGame, Ending::Fatal, 3, "hr80070005", {}, "fa0000.wag",
       kOutside},
      {"DialogPicturesMissing", Dropped(u"wnd.arc", u"dialog.wag"),
       Road::Title, Ending::Fatal, 3, "hr8007049c", {},
       "wnd.arc (dialog.wag)", kMissing},
      {"LogoMissing", Dropped(u"gd.arc", u"logo.png"), Road::Title,
       Ending::Fatal, 3, "hr8007049c", {}, "gd.arc (logo.png)", kMissing},
      {"MainScenarioMissing", Dropped(u"qel.arc", u"main2.bin"),
       Road::NewGame, Ending::Fatal, 3, "hr8007049c", {},
       "qel.arc (main2.bin)", kMissing},
      {"ScenariosArchiveMissing", Removed(u"qel.arc"), Road::Title,
       Ending::Fatal, 3, "hr80070002", {}, "qel.arc", kMissing},
      // A broken file says the installed data is broken, with its own code.
      {"ScenariosArchiveCut",
       [](Install &i) { return i.CutData(u"qel.arc", 100); }, Road::Title,
       Ending::Fatal, 3, "hr8007049c", {}, "qel.arc", kBroken},
      {"ScenariosArchiveFlipped", Flipped(u"qel.arc", 20), Road::Title,
       Ending::Fatal, 3, "hr8007049c", {}, "qel.arc", kBroken},
      {"ScenariosArchiveEmpty",
       [](Install &i) { return i.CutData(u"qel.arc", 0); }, Road::Title,
       Ending::Fatal, 3, "hr8007049c", {}, "qel.arc", kEmpty},
      // Not "no permission": what stands there is no file at all.
      {"ScenariosArchiveFolder", FolderInPlace(u"qel.arc"), Road::Title,
       Ending::Fatal, 3, "hr8007049c", {}, "qel.arc", kNotAFile},
      // Opened without waiting for a writer that never comes.
      {"ScenariosArchivePipe", PipeInPlace(u"qel.arc"), Road::Title,
       Ending::Fatal, 3, "hr8007049c", {}, "qel.arc", kNotAFile},
      {"WindowArchiveMissing", Removed(u"wnd.arc"), Road::Title, Ending::Fatal,
       3, "hr80070002", {}, "wnd.arc", kMissing},
      {"PictureArchiveMissing", Removed(u"gd.arc"), Road::Title, Ending::Fatal,
       3, "hr80070002", {}, "gd.arc", kMissing},
      {"PictureArchiveCut",
       [](Install &i) { return i.CutData(u"gd.arc", 100); }, Road::Title,
       Ending::Fatal, 3, "hr8007049c", {}, "gd.arc", kBroken},
      // A set a scenario command reads: the code its read failed with, not
      // the failed task's bare 00000000 nor the command's general failure.
      {"BustUpSetMissing", Removed(u"bu0000.wag"), Road::NewGame,
       Ending::Fatal, 3, "hr80070002", {}, "bu0000.wag", kMissing},
      {"BustUpSetFolder", FolderInPlace(u"bu0000.wag"), Road::NewGame,
       Ending::Fatal, 3, "hr8007049c", {}, "bu0000.wag", kNotAFile},
      // The code of the read that failed, not the picture's general failure.
      {"BustUpSetCutInHalf", CutInHalf(u"bu0000.wag"), Road::NewGame,
       Ending::Fatal, 3, "hr8007049c", {}, "bu0000.wag", kBroken},
      {"FaceSetMissing", WithFaceScene(Removed(u"fa0000.wag")), Road::NewGame,
       Ending::Fatal, 3, "hr80070002", {}, "fa0000.wag", kMissing},
      {"FaceSetEmpty",
       WithFaceScene([](Install &i) { return i.CutData(u"fa0000.wag", 0); }),
       Road::NewGame, Ending::Fatal, 3, "hr8007049c", {}, "fa0000.wag", kEmpty},
      {"ExtrasPicturesMissing", Dropped(u"gd.arc", u"ApxCommon.wag"),
       Road::Gallery, Ending::Fatal, 3, "hr8007049c", {},
       "gd.arc (ApxCommon.wag)", kMissing},
      {"GalleryPicturesMissing", Dropped(u"gd.arc", u"ApxCg.wag"),
       Road::Gallery, Ending::Fatal, 3, "hr8007049c", {},
       "gd.arc (ApxCg.wag)", kMissing},
      {"UnavailableCommand",
       [](Install &i) {
         std::string error;
         return i.UseScene("@A _begin\nop 124\n", &error);
       },
       Road::NewGame, Ending::Fatal, 15, "00000000",
       {u"指定されたコマンドは利用できません。\nID=124",
        u"無効な、または利用禁止されているコマンドが使用されました。\n"
        u"アプリケーションを強制終了します。"}},
      // Only traced: sound stays on without its silence.
      {"SilenceMissing", Removed(u"silent.bin"), Road::Title, Ending::Plays,
       0, "",
       {u"無音ファイルを開くことが出来ませんでした。",
        u"サウンドの再生が可能です。"}},
      // The title is its picture: without it nothing of the title shows.
      {"TitlePictureMissing", Dropped(u"gd.arc", u"TitleParts.wag"),
       Road::Title, Ending::Fatal, 3, "hr8007049c", {},
       "gd.arc (TitleParts.wag)", kMissing},
      {"BrokenSystemFile",
       [](Install &i) {
         return i.PutSave(u"lanternwakeSys.bin", std::vector<u8>(64, 'x'));
       },
       Road::Title, Ending::Quiet, 0, "",
       {u"システム設定が壊れています。\n初期化しますか？"}},
      {"BrokenGlobalSave",
       [](Install &i) {
         return i.PutSave(u"lanternwake000.bin", std::vector<u8>(64, 'x'));
       },
       Road::Title, Ending::Quiet, 0, "",
       {u"グローバルセーブが壊れています。\n初期化しますか？"}},
  };
  return rows;
}

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class Faults : public ::testing::TestWithParam<Row> {};

TEST_P(Faults, EndAsPromised) {
  const Row &row = GetParam();
  Install install;
  ASSERT_TRUE(row.setup(install));
  const Outcome o = install.Play(ScriptFor(row.road));
  const std::string tail = o.output + o.TraceTail();
  for (const auto &line : row.traced)
    EXPECT_TRUE(o.Traced(line) || o.Logged(line))
        << plat::Utf16ToUtf8(line) << "\n" << tail;
  // No run writes a slot or a ring file; the start-up and shutdown files
  // and a new game's work files are the only ones a fault run may replace.
  for (const std::string &w : o.writes) {
    const std::string file = w.substr(w.find(' ') + 1);
    EXPECT_TRUE(file == "lanternwakeSys.bin" || file == "lanternwake000.bin" ||
                file == "lanternwake000.bin.bak" ||
                (file >= "lanternwake122.bin" && file <= "lanternwake125.bin"))
        << w;
  }
  switch (row.ending) {
  case Ending::Fatal: {
    EXPECT_EQ(o.exitCode, 1) << o.failure << tail;
    // The first error recorded is the one shown.
    const std::u16string entry = u"ExitErrorReprot entry : error=";
    const auto first = std::find_if(o.trace.begin(), o.trace.end(), [&](const auto &l) {
      return l.find(entry) != std::u16string::npos;
    });
    ASSERT_NE(first, o.trace.end()) << tail;
    EXPECT_NE(first->find(entry + plat::Utf8ToUtf16(std::to_string(row.error)) + u","),
              std::u16string::npos)
        << plat::Utf16ToUtf8(*first);
    const std::string dialog = std::string(kExitText) +
                               "\n──────────────────────────\n【エラー番号】\n" +
                               row.code + "\n\n【エラー内容】\n" +
                               ExitErrorText(row.error) + "\n";
    const size_t shown = o.output.find(kExitText);
    EXPECT_NE(o.output.find(dialog), std::string::npos)
        << (shown == std::string::npos ? tail : o.output.substr(shown, 400))
        << o.TraceTail(30);
    // One dialog, on the terminal too, and it names the file and its fault
    // right under the error's text.
    EXPECT_EQ(shown, o.output.rfind(kExitText)) << o.output;
    if (*row.file) {
      EXPECT_FALSE(o.Traced(u"box : ")) << tail;
      const std::string named = dialog + "\n【ファイル】\n" +
                                plat::Utf16ToUtf8(install.Data()) + "/" +
                                row.file + "\n" + row.fault + "\n";
      EXPECT_NE(o.output.find(named), std::string::npos)
          << "wanted:\n" << named << "\nshown:\n"
          << (shown == std::string::npos ? tail : o.output.substr(shown, 600));
    }
    EXPECT_EQ(o.failure.rfind("the program ended waiting for", 0), 0u)
        << o.failure;
    break;
  }
  case Ending::Quiet:
    EXPECT_EQ(o.exitCode, 0) << o.failure << tail;
    // The broken file is left as it was for the player to keep (a missing
    // system file is still made before the global save is read).
    for (const std::string &w : o.writes)
      EXPECT_EQ(w.find(row.name == std::string("BrokenSystemFile")
                           ? "lanternwake"
                           : "lanternwake000.bin"),
                std::string::npos)
          << w;
    EXPECT_EQ(o.output.find(kExitText), std::string::npos) << tail;
    EXPECT_EQ(o.failure, "the program ended waiting for: the logo") << tail;
    break;
  case Ending::Plays:
    EXPECT_EQ(o.failure, "") << tail;
    EXPECT_EQ(o.exitCode, 0) << tail;
    EXPECT_TRUE(o.Traced(u"GameMain leave"));
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Data, Faults, ::testing::ValuesIn(Rows()),
                         [](const auto &info) { return info.param.name; });

// The install file in every form it can fail in is named in the exit
// dialog with what ails it. One that is there but holds no settings (empty,
// zeroed, not a settings file at all) or lacks a value (cut) is broken, not
// missing: the code of broken data and the advice that it is broken; one
// missing, or with a folder or a pipe at its place, keeps the advice that it
// was not found or could not be read.
TEST(InstallFileFaults, AreNamedWithWhatAilsThem) {
  enum class Put { Text, Remove, Cut, Folder, Pipe };
  const struct {
    const char *name;
    Put put;
    std::string text;
    const char *code;
    const char *fault;
    bool brokenAdvice;
  } cases[] = {
      {"missing", Put::Remove, "", "hr80070002", kMissing, false},
      {"empty", Put::Text, "", "hr8007049c", kEmpty, true},
      {"zeroed", Put::Text, std::string(300, '\0'), "hr8007049c", kBroken, true},
      {"garbage", Put::Text, "this is no settings file\n\x01\x02\x03 = 7\n", "hr8007049c", kBroken, true},
      {"cut in half", Put::Cut, "", "hr8007049c", kBroken, true},
      {"a folder", Put::Folder, "", "hr8007049c", kNotAFile, false},
      {"a pipe", Put::Pipe, "", "hr8007049c", kNotAFile, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    const std::string file = plat::Utf16ToUtf8(install.InstallFile());
    std::vector<u8> whole;
    ASSERT_TRUE(lwfix::ReadFileBytes(file, &whole));
    switch (c.put) {
    case Put::Text: ASSERT_TRUE(install.PutInstallFile(c.text)); break;
    case Put::Remove: ASSERT_EQ(unlink(file.c_str()), 0); break;
    case Put::Cut: ASSERT_TRUE(install.PutInstallFile(std::string(whole.begin(), whole.begin() + whole.size() / 2))); break;
    case Put::Folder: ASSERT_TRUE(unlink(file.c_str()) == 0 && mkdir(file.c_str(), 0755) == 0); break;
    case Put::Pipe: ASSERT_TRUE(unlink(file.c_str()) == 0 && mkfifo(file.c_str(), 0644) == 0); break;
    }
    const Outcome o = install.Play(ToTheTitleAndQuit());
    EXPECT_EQ(o.exitCode, 1) << o.output;
    const std::string advice = "インストール情報ファイル \"" + file +
                               (c.brokenAdvice ? "\" が壊れています。\n" : "\" が見つからないか、読めませんでした。\n");
    const std::string dialog = std::string(kExitText) + "\n──────────────────────────\n【エラー番号】\n" + c.code +
                               "\n\n【エラー内容】\n" + ExitErrorText(2) + "\n\n【ファイル】\n" + file + "\n" +
                               c.fault + "\n\n" + advice;
    EXPECT_NE(o.output.find(dialog), std::string::npos) << "wanted:\n" << dialog << "\nshown:\n" << o.output;
  }
}

// Save files that cannot be written (a folder stands at each one's place,
// which no user may write over): a new game ends with the error of a write,
// naming the file that could not be written.
TEST(SaveFilesUnwritable, ANewGameEndsNamingTheFileItCouldNotWrite) {
  Install install;
  const std::u16string folder = install.SaveFolder();
  std::error_code ec;
  std::filesystem::create_directories(plat::Utf16ToUtf8(folder), ec);
  ASSERT_FALSE(ec) << ec.message();
  for (const char16_t *name :
       {u"lanternwake122.bin", u"lanternwake123.bin", u"lanternwake124.bin", u"lanternwake125.bin"}) {
    std::filesystem::create_directories(plat::Utf16ToUtf8(folder + u"/" + name), ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  const Outcome o = install.Play(ScriptFor(Road::NewGame));
  EXPECT_EQ(o.exitCode, 1) << o.output;
  const std::string dialog = std::string(kExitText) +
                             "\n──────────────────────────\n【エラー番号】\nhr80070005"
                             "\n\n【エラー内容】\nファイル書き込み権がありませんでした。\n\n【ファイル】\n" +
                             plat::Utf16ToUtf8(folder);
  const size_t at = o.output.find(dialog);
  ASSERT_NE(at, std::string::npos) << "wanted:\n" << dialog << "\nshown:\n" << o.output << o.TraceTail(30);
  const std::string told = "\nファイルに書き込めませんでした。\n";
  const size_t line = o.output.find('\n', at + dialog.size());
  EXPECT_EQ(o.output.compare(line, told.size(), told), 0) << o.output.substr(at, 600);
}

// Without its background picture set the story still plays, and the player
// is told once which file is missing, where its first background is wanted.
TEST(PictureSetMissing, ThePlayerIsToldOnceAndTheStoryGoesOn) {
  Install install;
  ASSERT_TRUE(install.RemoveData(u"bg0000.wag"));
  const std::u16string told = u"box : 背景画像ファイルを読み込めませんでした。\n\n" +
                              install.Data() + u"/bg0000.wag\nファイルが見つかりません。";
  std::vector<Step> script = ToNewGame();
  script.push_back(WaitTrace(u"box : 背景画像ファイル"));
  script.push_back(WaitFrames(600, [] { CloseBox(); }));
  script.push_back({"the quit question", [] { return Question() != nullptr; },
                    [] { ClickCentre(Question()->Button(0).item->ScreenRect()); }});
  const Outcome o = install.Play(script);
  EXPECT_EQ(o.failure, "") << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(told), 1u) << o.TraceTail();
  EXPECT_EQ(o.Count(u"box : 背景画像ファイル"), 1u);
}

// A screen of play that cannot open for a fault of its data records the
// fatal error: the run ends there, in the frames after the player asked
// for the screen, with the one exit dialog that names the file, and does
// not play on until the player quits. The shutdown then leaves the player's
// files as they are.
TEST(FatalInPlay, EndsTheRunWhereItHappens) {
  const struct {
    const char *name;
    std::function<bool(Install &)> setup;
    u32 bit;
    i32 button;
    const char *file; // below the data folder, as the dialog names it
    const char *fault;
  } cases[] = {
      {"the save window, its archive cut in half", CutInHalf(u"wnd.arc"), traybit::Save, traybutton::Save,
       "wnd.arc", kBroken},
      {"the save window, its pictures missing", Dropped(u"wnd.arc", u"SaveDataWindow.wag"), traybit::Save,
       traybutton::Save, "wnd.arc (SaveDataWindow.wag)", kMissing},
      {"the backlog, its pictures missing", Dropped(u"wnd.arc", u"Log.wag"), traybit::Backlog,
       traybutton::Backlog, "wnd.arc (Log.wag)", kMissing},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    ASSERT_TRUE(c.setup(install));
    std::vector<Step> script = ToNewGame();
    const u32 bit = c.bit;
    const i32 button = c.button;
    script.push_back({"the row's button", [=] { return AtPageEnd() && TrayReady(bit); },
                      [=] { ClickTrayButton(button); }});
    script.push_back({"the run's end", [] { return false; }, {}});
    const size_t asked = script.size() - 2;
    const Outcome o = install.Play(script, 3000);
    const std::string tail = o.output + o.TraceTail(30);
    ASSERT_EQ(o.failure, "the program ended waiting for: the run's end") << tail;
    EXPECT_EQ(o.exitCode, 1) << tail;
    ASSERT_GT(o.stepFrames.size(), asked);
    // In the few frames the click, the screen's push and its entry step
    // take, not in the thousands the script would wait for its end.
    EXPECT_LE(o.frames, o.stepFrames[asked] + 10) << tail;
    const size_t shown = o.output.find(kExitText);
    ASSERT_NE(shown, std::string::npos) << tail;
    EXPECT_EQ(shown, o.output.rfind(kExitText)) << o.output;
    const std::string named =
        "\n【ファイル】\n" + plat::Utf16ToUtf8(install.Data()) + "/" + c.file + "\n" + c.fault + "\n";
    EXPECT_NE(o.output.find(named, shown), std::string::npos) << "wanted:" << named << "\nshown:\n"
                                                              << o.output.substr(shown, 600);
    EXPECT_FALSE(o.Traced(u"box : ")) << tail;
    // What the shutdown may write after a fatal error: nothing of the
    // player's. The system file and the global save are made once, by the
    // start-up of the fresh install, and not written again.
    for (const char *file : {" lanternwakeSys.bin", " lanternwake000.bin"})
      EXPECT_EQ(std::count_if(o.writes.begin(), o.writes.end(),
                              [&](const std::string &w) { return w.rfind("renamed", 0) == 0 && w.ends_with(file); }),
                1)
          << file;
  }
}

} // namespace
} // namespace e2e
