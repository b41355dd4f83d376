#pragma once
// Small text services (pattern replacement is in TextReplace.h): a
// code-page character counter, a copy of length-prefixed
// records through the program's byte scramble, the auto-mode wait of a text
// and a one-based table lookup.
#include "platform/base/Types.h"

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
