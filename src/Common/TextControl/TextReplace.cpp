/*
 * Copies text into a fixed-size buffer and substitutes patterns in one pass from left to right.
 * ReplacePatterns does the work, and the other two functions only prepare its pairs and input.
 * Inserted text is not searched again, so a replacement may contain a pattern without being
 * expanded.
 */
#include "Common/TextControl/TextReplace.h"

#include <algorithm>
#include <string_view>

#include "Common/SaveControl/GlobalSave.h"
#include "Lib/app/Trace.h"

void ReplacePatterns(char16_t* destination, u32 size, const char16_t* source, const ReplacementPair* pairs, u32 count) {
  if (!destination || size < 2) return;
  const std::u16string_view text = source ? std::u16string_view(source) : std::u16string_view();
  const size_t room = size - 1;
  size_t out = 0, at = 0;
  // Copies as much as fits and returns false when the piece was cut, which ends the replacement.
  auto put = [&](std::u16string_view piece) {
    const size_t n = std::min(piece.size(), room - out);
    std::copy(piece.begin(), piece.begin() + n, destination + out);
    out += n;
    return n == piece.size();
  };
  while (at < text.size()) {
    // The earliest occurrence of any pattern in the rest of the text.
    size_t best = std::u16string_view::npos;
    const ReplacementPair* chosen = nullptr;
    for (u32 i = 0; pairs && i < count; ++i) {
      // An empty pattern would match at once without moving `at` forward, and the loop would never
      // end.
      if (!pairs[i].pattern || !pairs[i].pattern[0]) continue;
      const size_t found = text.find(pairs[i].pattern, at);
      // The strict comparison gives a tie to the earlier pair: with "a" listed before "ab", "a"
      // wins where both match.
      if (found < best) best = found, chosen = &pairs[i];
    }
    if (!chosen) break;
    if (!put(text.substr(at, best - at)) ||
        !put(chosen->replacement ? std::u16string_view(chosen->replacement) : std::u16string_view())) {
      destination[out] = u'\0';
      return;
    }
    at = best + std::char_traits<char16_t>::length(chosen->pattern);
  }
  put(text.substr(std::min(at, text.size())));
  destination[out] = u'\0';
}

void ReplaceText(char16_t* destination, u32 size, const char16_t* source, const char16_t* pattern,
                 const char16_t* replacement) {
  const ReplacementPair pair{pattern, replacement};
  ReplacePatterns(destination, size, source, &pair, 1);
}

void ReplaceNamePlaceholders(char16_t* destination, const char16_t* source, i32 length) {
  if (!destination || !source || length < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  const std::u16string_view whole(source);
  // The cut comes before the replacement, so a placeholder split by `length` stays as partial
  // text. The source must be terminated even when `length` is shorter.
  const std::u16string copy(whole.substr(0, std::min<size_t>(static_cast<size_t>(length), kNamePlaceholderTextChars - 1)));
  char16_t name1[kGlobalNameChars] = {}, name2[kGlobalNameChars] = {};
  GetGlobalName1(name1);
  GetGlobalName2(name2);
  const ReplacementPair pairs[2] = {{u"●●●", name1}, {u"■■■", name2}};
  ReplacePatterns(destination, kNamePlaceholderTextChars, copy.c_str(), pairs, 2);
}
