#pragma once
// Text with patterns replaced: the player names of the global save put into
// message text ("●●●" name 1, "■■■" name 2), and the general replacement
// under it. Results are cut to the destination and always terminated.
#include "platform/base/Types.h"

struct ReplacementPair {
  const char16_t* pattern;
  const char16_t* replacement;
};

constexpr u32 kNamePlaceholderTextChars = 1025;

// The source with every occurrence of every pattern replaced (the earliest
// occurrence first); nothing is written for a size below 2.
void ReplacePatterns(char16_t* destination, u32 size, const char16_t* source, const ReplacementPair* pairs, u32 count);
void ReplaceText(char16_t* destination, u32 size, const char16_t* source, const char16_t* pattern,
                 const char16_t* replacement);
// The first `length` characters of the source (at most 1024) with the player
// names in place; the destination holds kNamePlaceholderTextChars characters.
void ReplaceNamePlaceholders(char16_t* destination, const char16_t* source, i32 length);
