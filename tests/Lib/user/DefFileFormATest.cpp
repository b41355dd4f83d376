/*
 * Loads small definition files in their text and binary forms and checks which handlers run, with
 * which tokens, and which messages come out. The loader looks a statement's name up in a table,
 * checks its arguments against the format string and calls the handler; a block start switches to
 * the inner table until the block ends. Record and Collect write what they receive into one Seen
 * object passed as the user pointer, and Load clears it before each run. Calls and messages
 * therefore belong to the last load alone, and a test that compares two loads must copy them
 * first.
 */
#include "Lib/user/DefFileFormA.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

namespace {

using lwfix::Id;
using lwfix::Num;
using lwfix::Str;

// Everything the handlers and the error sink saw.
struct Seen {
  std::vector<std::string> calls;     // "name/kind: token|token|..."
  std::vector<std::string> messages;
  HRESULT failWith = hr::Ok;          // answer of the handler named "Fail"
};

// A block end arrives with an empty token list and is recorded as $EndBlock. The kind is 0 for a
// statement, 1 for a block start and 2 for a block end. Each argument is followed by its type, 0
// for an identifier, 1 for a string and 2 for a number, so "Pos 1 2;" becomes "Pos/0:1#2|2#2".
HRESULT Record(const DefFileTokenList& tokens, u32 kind, void* user) {
  auto* seen = static_cast<Seen*>(user);
  std::string line = (tokens.empty() ? std::string("$EndBlock") : plat::Utf16ToUtf8(tokens[0].text)) + "/" +
                     std::to_string(kind) + ":";
  for (size_t i = 1; i < tokens.size(); ++i) {
    line += (i > 1 ? "|" : "") + plat::Utf16ToUtf8(tokens[i].text) + "#" + std::to_string(tokens[i].type);
  }
  seen->calls.push_back(line);
  if (!tokens.empty() && plat::Utf16ToUtf8(tokens[0].text) == "Fail") return seen->failWith;
  return hr::Ok;
}

void Collect(const SourcePos*, const char16_t* message, void* user) {
  static_cast<Seen*>(user)->messages.push_back(plat::Utf16ToUtf8(message));
}

// Only these names are known inside a Skin block, and the $EndBlock row receives its end. The null
// row ends the table.
const DefFileStatement kInner[] = {
    {u"DefaultPosition", u"nn", &Record, nullptr},
    {u"Option", u"*", &Record, nullptr},
    {u"$EndBlock", u"", &Record, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// In a format, n takes a number, s a string, i an identifier, ? one argument of any type and * any
// number of them; an empty format takes none. The letter z is invalid, but this shows only when a
// Bad statement is read. The last field is the table for the inside of a block, and a statement
// without one may not open a block.
const DefFileStatement kTable[] = {
    {u"Skin", u"s", &Record, kInner},
    {u"Pos", u"nn", &Record, nullptr},
    {u"Any", u"?", &Record, nullptr},
    {u"Plain", u"", &Record, nullptr},
    {u"Ident", u"i", &Record, nullptr},
    {u"Five", u"nnnnn", &Record, nullptr},
    {u"Bad", u"z", &Record, nullptr},
    {u"Fail", u"*", &Record, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

class DefFileTest : public ::testing::Test {
 protected:
  HRESULT Load(std::string_view bytes, bool binary) {
    // Kept across the reset because a test sets it before loading.
    const HRESULT failWith = seen_.failWith;
    seen_ = Seen{};
    seen_.failWith = failWith;
    dir_.WriteFile(u"def", bytes);
    plat::File f;
    EXPECT_TRUE(f.Open(dir_ / u"def", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
    return LoadDefinitionFile(f.Get(), static_cast<u32>(bytes.size()), binary, kTable, &Collect, &seen_);
  }
  // The text form is read as code page 932. Tests with a lone lead byte call Load directly, since
  // such a byte is not valid UTF-8.
  HRESULT LoadText(std::string_view utf8) { return Load(plat::Utf16ToCp932(plat::Utf8ToUtf16(utf8)), false); }
  HRESULT LoadImage(const lwfix::FixtureImage& img) {
    return Load(std::string_view(reinterpret_cast<const char*>(img.Bytes().data()), img.Size()), true);
  }
  lwfix::TempDir dir_;
  Seen seen_;
};

TEST_F(DefFileTest, SkinExampleCallsTheHandlersInFileOrder) {
  ASSERT_EQ(LoadText("Skin \"default\" {\n"
                     "    DefaultPosition 16 600;   # a comment\n"
                     "    Option a b c;\n"
                     "}\n"),
            hr::Ok);
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"Skin/1:default#1", "DefaultPosition/0:16#2|600#2",
                                                   "Option/0:a#0|b#0|c#0", "$EndBlock/2:"}));
  EXPECT_TRUE(seen_.messages.empty());
}

TEST_F(DefFileTest, BothFormsGiveTheSameStatements) {
  // Numbers reach the handler as text, so 0x1F and + must come through unchanged, and the
  // delimiters inside the strings must not end a token.
  const std::vector<lwfix::DefStatementSource> source = {
      {kDefStatement, {Id(u"Pos"), Num(u"0x1F"), Num(u"-12")}},
      {kDefBlockStart, {Id(u"Skin"), Str(u"ウィンドウ；{}#")}},
      {kDefStatement, {Id(u"Option"), Str(u"全角テキスト"), Id(u"_x1"), Num(u"+"), Str(u"")}},
      {kDefStatement, {Id(u"DefaultPosition"), Num(u"0b101"), Num(u"0o17")}},
      {kDefBlockEnd, {}},
      {kDefStatement, {Id(u"Plain")}},
  };
  ASSERT_EQ(Load(lwfix::BuildDefText(source), false), hr::Ok);
  const auto fromText = seen_.calls;
  ASSERT_EQ(fromText.size(), 6u);
  EXPECT_EQ(fromText[1], "Skin/1:ウィンドウ；{}##1");
  ASSERT_EQ(LoadImage(lwfix::BuildDefBinary(source)), hr::Ok);
  EXPECT_EQ(seen_.calls, fromText);
  // And the converter that goes through the reader's own statement reader.
  lwfix::FixtureImage converted;
  std::string error;
  ASSERT_TRUE(lwfix::ConvertDefTextToBinary(lwfix::BuildDefText(source), &converted, &error)) << error;
  EXPECT_EQ(converted.Bytes(), lwfix::BuildDefBinary(source).Bytes());
}

struct TextCase {
  const char* text;
  HRESULT result;
  const char* message;  // the one message reported, or "" for none
};

TEST_F(DefFileTest, TextFaultsAreReportedWithTheirLines) {
  const HRESULT broken = kHrBrokenData;
  const std::vector<TextCase> cases = {
      {"Unknown;", hr::Fail, "1 行目 : Unknown は無効な識別子です。"},
      {"\n\nPos 1;", hr::Fail, "3 行目 : Pos の引数が足りません。"},
      {"Pos 1 x;", broken, "1 行目 : Pos : 第 2 引数は数値でなければなりません。"},
      {"Skin 5 {}", broken, "1 行目 : Skin : 第 1 引数は文字列でなければなりません。"},
      {"Ident \"s\";", broken, "1 行目 : Ident : 第 1 引数は識別子でなければなりません。"},
      {"# only\n}", broken, "対応するブロック開始がありません。"},
      {"Skin \"a\" {\n  Option;\n", broken, "3 行目 : ブロック終端がありません。予期しないファイル終端です。"},
      {"Pos 1\n 2", broken, "2 行目 : ステートメント終端 ';' がありません。予期しないファイル終端です。"},
      {"Plain;b;", broken, "1 行目 : \";b\" は使用できない文字を含んでいます。"},
      {"Pos 012 1;", broken, "1 行目 : \"012\" は使用できない文字を含んでいます。"},
      {"Pos 0r11223344 1;", broken, "1 行目 : \"0r11223344\" は使用できない文字を含んでいます。"},
      {"Pos 1 2 {", broken, "1 行目 : 無効なブロック開始 '{' です。"},
      {"Bad 1;", broken, "Bad : フォーマット定義に無効な文字 z が含まれています。"},
      {"\n;", broken, "2 行目 : ステートメント名がありません。"},
      {"Skin \"a\" { Pos 1 2; }", hr::Fail, "1 行目 : Pos は無効な識別子です。"},
      {"Option \"a\nb\";\nUnknown;", hr::Fail, "1 行目 : Option は無効な識別子です。"},
      {"Skin \"a\" { Option \"x\ny\";\n Nope; }", hr::Fail, "2 行目 : Nope は無効な識別子です。"},
      {"Plain 日本;", broken, ""},                               // a double-byte character outside a string
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LoadText(c.text), c.result);
    if (*c.message) {
      // Comparing the whole list also shows that loading stops at the first fault: after the
      // refused Option, the Unknown on the next line adds no message.
      EXPECT_EQ(seen_.messages, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(seen_.messages.empty());
    }
  }
  // A lead byte as the last byte, inside a string; a token over 260 bytes.
  EXPECT_EQ(Load("Any \"\x82", false), broken);
  EXPECT_EQ(LoadText("Any " + std::string(261, 'a') + ";"), broken);
  // The quotes do not count towards the limit of 260 bytes.
  EXPECT_EQ(LoadText("Any \"" + std::string(260, 'a') + "\";"), hr::Ok);
}

// The text is read a character at a time: a lead byte that ends the file is
// an error wherever it stands, also inside a comment, and a statement whose
// ';' is followed by such a byte never reaches its handler.
TEST_F(DefFileTest, ALeadByteAtTheEndFailsEverywhere) {
  const HRESULT broken = static_cast<HRESULT>(0x8007049C);
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> calls;
  } cases[] = {
      {"inside a comment", "Plain;\n# a comment \x82", {"Plain/0:"}},
      {"right after the terminator", "Plain;\x82", {}},
      {"right after a block start", "Skin \"a\" {\x82", {}},
      {"after a word", "Plain a\x82", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.bytes, false), broken);
    EXPECT_EQ(seen_.calls, c.calls);
  }
  // A double-byte character whose second byte is a line feed or a quote
  // stays inside the comment.
  ASSERT_EQ(Load("# \x82\n Plain;\n", false), hr::Ok);
  EXPECT_TRUE(seen_.calls.empty());
  // The comment runs on to the line feed after Plain, so only Any is called. Its ';' is the last
  // byte of the file, which is allowed.
  ASSERT_EQ(Load("# \x82\nPlain;\nAny 1;", false), hr::Ok);
  EXPECT_EQ(seen_.calls, std::vector<std::string>{"Any/0:1#2"});
}

TEST_F(DefFileTest, SurplusArgumentsAreReportedOnceEachAndTolerated) {
  ASSERT_EQ(LoadText("Any 1 2;\nPlain;"), hr::Ok);
  EXPECT_EQ(seen_.messages, std::vector<std::string>{"1 行目 : Any の引数が多すぎます。"});
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"Any/0:1#2|2#2", "Plain/0:"}));
  ASSERT_EQ(LoadText("Plain a b;"), hr::Ok);
  // One message for a and one for b, since each load starts with an empty list.
  EXPECT_EQ(seen_.messages.size(), 2u);
}

TEST_F(DefFileTest, BlanksCommentsAndNumbers) {
  EXPECT_EQ(LoadText("  # nothing here\n\t\r\n# at all"), hr::Ok);
  EXPECT_TRUE(seen_.calls.empty());
  EXPECT_EQ(LoadText("Five 0x1F 0b101 0o17 -12 +; Five 00 - 1 0XaB 0B1;"), hr::Ok);
  EXPECT_EQ(seen_.calls.size(), 2u);
  // A quote right after a word starts the next token.
  EXPECT_EQ(LoadText("Any abc\"x y\";"), hr::Ok);
  EXPECT_EQ(seen_.calls, std::vector<std::string>{"Any/0:abc#0|x y#1"});
  plat::File f;
  EXPECT_EQ(LoadDefinitionFile(plat::kInvalidFile, 1, false, kTable, nullptr, nullptr), hr::InvalidArg);
  dir_.WriteFile(u"empty", "");
  ASSERT_TRUE(f.Open(dir_ / u"empty", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  // A size of 0 is invalid even with an open file, whereas a file holding only blanks and comments
  // loads with hr::Ok.
  EXPECT_EQ(LoadDefinitionFile(f.Get(), 0, false, kTable, nullptr, nullptr), hr::InvalidArg);
}

TEST_F(DefFileTest, FailingHandlerEndsTheLoadWithItsCode) {
  seen_.failWith = static_cast<HRESULT>(0x80041234u);
  EXPECT_EQ(LoadText("Plain;\nFail x;\nPlain;"), static_cast<HRESULT>(0x80041234u));
  EXPECT_EQ(seen_.calls.size(), 2u);
  seen_.failWith = hr::Ok;
}

TEST_F(DefFileTest, BinaryFaults) {
  using namespace lwfix;
  const std::vector<DefStatementSource> source = {{kDefStatement, {Id(u"Pos"), Num(u"1"), Num(u"2")}},
                                                  {kDefStatement, {Id(u"Pos"), Num(u"3"), Num(u"4")}}};
  struct BinaryCase {
    const char* what;
    void (*mutate)(FixtureImage&);
    HRESULT result;
    const char* message;
  };
  // Block names count from 0: tok[0][1] is the first argument of the first statement, and stmt[2]
  // is the end record after the two statements. A case that renews the CRC gets past that check
  // and is refused for the value itself; the version case with a stale CRC shows that the CRC is
  // checked before the version. Length 261 is one over the limit, and type 3 is one past the types
  // in use.
  const BinaryCase cases[] = {
      {"wrong magic", [](FixtureImage& i) { i.SetU8(0, 'X'); }, kHrBrokenData,
       "異なるファイル形式か、ファイルが壊れています。"},
      {"version changed, stale CRC", [](FixtureImage& i) { i.SetU32(deffield::kHeaderVersion, 0x30000); },
       kHrBrokenData, "ファイルが壊れています。"},
      {"version changed", [](FixtureImage& i) { i.SetU32(deffield::kHeaderVersion, 0x30000); i.RecomputeCrc("header"); },
       kHrBrokenData, "未対応のファイルバージョンです。"},
      {"token length 261",
       [](FixtureImage& i) { i.SetU16(i.Block("tok[0][1].head")->offset + deffield::kTokenLength, 261); i.RecomputeCrc("tok[0][1].head"); },
       kHrBrokenData, "ファイルが壊れています。"},
      {"token text changed", [](FixtureImage& i) { i.FlipByte(i.Block("tok[0][0].text")->offset); }, kHrBrokenData,
       "ファイルが壊れています。"},
      {"token type 3",
       [](FixtureImage& i) { i.SetU32(i.Block("tok[0][1].head")->offset + deffield::kTokenType, 3); i.RecomputeCrc("tok[0][1].head"); },
       kHrBrokenData, "ファイルが壊れています。"},
      {"no end record", [](FixtureImage& i) { i.Cut(i.Block("stmt[2]")->offset); }, hr::HandleEof,
       "ファイル読み込みに失敗しました。"},
      {"cut in a token", [](FixtureImage& i) { i.Cut(i.Block("tok[0][1].text")->offset + 1); }, hr::HandleEof,
       "ファイル読み込みに失敗しました。"},
      {"kind 7", [](FixtureImage& i) { i.SetU32(i.Block("stmt[0]")->offset + deffield::kStatementKind, 7); i.RecomputeCrc("stmt[0]"); },
       hr::InvalidArg, ""},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case because mutate changes the image in place.
    FixtureImage img = BuildDefBinary(source);
    c.mutate(img);
    EXPECT_EQ(LoadImage(img), c.result);
    if (*c.message) {
      EXPECT_EQ(seen_.messages, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(seen_.messages.empty());
    }
  }
  // The dispatch messages of a binary file carry line 1.
  EXPECT_EQ(LoadImage(BuildDefBinary({source[0], {kDefStatement, {Id(u"Pos"), Num(u"3")}}})), hr::Fail);
  EXPECT_EQ(seen_.messages, std::vector<std::string>{"1 行目 : Pos の引数が足りません。"});
  // The first statement was handled before the second failed, so a failed load can already have
  // called handlers.
  EXPECT_EQ(seen_.calls.size(), 1u);
}

TEST(ParseIntLiteralTest, Forms) {
  struct Case {
    const char16_t* text;
    i32 value;
  };
  // Decimals skip leading blanks, stop at the first other character and are clamped to the range
  // of i32. After a base prefix one bad digit makes the whole value 0, as in 0b102, and hex keeps
  // its 32 bits, so 0xFFFFFFFF is -1. 0r takes byte pairs lowest byte first and ignores those
  // after the fourth, so 0r1122334455 gives 0x44332211; the text reader refuses such a literal.
  const Case cases[] = {
      {u"42", 42},          {u"-12", -12},          {u"  +7x", 7},         {u"07", 7},
      {u"007", 0},          {u"0x1F", 0x1F},        {u"0XfF", 0xFF},       {u"0b101", 5},
      {u"0b102", 0},        {u"0o17", 15},          {u"0q12", 0},          {u"0o18", 0},
      {u"0xg", 0},          {u"0r12", 0x12},        {u"0r11223344", 0x44332211},
      {u"0r1122334455", 0x44332211}, {u"99999999999", 0x7FFFFFFF}, {u"-99999999999", INT32_MIN},
      {u"0xFFFFFFFF", -1},  {u"", 0},               {u"-", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIntLiteral(c.text), c.value) << plat::Utf16ToUtf8(c.text);
  }
}

}  // namespace
