#include "platform/posix/SettingsStore.h"

#include <gtest/gtest.h>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

namespace {

const std::u16string kKey = u"HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake";

// Strings are UTF-8 to the end of the line; the other kinds still read beside
// them, and a line that is not understood is skipped without losing the rest.
TEST(SettingsStoreTest, ParsesStringsBesideTheOtherKinds) {
  plat::SettingsStore store;
  store.Parse(
      "[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\r\n"
      "Data=sz:/srv/ランタン wake/ = data/\r\n"
      "Empty=sz:\n"
      "Bad=sz:\xC3\x28\n"
      "Patch=dword:00000001\n"
      "Blob=hex:01,ff\n");
  struct Case {
    const char16_t* name;
    bool found;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"Data", true, u"/srv/ランタン wake/ = data/"},
      {u"DATA", true, u"/srv/ランタン wake/ = data/"},  // names ignore case
      {u"Empty", true, u""},
      {u"Bad", false, nullptr},    // not UTF-8: skipped, not changed into other text
      {u"Patch", false, nullptr},  // a dword is not a string
      {u"Missing", false, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string text;
    EXPECT_EQ(store.GetString(kKey, c.name, &text), c.found) << plat::Utf16ToUtf8(c.name);
    if (c.found) {
      EXPECT_EQ(text, c.text);
    }
  }
  const plat::SettingsValue* patch = store.Get(kKey, u"Patch");
  ASSERT_NE(patch, nullptr);
  EXPECT_TRUE(patch->isDword);
  EXPECT_EQ(patch->bytes, (std::vector<u8>{1, 0, 0, 0}));
  ASSERT_NE(store.Get(kKey, u"Blob"), nullptr);
}

// The store says how many lines of settings it read: key lines and values
// of a known form, also values it cannot keep for want of a key (before any
// key, or under "[]", which names none); not comments nor lines of no known
// form. A load starts the count afresh.
TEST(SettingsStoreTest, CountsTheLinesOfSettingsItRead) {
  const struct {
    const char* what;
    std::string text;
    u32 read;
  } cases[] = {
      {"a key and two values", "[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\r\nA=dword:1\r\nB=sz:x\r\n", 3},
      {"comments", "#[K]\n;A=dword:1\n#B=sz:x\n", 0},
      {"values before any key", "A=dword:1\nB=sz:x\n[K]\n", 3},
      {"a key that names none", "[]\n", 0},
      {"values under a key that names none", "[K]\n[]\nA=dword:1\n[L]\nB=hex:01\n", 4},
      {"values of no known form", "[K]\nA=dword:zz\nB=text:x\nC=hex:1\nD\n=\n[\n", 1},
      {"a value with no name", "[K]\n=sz:x\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plat::SettingsStore store;
    store.Parse(c.text);
    EXPECT_EQ(store.SettingsLinesRead(), c.read);
    // What has no key is not kept.
    EXPECT_FALSE(store.HasKey(u""));
    EXPECT_EQ(store.Get(u"", u"A"), nullptr);
  }
  plat::SettingsStore store;
  store.Parse("[K]\n[]\nA=dword:1\n");
  EXPECT_TRUE(store.HasKey(u"K"));
  EXPECT_EQ(store.Get(u"K", u"A"), nullptr);  // not the key above "[]"
  lwfix::TempDir dir;
  ASSERT_TRUE(store.Load(dir / u"none.ini"));
  EXPECT_EQ(store.SettingsLinesRead(), 0u);
  ASSERT_TRUE(dir.WriteFile(u"some.ini", "[K]\nA=dword:1\n"));
  ASSERT_TRUE(store.Load(dir / u"some.ini"));
  EXPECT_EQ(store.SettingsLinesRead(), 2u);
}

// A string written and read again is the same string and the same kind;
// a text with a line break cannot be kept on one line and is refused.
TEST(SettingsStoreTest, StringsSurviveSaveAndLoad) {
  lwfix::TempDir dir;
  plat::SettingsStore store;
  ASSERT_TRUE(store.SetString(kKey, u"Install", u"/home/プレイヤー/game/"));
  store.SetDword(kKey, u"SoundOff", 0);
  EXPECT_FALSE(store.SetString(kKey, u"Voice", u"a\nb"));
  EXPECT_FALSE(store.SetString(kKey, u"Voice", std::u16string(u"a\0b", 3)));
  EXPECT_EQ(store.Get(kKey, u"Voice"), nullptr);
  ASSERT_TRUE(store.Save(dir / u"install.ini"));

  plat::SettingsStore back;
  ASSERT_TRUE(back.Load(dir / u"install.ini"));
  std::u16string text;
  ASSERT_TRUE(back.GetString(kKey, u"Install", &text));
  EXPECT_EQ(text, u"/home/プレイヤー/game/");
  EXPECT_TRUE(back.Get(kKey, u"Install")->isString);
  EXPECT_TRUE(back.Get(kKey, u"SoundOff")->isDword);
}

// One rule on both sides: a string the parser keeps is one the writer takes
// and writes back unchanged, and one the writer refuses is skipped on
// reading (the line before it stays). A line's own end (LF or CRLF) is not
// part of its value.
TEST(SettingsStoreTest, ReaderAndWriterTakeTheSameStrings) {
  const struct Case {
    const char* what;
    std::string stored;  // the value's bytes after "Data=sz:"
    bool kept;
  } cases[] = {
      {"a path", "/home/プレイヤー/game/", true},
      {"an empty text", "", true},
      {"a carriage return inside", "a\rb", false},
      {"a carriage return before a CRLF end", "a\r", false},
      {"a NUL inside", std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::SettingsStore read;
    read.Parse("[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\r\nData=sz:before\r\nData=sz:" + c.stored + "\r\n");
    std::u16string text;
    ASSERT_TRUE(read.GetString(kKey, u"Data", &text));
    EXPECT_EQ(text, c.kept ? plat::Utf8ToUtf16(c.stored) : u"before");

    plat::SettingsStore written;
    EXPECT_EQ(written.SetString(kKey, u"Data", plat::Utf8ToUtf16(c.stored)), c.kept);
    if (!c.kept) continue;
    lwfix::TempDir dir;
    ASSERT_TRUE(written.Save(dir / u"install.ini"));
    plat::SettingsStore back;
    ASSERT_TRUE(back.Load(dir / u"install.ini"));
    ASSERT_TRUE(back.GetString(kKey, u"Data", &text));
    EXPECT_EQ(text, plat::Utf8ToUtf16(c.stored));
  }
  // Texts the writer alone can be given: a line feed, and a lone surrogate
  // (which would be stored as U+FFFD and read back changed).
  for (const std::u16string& text : {std::u16string(u"a\nb"), std::u16string(1, char16_t(0xD800)) + u"x"}) {
    plat::SettingsStore written;
    EXPECT_FALSE(written.SetString(kKey, u"Data", text));
    EXPECT_EQ(written.Get(kKey, u"Data"), nullptr);
  }
}

}  // namespace
