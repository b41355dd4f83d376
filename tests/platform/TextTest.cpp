#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/Format.h"
#include "platform/base/Text.h"

namespace {

TEST(Cp932, RoundTripsBackslashKatakanaAndNecExtensions) {
  // '\' stays a backslash, half-width katakana are one byte, 0x8740 is the
  // NEC circled one, 0x8160 the wave dash that code page 932 maps to U+FF5E.
  const std::string sjis = "a\\b\xB1\xB2\x87\x40\x81\x60\x82\xA0";
  const std::u16string wide = plat::Cp932ToUtf16(sjis);
  EXPECT_EQ(wide, u"a\\b\uFF71\uFF72\u2460\uFF5E\u3042");
  EXPECT_EQ(plat::Utf16ToCp932(wide), sjis);
}

TEST(Cp932, SubstitutesWhatCannotBeConverted) {
  EXPECT_EQ(plat::Cp932ToUtf16("x\xA0y"), u"x\u30FBy");
  EXPECT_EQ(plat::Cp932ToUtf16("x\x82"), u"x\u30FB");  // lead byte at the end
  EXPECT_EQ(plat::Utf16ToCp932(u"a\u20ACb"), "a?b");     // the euro sign has no form
}

// exit() closes the main thread's descriptors before the exit handlers run,
// and a handler that traces (the program's end through exit()) converts
// text: it still converts whole, in a child process that exits.
TEST(Cp932, ConvertsInAnExitHandlerAfterTheThreadsOwnDescriptorsClosed) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (plat::Cp932ToUtf16("\x82\xA0") != u"\u3042") _exit(2);
    std::atexit([] {
      const bool whole = plat::Cp932ToUtf16("a\x82\xA0") == u"a\u3042" && plat::Utf16ToCp932(u"\u3042b") == "\x82\xA0" "b";
      _exit(whole ? 0 : 1);
    });
    std::exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Utf8, RoundTripsAndReplacesMalformedBytes) {
  EXPECT_EQ(plat::Utf16ToUtf8(plat::Utf8ToUtf16("ランタン\U0001F600")), "ランタン\U0001F600");
  EXPECT_EQ(plat::Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
}

std::u16string F(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = plat::FormatStringV(fmt, ap);
  va_end(ap);
  return s;
}

TEST(Format, ClassicConversions) {
  struct Case {
    std::u16string got, want;
  };
  const Case cases[] = {
      {F(u"%d|%i|%u", -5, 7, 4000000000u), u"-5|7|4000000000"},
      {F(u"hr=0x%08X [0x%x]", 0x80070057u, 0x1a2bu), u"hr=0x80070057 [0x1a2b]"},
      {F(u"%s(%u) : ", u"Lib\\app\\CRC", 12u), u"Lib\\app\\CRC(12) : "},
      {F(u"%S|%hs", "sjis\x82\xA0", "n"), u"sjis\u3042|n"},
      {F(u"[%5d][%-5d][%05d]", 42, 42, -42), u"[   42][42   ][-0042]"},
      {F(u"%.3s|%c|%%", u"abcdef", u'Z'), u"abc|Z|%"},
      {F(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
      {F(u"%#x", 255u), u"0xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, StopsAtTheOutputLimit) {
  std::u16string longText(5000, u'x');
  char16_t buf[plat::kFormatLimit];
  size_t n = plat::Format(buf, plat::kFormatLimit, u"%s", longText.c_str());
  EXPECT_EQ(n, plat::kFormatLimit - 1);
  EXPECT_EQ(buf[n], 0);
}

}  // namespace
