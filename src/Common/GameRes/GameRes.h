#pragma once
// The game's own vocabulary for the engine: key commands with their names
// and descriptions, difficulty names, the character table (default text
// colours, voice and settings-page flags, name lookup), picture-name
// prefixes, and the system-voice table.
#include "platform/base/Types.h"

struct KeyCommandEntry {
  u64 mask;  // a command bit of the key assignment; 0 for "none"
  const char16_t* name;
  const char16_t* description;
};
constexpr u32 kKeyCommandCount = 22;
const KeyCommandEntry* GetKeyCommandTable();
// "unknown" when no row has exactly this mask.
const char16_t* GetKeyCommandName(u32 maskLow, u32 maskHigh);
const char16_t* GetKeyCommandDescription(u32 maskLow, u32 maskHigh);

const char16_t* GetDifficultyName(u32 n);
const char16_t* GetDifficultyShortName(u32 n);

struct CharacterEntry {
  const char16_t* name;             // none for the last row
  u8 listedOnSettingsPage;          // flag 4
  u8 spare;                         // flag 5
  u8 hasVoice;                      // flag 6
  u32 defaultColor;                 // 0xRRGGBB
  const char16_t* const* aliases;   // null-terminated list, or none
};
constexpr u32 kCharacterCount = 6;
const CharacterEntry* GetCharacterEntry(u32 n);
u32 GetCharacterDefaultColor(u32 n);
u8 GetCharacterFlag4(u32 n);
u8 GetCharacterFlag5(u32 n);
u8 GetCharacterFlag6(u32 n);
// The row's name (none for the last row), "unknown" out of range.
const char16_t* GetCharacterName(u32 n);
// The first row whose name, or one of whose aliases, equals `name` exactly; -1 for none.
int FindCharacterByName(const char16_t* name);

// The value of the first picture-name prefix ("bu001".."bu013" -> 3..15)
// that `name` starts with, without regard to letter case; 6 for none.
constexpr int kPicturePrefixNone = 6;
int FindPictureNamePrefix(const char16_t* name);

// System voices: event -> file in "gd.arc" and number of voices in it.
constexpr u32 kSystemVoiceEvents = 5;
struct SystemVoiceEntry {
  const char16_t* file;  // none for an event without voices
  u32 voices;
};
const SystemVoiceEntry* GetSystemVoiceEntry(u32 event);
// min(2 x value, 255): the system-sound volume applied to system voices.
u32 DoubleSystemVolume(u32 value);
