/*
 * Checks text replacement into buffers of limited size, first with explicit pattern pairs and then
 * with the player names kept in the global save data. The name test changes that shared data, so
 * it holds a guard and resets the data at both ends.
 */
#include "Common/TextControl/TextReplace.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/SaveControl/GlobalRecordGuard.h"
#include "Common/TraceCapture.h"

namespace {

TEST(TextReplace, PatternsAndCuts) {
  char16_t out[16];
  const ReplacementPair pairs[2] = {{u"ab", u"X"}, {u"c", u"YYY"}};
  struct {
    const char16_t* source;
    u32 size;
    std::u16string expected;
  } cases[] = {
      {u"xabycz", 16, u"xXyYYYz"},       // every occurrence of every pattern
      {u"cab", 16, u"YYYX"},
      {u"plain text", 16, u"plain text"},
      {u"0123456789abcdef", 8, u"0123456"},  // cut to size - 1
      {u"1234c", 7, u"1234YY"},          // a replacement cut where the room ends
      {u"", 16, u""},
  };
  for (auto c : cases) {
    // Refilled for each case, so text left by the previous one cannot pass for a result.
    std::fill(std::begin(out), std::end(out), u'#');
    ReplacePatterns(out, c.size, c.source, pairs, 2);
    EXPECT_EQ(std::u16string(out), c.expected) << c.expected.size();
  }
  out[0] = u'#';
  // A size of 1 leaves no room for text, and the buffer is not even terminated.
  ReplacePatterns(out, 1, u"abc", pairs, 2);
  EXPECT_EQ(out[0], u'#');
  ReplaceText(out, 16, u"no pattern", u"zz", u"!");
  EXPECT_EQ(std::u16string(out), u"no pattern");
}

TEST(TextReplace, PlayerNamesFromTheGlobalSave) {
  const lwtest::GlobalRecordGuard guard;
  ResetGlobalData();
  ASSERT_TRUE(SetGlobalName1(u"ユウ"));
  char16_t out[kNamePlaceholderTextChars];
  ReplaceNamePlaceholders(out, u"●●●", 3);
  EXPECT_EQ(std::u16string(out), u"ユウ");
  // Only the first name was set after the reset, so the second placeholder becomes "--".
  ReplaceNamePlaceholders(out, u"「●●●、■■■」", 9);
  EXPECT_EQ(std::u16string(out), u"「ユウ、--」");
  // The count limits source characters, not output: the three marks and one more are read.
  ReplaceNamePlaceholders(out, u"●●●とても長い", 4);
  EXPECT_EQ(std::u16string(out), u"ユウと");
  ReplaceNamePlaceholders(out, u"x", 0);
  EXPECT_EQ(std::u16string(out), u"");
  lwtest::TraceCapture trace;
  out[0] = u'#';
  // Null text and a negative count leave the buffer alone and trace an error each, unlike a count
  // of 0, which writes an empty string.
  ReplaceNamePlaceholders(out, nullptr, 3);
  ReplaceNamePlaceholders(out, u"a", -1);
  EXPECT_EQ(out[0], u'#');
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 2u);
  ResetGlobalData();
}

}  // namespace
