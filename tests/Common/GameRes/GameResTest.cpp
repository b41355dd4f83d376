/*
 * Checks the game's fixed lookup tables by calling each lookup with literal keys, without fixture
 * or shared state. What a failed lookup answers differs by function: null, the text "unknown", -1
 * or a neutral value.
 */
#include "Common/GameRes/GameRes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null would be undefined behaviour in the string constructor; as "(none)" it stays distinct
// from an empty text.
std::u16string S(const char16_t* s) { return s ? s : u"(none)"; }

TEST(GameResTest, KeyCommandNamesByMask) {
  EXPECT_EQ(S(GetKeyCommandName(0, 0)), u"なし");
  EXPECT_EQ(S(GetKeyCommandName(0x200, 0)), u"unknown");
  EXPECT_EQ(S(GetKeyCommandName(0x80, 0)), u"決定");
  EXPECT_EQ(S(GetKeyCommandName(0x80, 1)), u"unknown");  // the high word counts
  EXPECT_EQ(S(GetKeyCommandDescription(0x800000, 0)), u"クイックロードを行います。");
  EXPECT_EQ(S(GetKeyCommandDescription(0x1, 0)), u"");
  EXPECT_EQ(S(GetDifficultyName(2)), u"SuperHard");
  EXPECT_EQ(S(GetDifficultyShortName(4)), u"Un");
}

TEST(GameResTest, CharacterTable) {
  EXPECT_EQ(GetCharacterDefaultColor(3), 0xABCCFAu);
  EXPECT_EQ(GetCharacterDefaultColor(6), 0xFFFFFFu);  // traced, neutral
  EXPECT_EQ(GetCharacterFlag4(2), 1);
  EXPECT_EQ(GetCharacterFlag5(3), 0);
  EXPECT_EQ(GetCharacterFlag6(5), 0);
  EXPECT_EQ(GetCharacterFlag6(9), 0);
  EXPECT_EQ(GetCharacterEntry(6), nullptr);
  EXPECT_EQ(GetCharacterName(5), nullptr);
  EXPECT_EQ(S(GetCharacterName(7)), u"unknown");
  // Stops before row 5, whose null name could not be found again.
  for (u32 row = 0; row < 5; ++row) EXPECT_EQ(FindCharacterByName(GetCharacterName(row)), static_cast<int>(row));
  EXPECT_EQ(FindCharacterByName(u"その他"), 2);
  EXPECT_EQ(FindCharacterByName(u"ｿﾉ他"), -1);
  EXPECT_EQ(FindCharacterByName(nullptr), -1);
}

TEST(GameResTest, NameCaseAndPrefixes) {
  // Names match exactly; prefixes without regard to case.
  const std::u16string upper = u"ＡＢ";
  EXPECT_EQ(FindCharacterByName(u"アカリ"), 3);
  EXPECT_EQ(FindPictureNamePrefix(u"BU003_smile"), 5);
  EXPECT_EQ(FindPictureNamePrefix(u"bu013"), 15);
  // Shorter than a whole prefix, so nothing matches.
  EXPECT_EQ(FindPictureNamePrefix(u"bu0"), kPicturePrefixNone);
  EXPECT_EQ(FindPictureNamePrefix(nullptr), kPicturePrefixNone);
  EXPECT_EQ(GetSystemVoiceEntry(3)->voices, 5u);
  // The entry exists but has no file, unlike 5, which has no entry.
  EXPECT_EQ(GetSystemVoiceEntry(2)->file, nullptr);
  EXPECT_EQ(GetSystemVoiceEntry(5), nullptr);
  EXPECT_EQ(DoubleSystemVolume(100), 200u);
  // 200 doubled is 400, held to 255.
  EXPECT_EQ(DoubleSystemVolume(200), 255u);
}

}  // namespace
