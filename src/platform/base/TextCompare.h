#pragma once
// Case-insensitive comparison of UTF-16 names: data names (archive entries,
// scenario files, prefixes) are matched without regard to letter case. One
// total order: code units compared after folding ASCII A-Z and full-width
// Ａ-Ｚ to lower case, so writers can sort by exactly the reader's order.
#include <string_view>

#include "platform/base/Types.h"

namespace plat {

constexpr char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  if (c >= u'\uFF21' && c <= u'\uFF3A') return static_cast<char16_t>(c + 0x20);
  return c;
}

// <0, 0 or >0; a shorter text that is a prefix of the other sorts first.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

}  // namespace plat
