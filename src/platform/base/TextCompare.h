#pragma once
// Case-insensitive comparison of UTF-16 names: data names (archive entries,
// scenario files, prefixes) are matched without regard to letter case. One
// total order: code units compared after folding to lower case every letter
// with case that code page 932 holds (ASCII and full-width Latin, Greek,
// Cyrillic, Roman numerals), so writers can sort by exactly the reader's
// order.
#include <string_view>

#include "platform/base/Types.h"

namespace plat {

constexpr char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  if (c >= u'\uFF21' && c <= u'\uFF3A') return static_cast<char16_t>(c + 0x20);  // full-width Latin
  if (c >= u'\u0391' && c <= u'\u03A9' && c != u'\u03A2') return static_cast<char16_t>(c + 0x20);  // Greek
  if (c >= u'\u0410' && c <= u'\u042F') return static_cast<char16_t>(c + 0x20);  // Cyrillic
  if (c == u'\u0401') return u'\u0451';                                           // Ё
  if (c >= u'\u2160' && c <= u'\u216F') return static_cast<char16_t>(c + 0x10);  // Roman numerals
  return c;
}

// <0, 0 or >0; a shorter text that is a prefix of the other sorts first.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

}  // namespace plat
