#pragma once
// Small text services: pattern replacement (with the two player-name
// placeholders), a code-page character counter, a copy of length-prefixed
// records through the program's byte scramble, the auto-mode wait of a text
// and a one-based table lookup.
#include "platform/base/Types.h"

struct ReplacePair {
  const char16_t* pattern;
  const char16_t* replacement;
};

// Copies `source` into `dest` (size in characters, terminator included) with
// the patterns replaced; the result is cut to size - 1 characters. Each step
// replaces the earliest occurrence of any pattern, so every occurrence of
// every pattern is replaced.
void ReplacePatterns(char16_t* dest, u32 size, const char16_t* source, const ReplacePair* pairs, u32 count);
void ReplaceText(char16_t* dest, u32 size, const char16_t* source, const char16_t* pattern,
                 const char16_t* replacement);

constexpr u32 kNamePlaceholderChars = 1024;
// "●●●" becomes the player's first name and "■■■" the second, from the global
// save. `dest` holds 1025 characters; the source is cut to 1024.
void ReplaceNamePlaceholders(char16_t* dest, const char16_t* source, i32 length);

// Characters of code-page-932 bytes (two-byte characters count one).
u32 CountMultiByteChars(const char* bytes, i32 length);

// Copies `count` records (u32 length, bytes) scrambled, optionally each with
// a terminating 0 byte (counted in its length). 0x8007000D when the
// destination runs out.
HRESULT CopyScrambledRecords(u8* dest, u32 size, const u8* source, u32 count, bool terminate);

// The auto mode's wait for a text of n characters, in milliseconds.
i32 ScaleBySettingsRate(i32 n);

// table[index - 1]; 0 for index 0 or no table.
i32 GetIndexedValue(u32 index, const i32* table);
