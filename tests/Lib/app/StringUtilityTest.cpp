/*
 * Tests the string helpers: joining and taking apart paths, parsing numbers, formatting sizes,
 * converting Shift-JIS and copying strings. Most groups run a table of inputs against expected
 * results, with the odd inputs next to the plain ones. Helpers that write into a caller's buffer
 * are also checked for what they must leave alone. Where a helper reports a problem through the
 * trace, a callback collects the lines in a local vector and is taken out again before that vector
 * goes away.
 */
#include "Lib/app/StringUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

// Makes a path printable in a failure message, a null pointer included.
std::string U8(const char16_t* s) { return s ? plat::Utf16ToUtf8(s) : std::string("(null)"); }

// The second path is applied to the first part by part: "." is dropped, ".." removes the part
// before it, and an empty part or "..." is refused. ".." may use up a relative base entirely, as
// "rel\a\" with "..\..\b" gives "b", but it cannot climb above a drive, a server or the root "/".
// A name that merely starts with two dots, such as "..x", is an ordinary part.
TEST(JoinPath, NormalisesAndJoins) {
  struct Case {
    const char16_t* base;
    const char16_t* relative;
    int result;
    const char16_t* expect;
  } cases[] = {
      {u"C:\\game\\data\\", u"qel\\start.bin", kJoinPathOk, u"C:\\game\\data\\qel\\start.bin"},
      {u"C:\\game\\data\\", u"..\\x.bin", kJoinPathOk, u"C:\\game\\x.bin"},
      {u"C:\\game\\data\\", u"D:\\other\\", kJoinPathOk, u"D:\\other\\"},
      {u"C:\\game\\data\\", u".\\a\\.\\b", kJoinPathOk, u"C:\\game\\data\\a\\b"},
      {u"C:\\", u"..\\x", kJoinPathBad, u""},
      {u"C:\\game", u"a\\\\b", kJoinPathBad, u""},
      {u"C:\\game", u"...\\b", kJoinPathBad, u""},
      {u"C:\\game", u"..x\\b", kJoinPathOk, u"C:\\game\\..x\\b"},
      {u"\\\\server\\share", u"x.bin", kJoinPathOk, u"\\\\server\\share\\x.bin"},
      {u"\\\\server", u"..\\x", kJoinPathBad, u""},
      {u"base\\dir", u"\\leading", kJoinPathOk, u"base\\dir\\leading"},  // a single leading '\' is dropped
      {u"rel\\a\\", u"..\\..\\b", kJoinPathOk, u"b"},
      {u"rel", u"..\\..\\b", kJoinPathBad, u""},
      {u"", u"", kJoinPathOk, u""},
      // Absolute paths of this system keep their root, and '/' separates too.
      {u"/home/u/data/qel\\", u"start.bin", kJoinPathOk, u"/home\\u\\data\\qel\\start.bin"},
      {u"/home/u/data/qel/", u"..\\gd\\a.png", kJoinPathOk, u"/home\\u\\data\\gd\\a.png"},
      {u"/data/", u"../../x", kJoinPathBad, u""},
      {u"/", u"x", kJoinPathOk, u"/x"},
      {u"C:\\game", u"/abs/x", kJoinPathOk, u"/abs\\x"},  // rooted second path replaces the first
  };
  for (const auto& c : cases) {
    char16_t out[64];
    EXPECT_EQ(JoinPath(out, 64, c.base, c.relative), c.result) << U8(c.base) << " + " << U8(c.relative);
    // After a refusal only the result code is compared; the content of the buffer is not part of
    // what is promised here.
    if (c.result == kJoinPathOk) {
      EXPECT_EQ(std::u16string(out), c.expect) << U8(c.base) << " + " << U8(c.relative);
    }
  }
}

TEST(JoinPath, CapacityIsNeverPassed) {
  // "C:\ab\cd" is 8 characters: capacity 9 fits it with its terminator.
  char16_t out[16];
  // The marker fills the whole array, so a character written behind the stated capacity would be
  // seen.
  for (auto& c : out) c = u'#';
  EXPECT_EQ(JoinPath(out, 9, u"C:\\ab", u"cd"), kJoinPathOk);
  EXPECT_EQ(std::u16string(out), u"C:\\ab\\cd");
  for (auto& c : out) c = u'#';
  EXPECT_EQ(JoinPath(out, 8, u"C:\\ab", u"cd"), kJoinPathTooLong);
  // With capacity 8 the path would fit but its terminator would not. The call must fail without
  // touching index 8 or anything after it.
  for (int i = 8; i < 16; ++i) EXPECT_EQ(out[i], u'#') << i;
  // A kept trailing separator counts.
  EXPECT_EQ(JoinPath(out, 9, u"C:\\ab", u"cd\\"), kJoinPathTooLong);
  // "C:\ab\cd\" has 9 characters, so 10 is the smallest capacity that works.
  EXPECT_EQ(JoinPath(out, 10, u"C:\\ab", u"cd\\"), kJoinPathOk);
  EXPECT_EQ(std::u16string(out), u"C:\\ab\\cd\\");
  // No capacity and no buffer are both reported as too long, without writing.
  EXPECT_EQ(JoinPath(out, 0, u"a", u"b"), kJoinPathTooLong);
  EXPECT_EQ(JoinPath(nullptr, 10, u"a", u"b"), kJoinPathTooLong);
}

// Both functions return a pointer into the given string. Without an extension that pointer is the
// terminator, not null, so "noext" gives 5. Of several dots the last one counts: in "dir\x.tar.gz"
// the extension starts at 9.
TEST(PathParts, FileNameAndExtension) {
  struct Case {
    const char16_t* path;
    size_t nameAt;
    size_t extAt;
  } cases[] = {
      {u"a.b\\c", 4, 5},        // the '.' belongs to a folder: none
      {u".cfg", 0, 0},          // a '.' at the very start counts
      {u"a/b\\c.txt", 4, 5},
      {u"dir\\x.tar.gz", 4, 9},
      {u"noext", 0, 5},
      {u"", 0, 0},
      {u"dir\\", 4, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindFileNamePart(c.path) - c.path, static_cast<ptrdiff_t>(c.nameAt)) << U8(c.path);
    EXPECT_EQ(FindExtension(c.path) - c.path, static_cast<ptrdiff_t>(c.extAt)) << U8(c.path);
  }
  std::vector<std::u16string> lines;
  SetTraceCallback(
      [](u32, const char16_t* t, uintptr_t ctx) {
        // The context value carries the address of the vector, which the callback casts back. It
        // must therefore stay alive for as long as the callback is set.
        reinterpret_cast<std::vector<std::u16string>*>(ctx)->push_back(t);
        return 0;
      },
      reinterpret_cast<uintptr_t>(&lines));
  EXPECT_EQ(FindFileNamePart(static_cast<const char16_t*>(nullptr)), nullptr);
  EXPECT_EQ(FindExtension(static_cast<const char16_t*>(nullptr)), nullptr);
  SetTraceCallback(nullptr, 0);
  // One line from each of the two calls with null, which return null as well.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(u"error"), std::u16string::npos);

  char16_t buf[32] = u"dir.d\\file.old";
  // The new extension is given without its dot, and the dot in the folder name must not be taken
  // for the start of the old one.
  EXPECT_TRUE(ReplaceExtension(buf, u"new"));
  EXPECT_EQ(std::u16string(buf), u"dir.d\\file.new");
  char16_t buf2[32] = u"dir.d\\file";
  // With no extension to replace, the dot and the new one are appended.
  EXPECT_TRUE(ReplaceExtension(buf2, u"bin"));
  EXPECT_EQ(std::u16string(buf2), u"dir.d\\file.bin");
}

TEST(Separators, AppendAndRemove) {
  char16_t a[8] = u"x";
  EXPECT_TRUE(AppendBackslash(a));
  EXPECT_EQ(std::u16string(a), u"x\\");
  // A second call changes nothing, and a closing "/" counts as a separator as well, so neither
  // path ends up with two.
  EXPECT_TRUE(AppendBackslash(a));
  EXPECT_EQ(std::u16string(a), u"x\\");
  char16_t b[8] = u"x/";
  EXPECT_TRUE(AppendBackslash(b));
  EXPECT_EQ(std::u16string(b), u"x/");
  EXPECT_TRUE(RemoveTrailingBackslash(b));
  EXPECT_EQ(std::u16string(b), u"x");
  char16_t e[4] = u"";
  // An empty path is refused and left empty; a lone separator would turn it into a root.
  EXPECT_FALSE(AppendBackslash(e));
  EXPECT_EQ(e[1], 0);
  EXPECT_FALSE(RemoveTrailingBackslash(e));
  EXPECT_EQ(std::u16string(NullToEmpty(nullptr)), u"");
  EXPECT_EQ(std::u16string(NullToEmpty(u"t")), u"t");
}

TEST(ParseVersionNumbers, TakesExactlyCountNumbers) {
  struct Case {
    const char16_t* text;
    bool ok;
    std::vector<u32> values;
  } cases[] = {
      {u"1, 0, 2, 3", true, {1, 0, 2, 3}},
      {u"1.0.2.3", true, {1, 0, 2, 3}},
      {u"1 0.0.2.3", true, {10, 0, 2, 3}},  // white space inside a number is ignored
      {u"255.255.255.4294967295", true, {255, 255, 255, 4294967295u}},
      {u"1.0.2", false, {}},
      {u"1.0.2.3.4", false, {}},
      {u"1.0.2.3.", false, {}},
      {u"1.0.2.12345678901", false, {}},  // eleven digits
      {u"1.0.2.4294967296", false, {}},
      {u"1.0.x.3", false, {}},
      {u"1..2.3", false, {}},
      {u"", false, {}},
  };
  for (const auto& c : cases) {
    // The fifth element is a marker: whatever the text holds, four numbers are the most that may
    // be written.
    u32 v[5] = {99, 99, 99, 99, 99};
    EXPECT_EQ(ParseVersionNumbers(c.text, 4, v), c.ok) << U8(c.text);
    // The test of c.ok keeps the loop from indexing the empty list of a failing case.
    for (size_t i = 0; c.ok && i < 4; ++i) EXPECT_EQ(v[i], c.values[i]) << U8(c.text) << " #" << i;
    EXPECT_EQ(v[4], 99u) << "wrote past count: " << U8(c.text);
  }
  // With a count of 0 the empty text is exactly right, and the output pointer is not needed.
  EXPECT_TRUE(ParseVersionNumbers(u"", 0, nullptr));
}

TEST(DigitTexts, TestsAndParsers) {
  // An empty text passes both digit tests, so a caller who needs at least one digit has to check
  // for that separately.
  EXPECT_TRUE(IsDigitString(u""));
  EXPECT_TRUE(IsDigitString(u"0123456789"));
  EXPECT_FALSE(IsDigitString(u"12a"));
  EXPECT_FALSE(IsDigitString(u"\uFF11"));  // full-width digits are not decimal digits here
  EXPECT_TRUE(IsHexString(u""));
  EXPECT_TRUE(IsHexString(u"09afAF"));
  EXPECT_FALSE(IsHexString(u"0x1"));
  EXPECT_EQ(ParseHex(u"1A2b"), 0x1A2Bu);
  EXPECT_EQ(ParseHex(u"FFFFFFFF"), 0xFFFFFFFFu);
  // One wrong character makes the whole result 0 instead of 0x12. As a real zero looks the same,
  // the text must be tested first where the difference matters.
  EXPECT_EQ(ParseHex(u"12g"), 0u);
  EXPECT_EQ(ParseHex(u""), 0u);
  // Spaces are skipped, so this is binary 1011, or 11. The next case stops at the "x" and keeps
  // what came before it, binary 110, or 6, unlike ParseHex.
  EXPECT_EQ(ParseBinaryDigits(u"1 0 1 1"), 11u);
  EXPECT_EQ(ParseBinaryDigits(u"110x1"), 6u);
  EXPECT_EQ(ParseBinaryDigits(u""), 0u);

  char16_t t[] = u"MiXeD 1.Txt";
  StrToUpper(t);
  EXPECT_EQ(std::u16string(t), u"MIXED 1.TXT");
  StrToLower(t);
  EXPECT_EQ(std::u16string(t), u"mixed 1.txt");
}

// The value is divided by 1024 until it falls below that: 1023 stays without a unit, 1536 becomes
// 1.50K. The largest 64-bit number is just under 16 times 2 to the power of 60, and rounding to
// two places shows it as 16.00E.
TEST(FormatByteSize, StepsBy1024) {
  struct Case {
    u64 bytes;
    const char16_t* expect;
  } cases[] = {
      {0, u"0.00"},           {512, u"512.00"},  {1023, u"1023.00"},
      {1024, u"1.00K"},       {1536, u"1.50K"},  {1048576, u"1.00M"},
      {0xFFFFFFFFFFFFFFFFull, u"16.00E"},
  };
  for (const auto& c : cases) {
    char16_t out[32];
    EXPECT_TRUE(FormatByteSize(out, c.bytes));
    EXPECT_EQ(std::u16string(out), c.expect) << c.bytes;
  }
}

TEST(SjisToWide, ConvertsAndCutsLongText) {
  // The third character ends in byte 0x5E, which alone would be "^", so the conversion has to take
  // bytes in pairs and cannot look at them one at a time.
  EXPECT_EQ(std::u16string(SjisToWide("\x83\x89\x83\x93\x83\x5E\x83\x93 a\\b")), u"ランタン a\\b");
  EXPECT_EQ(std::u16string(SjisToWide(nullptr)), u"");
  std::string longText(2000, 'x');
  SjisToWide w(longText.c_str());
  std::u16string got(w.c_str());
  // Allows a result of 1023 or 1024 characters, so the test does not depend on whether the
  // terminator counts towards the limit.
  EXPECT_LE(got.size(), 1024u);
  EXPECT_GE(got.size(), 1023u);
  EXPECT_EQ(got, std::u16string(got.size(), u'x'));
  // Two-byte characters are never cut in half by the limit.
  std::string kana;
  for (int i = 0; i < 1500; ++i) kana += "\x83\x41";  // ア
  std::u16string k(SjisToWide(kana.c_str()).c_str());
  // Half a character at the cut would appear as something other than the repeated kana.
  EXPECT_EQ(k, std::u16string(k.size(), u'ア'));
}

TEST(CFixedText, FormatsOrStaysEmpty) {
  CFixedText empty;
  EXPECT_EQ(std::u16string(empty.Text()), u"");
  CFixedText t(u"%s=%d", u"n", 5);
  EXPECT_EQ(std::u16string(t.Text()), u"n=5");
  std::u16string big(1100, u'y');
  std::vector<std::u16string> lines;
  SetTraceCallback(
      [](u32, const char16_t* l, uintptr_t ctx) {
        reinterpret_cast<std::vector<std::u16string>*>(ctx)->push_back(l);
        return 0;
      },
      reinterpret_cast<uintptr_t>(&lines));
  // 1100 characters are more than the object can hold. The text then stays empty instead of being
  // cut, and the trace names the reason: 0x8007007a is the HRESULT of ERROR_INSUFFICIENT_BUFFER.
  CFixedText over(u"%s", big.c_str());
  SetTraceCallback(nullptr, 0);
  EXPECT_EQ(std::u16string(over.Text()), u"");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(u"0x8007007a"), std::u16string::npos) << plat::Utf16ToUtf8(lines.back());
  // A null format is accepted and gives an empty text.
  CFixedText none(nullptr);
  EXPECT_EQ(std::u16string(none.Text()), u"");
}

TEST(DuplicateString, CopiesIntoNewArrays) {
  char* a = DuplicateStringA("abc");
  char16_t* w = DuplicateStringW(u"déf");
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(std::u16string(w), u"déf");
  // The copies belong to the caller and come from new[], so they have to be released with
  // delete[]. A null source gives null, not an empty string.
  delete[] a;
  delete[] w;
  EXPECT_EQ(DuplicateStringA(nullptr), nullptr);
  EXPECT_EQ(DuplicateStringW(nullptr), nullptr);
}

}  // namespace
