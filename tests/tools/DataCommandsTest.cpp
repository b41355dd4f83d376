/*
 * Runs the fixture writer's commands inside the test process and judges them by exit code and by
 * what they leave behind. Most tests fill a fresh temporary folder, call a command with UTF-8
 * paths, then open the output with the library's own readers, so writer and reader must agree on
 * the format. The exit codes follow one scheme throughout: 0 for success, 1 when a well-formed
 * call fails on its input or output, 2 for a wrong call.
 */
#include <gtest/gtest.h>

#include "Lib/app/VaunArc.h"
#include "Lib/user/DefFileFormA.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

namespace {

std::string U8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

// The usage is the answer to --help and -h, on the standard output with
// success; no command or an unknown one prints it as a complaint.
TEST(DataCommandsTest, TheFrontEndAnswersHelpWithTheUsage) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    bool usageOnStdout;
  };
  const Case cases[] = {
      {{"--help"}, 0, true}, {{"-h"}, 0, true}, {{}, 2, false}, {{"--hlep"}, 2, false}, {{"Arc"}, 2, false}};
  for (const Case& c : cases) {
    std::vector<std::string> words{"lwfixture"};
    // The program name takes argv[0], so the case without arguments still passes a count of 1.
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must be complete by now: a later
    // insertion could move the strings and leave argv dangling.
    for (std::string& w : words) argv.push_back(w.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exit = lwfix::RunFixtureWriter(static_cast<int>(argv.size()), argv.data());
    // Both captures end before the first expectation, so that a failure message is printed and not
    // swallowed by the capture.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(exit, c.exit) << what;
    const std::string& usage = c.usageOnStdout ? out : err;
    EXPECT_NE(usage.find("usage: lwfixture <command>"), std::string::npos) << what;
    EXPECT_NE(usage.find("  fieldmap "), std::string::npos) << what;
    EXPECT_EQ((c.usageOnStdout ? err : out), "") << what;
    // Only "--hlep" and "Arc" meet both conditions. The empty call also exits with 2, but has no
    // word to call unknown.
    EXPECT_EQ(err.find("unknown command") != std::string::npos, c.args.size() == 1 && c.exit == 2) << what;
  }
}

TEST(DataCommandsTest, ArcPacksAFolderSingleAndSplit) {
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"src/start.bin", "hello"));
  ASSERT_TRUE(dir.WriteFile(u"src/画像/背景.png", "picture"));
  ASSERT_EQ(lwfix::RunArcCommand({U8(dir / u"one.arc"), U8(dir / u"src")}), 0);
  ASSERT_EQ(lwfix::RunArcCommand({"--volume-base", "v", "--volume-ext", "dat", "--digits", "2", "--per-volume", "1",
                                  U8(dir / u"split.arc"), U8(dir / u"src")}),
            0);
  for (const char16_t* arc : {u"one.arc", u"split.arc"}) {
    plat::FileHandle h = plat::kInvalidFile;
    ArchiveEntryInfo info;
    // The entry is asked for with a backslash and an upper-case extension, though the file was
    // written with a slash and ".png"; the lookup has to bridge both.
    ASSERT_EQ(ArchiveOpenEntryByName(&h, (dir / arc).c_str(), u"画像\\背景.PNG", nullptr, &info, true), kArcOk);
    plat::CloseFile(h);
    EXPECT_EQ(info.contentSize, 7u);
    // "start.bin" begins with byte 0x73, below the lead byte of 画, so it is entry 0 and the
    // picture entry 1.
    EXPECT_EQ(info.entryNumber, 1);  // byte order of the relative paths
  }
  EXPECT_EQ(lwfix::RunArcCommand({U8(dir / u"x.arc")}), 2);
  EXPECT_EQ(lwfix::RunArcCommand({U8(dir / u"x.arc"), U8(dir / u"missing")}), 1);
}

// The index lies of `arc --break`: the entry left whole, its stated length
// or place past the end (the reader names it as the broken entry), or its
// place another entry's data (which it then reads); the check sums sealed,
// so only the lie is wrong.
TEST(DataCommandsTest, ArcBreakMakesTheIndexLieAboutOneEntry) {
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"src/a.bin", "first"));
  ASSERT_TRUE(dir.WriteFile(u"src/b.bin", "second"));
  const std::string arc = U8(dir / u"x.arc");
  // Opens and reads one entry of x.arc. When the open fails it returns before touching `data`, so
  // the caller's string keeps its old content; `info` is still worth reading for the faulty
  // entry's name.
  const auto open = [&](const char16_t* entry, ArchiveEntryInfo* info, std::string* data) {
    plat::FileHandle h = plat::kInvalidFile;
    const u32 e = ArchiveOpenEntryByName(&h, (dir / u"x.arc").c_str(), entry, nullptr, info, false);
    if (e != kArcOk) return e;
    data->resize(info->contentSize);
    u32 got = 0;
    EXPECT_TRUE(plat::ReadFile(h, data->data(), info->contentSize, &got));
    plat::CloseFile(h);
    return e;
  };
  struct {
    std::vector<std::string> args;
    u32 answer;    // of opening a.bin
    const char* data;  // a.bin's, read
  } const cases[] = {
      {{"length-past-end", arc, "A.BIN"}, kArcBadType, ""},
      {{"place-past-end", arc, "a.bin"}, kArcBadType, ""},
      {{"place-of", arc, "a.bin", "B.bin"}, kArcOk, "second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // Packed anew for each case, because --break changes the archive in place and the previous lie
    // would otherwise still be there.
    ASSERT_EQ(lwfix::RunArcCommand({U8(dir / u"x.arc"), U8(dir / u"src")}), 0);
    std::vector<std::string> args = {"--break"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(lwfix::RunArcCommand(args), 0);
    ArchiveEntryInfo info;
    std::string data;
    EXPECT_EQ(open(u"a.bin", &info, &data), c.answer);
    // For "place-of" the length has to follow the place: a.bin holds 5 bytes, but all 6 of
    // "second" are expected.
    EXPECT_EQ(data, c.data);
    // Must be checked before the next open, which reuses `info`.
    EXPECT_EQ(std::u16string(info.faultEntry), c.answer == kArcOk ? u"" : u"a.bin");
    // The other entry is untouched.
    EXPECT_EQ(open(u"b.bin", &info, &data), kArcOk);
    EXPECT_EQ(data, "second");
  }
  // "place-of" needs a second entry name and the other lies refuse one; a name the archive lacks
  // is a failure, not a usage error.
  EXPECT_EQ(lwfix::RunArcCommand({"--break", "place-of", arc, "a.bin"}), 2);
  EXPECT_EQ(lwfix::RunArcCommand({"--break", "length-past-end", arc, "a.bin", "b.bin"}), 2);
  EXPECT_EQ(lwfix::RunArcCommand({"--break", "place-of", arc, "a.bin", "none.bin"}), 1);
  EXPECT_EQ(lwfix::RunArcCommand({"--break", "place-past-end", arc, "none.bin"}), 1);
}

// Statement handler that logs the last token of each statement into the vector passed as `user`,
// or "}" for a statement without tokens. "Pos 1 2" is logged as "2".
HRESULT Count(const DefFileTokenList& tokens, u32, void* user) {
  static_cast<std::vector<std::u16string>*>(user)->push_back(tokens.empty() ? u"}" : tokens.back().text);
  return hr::Ok;
}

TEST(DataCommandsTest, DefWritesBothFormsFromUtf8) {
  lwfix::TempDir dir;
  // The source starts with a UTF-8 byte order mark, which must not end up as part of the word
  // "Skin".
  ASSERT_TRUE(dir.WriteFile(u"skin.txt", "\xEF\xBB\xBFSkin \"既定\" {\n  Pos 1 2;\n}\n"));
  ASSERT_EQ(lwfix::RunDefCommand({"--text", U8(dir / u"skin.dtax"), U8(dir / u"skin.txt")}), 0);
  ASSERT_EQ(lwfix::RunDefCommand({"--binary", U8(dir / u"skin.bin"), U8(dir / u"skin.txt")}), 0);
  // Each table ends with a row of nulls. The last field of the Skin row names the table for the
  // statements inside its block.
  static const DefFileStatement kInner[] = {
      {u"Pos", u"nn", &Count, nullptr}, {u"$EndBlock", u"", &Count, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
  static const DefFileStatement kTop[] = {{u"Skin", u"s", &Count, kInner}, {nullptr, nullptr, nullptr, nullptr}};
  std::vector<std::u16string> text, binary;
  ASSERT_EQ(LoadDefinitionFileByName((dir / u"skin.dtax").c_str(), false, kTop, nullptr, &text), hr::Ok);
  ASSERT_EQ(LoadDefinitionFileByName((dir / u"skin.bin").c_str(), true, kTop, nullptr, &binary), hr::Ok);
  EXPECT_EQ(text, (std::vector<std::u16string>{u"既定", u"2", u"}"}));
  EXPECT_EQ(binary, text);
  // The block is never closed, so the call is well formed but its input is not: 1, whereas the
  // unknown option below gives 2.
  ASSERT_TRUE(dir.WriteFile(u"bad.txt", "Skin {"));
  EXPECT_EQ(lwfix::RunDefCommand({"--binary", U8(dir / u"bad.bin"), U8(dir / u"bad.txt")}), 1);
  EXPECT_EQ(lwfix::RunDefCommand({"--json", "a", "b"}), 2);
}

// The logo and the title picture land as loose entries of gd.arc; a
// folder that cannot be made is a failure, a wrong call a usage error.
TEST(DataCommandsTest, TitleWritesTheLogoAndTheTitlePicture) {
  lwfix::TempDir dir;
  ASSERT_EQ(lwfix::RunTitleCommand({U8(dir / u"data")}), 0);
  for (const char16_t* name : {u"data/gd/logo.png", u"data/gd/TitleParts.wag"}) {
    std::vector<u8> bytes;
    EXPECT_TRUE(lwfix::ReadFileBytes(U8(dir / name), &bytes)) << U8(name);
    // A size floor is enough to rule out an empty or stub file; the pictures are not decoded here.
    EXPECT_GT(bytes.size(), 1000u) << U8(name);
  }
  // A plain file now stands where the command needs its output folder.
  ASSERT_TRUE(dir.WriteFile(u"file", "x"));
  EXPECT_EQ(lwfix::RunTitleCommand({U8(dir / u"file")}), 1);
  EXPECT_EQ(lwfix::RunTitleCommand({}), 2);
  EXPECT_EQ(lwfix::RunTitleCommand({"a", "b"}), 2);
}

}  // namespace
