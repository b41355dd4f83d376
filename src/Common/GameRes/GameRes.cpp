/*
 * Keeps the game's fixed tables (key commands, characters, picture prefixes, system voices) and
 * the lookups over them. The tables are constant and the getters hand out pointers into them, so
 * callers free nothing. A lookup that misses answers with a fallback of its own kind: a
 * placeholder text, a default value, -1 or null.
 */
#include "Common/GameRes/GameRes.h"

#include <string_view>

#include "Lib/app/Trace.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace {

// FindKeyCommand searches by mask, not by position. The last row has mask 0, so an empty mask
// gives that row's name, not "unknown".
const KeyCommandEntry kKeyCommands[kKeyCommandCount] = {
    {0x1, u"左クリック", u""},
    {0x2, u"右クリック", u""},
    {0x4, u"中クリック", u""},
    {0x8, u"選択/移動 ↑", u"上方向に移動/上の項目を選択します。"},
    {0x10, u"選択/移動 ↓", u"下方向に移動/下の項目を選択します。"},
    {0x20, u"選択/移動 ←", u"左方向に移動/左の項目を選択します。"},
    {0x40, u"選択/移動 →", u"右方向に移動/右の項目を選択します。"},
    {0x80, u"決定", u"決定します。"},
    {0x100, u"キャンセル", u"キャンセルします。"},
    {0x400, u"前切替", u"スクロール↑/前のページに切り替え。"},
    {0x800, u"次切替", u"スクロール↓/次のページに切り替え。"},
    {0x1000, u"早送り", u"押している間、テキストを早送りします。"},
    {0x2000, u"スキップモード", u"スキップモードの ON・OFF 切り替えをします。"},
    {0x4000, u"オートモード", u"オートモードの ON・OFF 切り替えをします。"},
    {0x8000, u"バックログ", u"バックログを表示します。"},
    {0x10000, u"ウインドウの表示切替", u"ウインドウ類の表示/消去を行います。"},
    {0x80000, u"設定", u"設定ダイアログを表示します。"},
    {0x100000, u"セーブ", u"セーブ画面を表示します。"},
    {0x200000, u"ロード", u"ロード画面を表示します。"},
    {0x400000, u"クイックセーブ", u"クイックセーブを行います。"},
    {0x800000, u"クイックロード", u"クイックロードを行います。"},
    {0, u"なし", u""},
};

// A list that holds only its end mark: FindCharacterByName finds no alias in it, just as with a
// null list.
const char16_t* const kNoAliases[] = {nullptr};

// Rows 3 and 4 are the game's own characters.
const CharacterEntry kCharacters[kCharacterCount] = {
    {u"その他女性", 0, 1, 1, 0xFFFFFF, kNoAliases},
    {u"その他男性", 0, 1, 1, 0xFFFFFF, kNoAliases},
    {u"その他", 1, 1, 1, 0xFFFFFF, nullptr},
    {u"アカリ", 1, 0, 1, 0xABCCFA, nullptr},
    {u"ミナト", 1, 0, 1, 0xFEDDE0, nullptr},
    {nullptr, 0, 0, 0, 0, nullptr},
};

const char16_t* const kPicturePrefixes[] = {u"bu001", u"bu002", u"bu003", u"bu004", u"bu005", u"bu006", u"bu007",
                                            u"bu008", u"bu009", u"bu010", u"bu011", u"bu012", u"bu013"};
// Added to the index in kPicturePrefixes: "bu001" gives 3 + 0 = 3 and "bu013" gives 3 + 12 = 15.
// Reordering the prefixes changes the values returned.
constexpr int kFirstPictureValue = 3;

// Indexed by event number, so the row without a file has to stay: removing it would shift the
// title and brand voices from 3 and 4 to 2 and 3.
const SystemVoiceEntry kSystemVoices[kSystemVoiceEvents] = {
    {u"SaveVoice.bin", 10}, {u"LoadVoice.bin", 10}, {nullptr, 0}, {u"TitleVoice.bin", 5}, {u"BrandVoice.bin", 5},
};

const KeyCommandEntry* FindKeyCommand(u32 low, u32 high) {
  // Joins both halves into one 64-bit mask, which must equal a row's mask exactly. Two commands
  // together, such as 0x1 | 0x2 = 0x3, match no row.
  const u64 mask = (static_cast<u64>(high) << 32) | low;
  for (const KeyCommandEntry& e : kKeyCommands) {
    if (e.mask == mask) return &e;
  }
  return nullptr;
}

// Both pointers must be non-null, since their lengths are measured first; FindCharacterByName
// checks this before it calls.
bool Equal(const char16_t* a, const char16_t* b) {
  return std::u16string_view(a, plat::StrLen16(a)) == std::u16string_view(b, plat::StrLen16(b));
}

const CharacterEntry* Row(u32 n) {
  if (n >= kCharacterCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return &kCharacters[n];
}

}  // namespace

const KeyCommandEntry* GetKeyCommandTable() { return kKeyCommands; }

const char16_t* GetKeyCommandName(u32 maskLow, u32 maskHigh) {
  const KeyCommandEntry* e = FindKeyCommand(maskLow, maskHigh);
  return e ? e->name : u"unknown";
}

const char16_t* GetKeyCommandDescription(u32 maskLow, u32 maskHigh) {
  const KeyCommandEntry* e = FindKeyCommand(maskLow, maskHigh);
  return e ? e->description : u"unknown";
}

const char16_t* GetDifficultyName(u32 n) {
  static const char16_t* const kNames[] = {u"Normal", u"Hard", u"SuperHard", u"Special"};
  return n < 4 ? kNames[n] : u"Unknown";
}

const char16_t* GetDifficultyShortName(u32 n) {
  static const char16_t* const kNames[] = {u"N", u"H", u"SH", u"Sp"};
  return n < 4 ? kNames[n] : u"Un";
}

const CharacterEntry* GetCharacterEntry(u32 n) { return Row(n); }

u32 GetCharacterDefaultColor(u32 n) {
  const CharacterEntry* e = Row(n);
  return e ? e->defaultColor : 0xFFFFFF;
}

u8 GetCharacterFlag4(u32 n) {
  const CharacterEntry* e = Row(n);
  return e ? e->listedOnSettingsPage : 0;
}

u8 GetCharacterFlag5(u32 n) {
  const CharacterEntry* e = Row(n);
  return e ? e->spare : 0;
}

u8 GetCharacterFlag6(u32 n) {
  const CharacterEntry* e = Row(n);
  return e ? e->hasVoice : 0;
}

// Does not go through Row, so a number out of range is not traced. A row within range may hold a
// null name, which is returned as it is.
const char16_t* GetCharacterName(u32 n) { return n < kCharacterCount ? kCharacters[n].name : u"unknown"; }

int FindCharacterByName(const char16_t* name) {
  if (!name) return -1;
  for (u32 i = 0; i < kCharacterCount; ++i) {
    const CharacterEntry& e = kCharacters[i];
    // A row without a name is skipped whole, its aliases included.
    if (!e.name) continue;
    if (Equal(e.name, name)) return static_cast<int>(i);
    for (const char16_t* const* a = e.aliases; a && *a; ++a) {
      if (Equal(*a, name)) return static_cast<int>(i);
    }
  }
  return -1;
}

// The case of letters is ignored and whatever follows the prefix does not matter: "BU002x" gives
// 4.
int FindPictureNamePrefix(const char16_t* name) {
  if (!name) return kPicturePrefixNone;
  const std::u16string_view text(name, plat::StrLen16(name));
  for (size_t i = 0; i < std::size(kPicturePrefixes); ++i) {
    if (plat::StartsWithNoCase(text, kPicturePrefixes[i])) return kFirstPictureValue + static_cast<int>(i);
  }
  return kPicturePrefixNone;
}

// A non-null answer can still have a null file name, as for event 2.
const SystemVoiceEntry* GetSystemVoiceEntry(u32 event) {
  if (event >= kSystemVoiceEvents) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return &kSystemVoices[event];
}

// Doubles up to 127, which gives 254; from 128 on the result stays at 255, so it never exceeds a
// byte.
u32 DoubleSystemVolume(u32 value) { return value > 127 ? 255 : value * 2; }
