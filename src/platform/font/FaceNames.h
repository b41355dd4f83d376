#pragma once
// The family names a font file gives itself in its name table, in every
// language: a face asked for by any of them (a Japanese name as well as the
// English one) is that face.
#include <string>
#include <vector>

#include "platform/base/Types.h"

typedef struct FT_FaceRec_* FT_Face;

namespace plat::font {

constexpr u16 kLangJapanese = 0x0411;
constexpr u16 kLangEnglishUs = 0x0409;

struct FamilyName {
  std::u16string name;
  u16 language = 0;  // Windows language id; 0 for names of other platforms
};

// Family names (name ids 1 and 16) of the face, without duplicates, in the
// order of the name table; the face's own family name when the table has
// none.
std::vector<FamilyName> ReadFamilyNames(FT_Face face);

// The name the face is known by in this program: the Japanese family name
// when there is one, else the English one, else the first.
std::u16string DisplayFamilyName(FT_Face face);

// Whether `name` is one of the face's family names (exact comparison).
bool HasFamilyName(FT_Face face, std::u16string_view name);

}  // namespace plat::font
