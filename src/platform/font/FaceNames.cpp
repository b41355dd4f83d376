/*
 * Reads a face's name table into a list of decoded family names, on which both the display-name
 * choice and the name test are built. Records that cannot be decoded are skipped, not treated as
 * errors. No state is kept between calls: the list is rebuilt for each question.
 */
#include "platform/font/FaceNames.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>

#include "platform/base/Text.h"

namespace plat::font {
namespace {

constexpr FT_UShort kNameFamily = 1;
constexpr FT_UShort kNameTypographicFamily = 16;

// Decodes one name record; false for encodings we do not read.
bool DecodeName(const FT_SfntName& n, std::u16string* out) {
  out->clear();
  const bool utf16be = n.platform_id == TT_PLATFORM_MICROSOFT || n.platform_id == TT_PLATFORM_APPLE_UNICODE;
  if (utf16be) {
    // Two big-endian bytes make one unit: 0x30 0x42 gives U+3042. The bound on i + 1 drops an odd
    // last byte.
    for (FT_UInt i = 0; i + 1 < n.string_len; i += 2)
      out->push_back(static_cast<char16_t>(n.string[i] << 8 | n.string[i + 1]));
    return !out->empty();
  }
  if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN) {
    // Only the ASCII part of Mac Roman is taken; other bytes make the name unusable.
    for (FT_UInt i = 0; i < n.string_len; ++i) {
      if (n.string[i] >= 0x80) return false;
      out->push_back(static_cast<char16_t>(n.string[i]));
    }
    return !out->empty();
  }
  return false;
}

}  // namespace

std::vector<FamilyName> ReadFamilyNames(FT_Face face) {
  std::vector<FamilyName> names;
  if (!face) return names;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
    if (n.name_id != kNameFamily && n.name_id != kNameTypographicFamily) continue;
    FamilyName f;
    if (!DecodeName(n, &f.name)) continue;
    // Other platforms number languages differently, so their ids must not be compared with the
    // Windows ones.
    f.language = n.platform_id == TT_PLATFORM_MICROSOFT ? n.language_id : 0;
    // The first record of a spelling sets its language; later ones are dropped along with theirs.
    const bool seen = std::any_of(names.begin(), names.end(), [&](const FamilyName& g) { return g.name == f.name; });
    if (!seen) names.push_back(std::move(f));
  }
  if (names.empty() && face->family_name) names.push_back({Utf8ToUtf16(face->family_name), 0});
  return names;
}

std::u16string DisplayFamilyName(FT_Face face) {
  const auto names = ReadFamilyNames(face);
  // Language is the outer loop, so a Japanese name wins even when the English record comes first.
  for (u16 lang : {kLangJapanese, kLangEnglishUs})
    for (const auto& n : names)
      if (n.language == lang) return n.name;
  return names.empty() ? std::u16string() : names.front().name;
}

bool HasFamilyName(FT_Face face, std::u16string_view name) {
  const auto names = ReadFamilyNames(face);
  return std::any_of(names.begin(), names.end(), [&](const FamilyName& n) { return n.name == name; });
}

}  // namespace plat::font
