// The dialog commands' texts: escapes resolved, and the formatted message
// built from a format the script wrote and arguments whose kinds a mask
// gives, with nothing of the format reaching a formatter.
#include <gtest/gtest.h>

#include "Common/TraceCapture.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"

namespace {

using AdvPart::DialogFormatArg;
using AdvPart::FormatDialogText;
using AdvPart::kDialogTextUnits;
using AdvPart::UnescapeDialogText;

DialogFormatArg Int(i32 v) { return {true, v, u""}; }
DialogFormatArg Text(const char16_t* t) { return {false, 0, t}; }

TEST(DialogText, EscapesAreResolvedAndUnknownOnesDropped) {
  struct Case {
    std::u16string in, out;
  };
  const Case cases[] = {
      {u"a\\\\b\\nc\\qd\\xe", u"a\\b\nc\"de"},
      {u"plain", u"plain"},
      {u"end\\", u"end"},  // a backslash with nothing after it
      {u"\\\\\\\\", u"\\\\"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_TRUE(UnescapeDialogText(c.in, &out));
    EXPECT_EQ(out, c.out);
  }
  // Too long: cut at 1023 characters and said so.
  lwtest::TraceCapture trace;
  std::u16string out;
  EXPECT_FALSE(UnescapeDialogText(std::u16string(1500, u'w'), &out));
  EXPECT_EQ(out.size(), kDialogTextUnits - 1);
  EXPECT_EQ(trace.Count(u"error"), 1u);
  // Exactly 1023 fit; escapes count once.
  EXPECT_TRUE(UnescapeDialogText(std::u16string(1022, u'w') + u"\\n", &out));
  EXPECT_EQ(out.size(), kDialogTextUnits - 1);
}

TEST(DialogText, ConversionsTakeArgumentsOfTheirKindOnly) {
  struct Case {
    const char16_t* format;
    std::vector<DialogFormatArg> args;
    const char16_t* out;
    size_t traced;
  };
  const Case cases[] = {
      {u"%d %s", {Int(7), Text(u"abc")}, u"7 abc", 0},
      {u"%05d|%-4d|%x|%X|%o|%u", {Int(42), Int(3), Int(255), Int(255), Int(8), Int(-1)},
       u"00042|3   |ff|FF|10|4294967295", 0},
      {u"%c%c", {Int(u'木'), Int(0x41)}, u"木A", 0},
      {u"[%6s][%-6s][%.2s]", {Text(u"ab"), Text(u"ab"), Text(u"abcd")}, u"[    ab][ab    ][ab]", 0},
      {u"100%% %ld %I64d", {Int(-5), Int(6)}, u"100% -5 6", 0},
      // Mismatched kinds and missing arguments stay as they stand.
      {u"%s and %d", {Int(7), Text(u"abc")}, u"%s and %d", 2},
      {u"%d %d", {Int(1)}, u"1 %d", 1},
      {u"%n%p%*d", {Int(1), Int(2)}, u"%n%p%*d", 3},
      {u"trailing %", {}, u"trailing %", 1},
      {u"%s", {Text(u"%d%n%s")}, u"%d%n%s", 0},  // an argument is never a format
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format)).size());
    lwtest::TraceCapture trace;
    std::u16string out;
    EXPECT_TRUE(FormatDialogText(c.format, c.args.data(), static_cast<u32>(c.args.size()), &out));
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(trace.Count(u"error"), c.traced);
  }
  // A width that would overflow the dialog is cut at its room.
  lwtest::TraceCapture trace;
  std::u16string out;
  const DialogFormatArg args[] = {Int(1), Int(2)};
  EXPECT_FALSE(FormatDialogText(u"%1000d%1000d", args, 2, &out));
  EXPECT_EQ(out.size(), kDialogTextUnits - 1);
}

}  // namespace
