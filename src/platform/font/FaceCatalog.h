#pragma once
// Finds the font file for a requested face name, as the system font list
// would: (1) the private fonts, by any of their family names; (2) the
// substitution table, which puts free stand-in families in place of the four
// standard Japanese faces; (3) fontconfig's best match, accepted as the face
// itself only when its family is the requested one, else a substitute.
//
// The read-back name (`faceName`) is the resolved face's own family name
// (Japanese when it has one): a caller that compares it with the request sees
// a substitution exactly when one happened. The standard faces therefore
// read back as their stand-ins' names.
#include <string>
#include <string_view>

#include "platform/base/Types.h"

namespace plat::font {

enum class FaceOrigin : u8 {
  Private,     // a private font of that family
  System,      // an installed font of that family
  StandIn,     // the stand-in family of a standard face, from the substitution table
  Substitute,  // another family, picked for want of the requested one
};

struct ResolvedFace {
  std::string path;
  i32 faceIndex = 0;
  std::u16string faceName;  // the read-back name
  FaceOrigin origin = FaceOrigin::Substitute;
  // The cell height requested is the em (stand-ins, so their glyphs have the
  // size of the faces they replace); otherwise the cell spans the face's
  // Windows ascent and descent.
  bool cellIsEm = false;
};

struct StandInFace {
  std::u16string_view standardName;
  const char* family;
};

// The substitution table (four rows).
const StandInFace* StandInFaces(size_t* count);
// The row of a standard face name, or null.
const StandInFace* FindStandIn(std::u16string_view standardName);

// Resolves a face name (without a '@' prefix). `charset` 128 prefers fonts
// covering Japanese; pitch 1 (fixed) prefers monospaced ones. Fails with
// 0x80070002 only when not a single scalable font is installed.
HRESULT ResolveFace(std::u16string_view name, u8 charset, u8 pitch, ResolvedFace* out);

// Ends fontconfig and forgets the answers kept (the font library's shutdown
// calls it); the next lookup starts fontconfig again.
void ReleaseFaceCatalog();

}  // namespace plat::font
