#pragma once
// The one FreeType library of the process, and its faces.
//
// The library is made with every driver but without reading the
// FREETYPE_PROPERTIES environment variable, and the properties that could
// change how outlines are rendered are set here explicitly: the same fonts
// give the same pixels on every machine with the same FreeType. Glyphs are
// loaded without hinting and without embedded bitmaps (see Font.cpp).
//
// Faces are opened once per (file, face index) and kept until Shutdown, so
// a font stays usable after its file was removed from the private set.
// Main thread only, like all text work. Start-up calls Initialize; every
// user also initialises on first use, so tests need no set-up.
#include <map>
#include <string>
#include <utility>

#include "platform/base/Types.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace plat::font {

struct FreeTypeVersion {
  i32 major = 0, minor = 0, patch = 0;
  std::string Text() const;  // "2.12.1"
  friend bool operator==(const FreeTypeVersion&, const FreeTypeVersion&) = default;
};

class FontLibrary {
 public:
  static FontLibrary& Instance();

  // Creates the library; S_OK when it exists already. E_FAIL when FreeType
  // cannot be set up.
  HRESULT Initialize();
  // Closes every face and the library and ends fontconfig; false (nothing
  // closed) while fonts made from it still exist.
  bool Shutdown();
  bool IsReady() const { return library_ != nullptr; }

  // The library (initialising it when needed); null when that fails.
  FT_Library Handle();
  FreeTypeVersion Version();

  // The face of a file, opened once and shared. Null when the file cannot be
  // read as a font or has no such face. The library keeps ownership.
  FT_Face OpenFace(const std::string& path, i32 faceIndex);
  // Opens a face that the caller owns (FT_Done_Face); for probing files.
  FT_Face OpenFaceUncached(const std::string& path, i32 faceIndex);

 private:
  friend class FontUse;
  FontLibrary() = default;
  FT_Library library_ = nullptr;
  u32 fontsAlive_ = 0;
  std::map<std::pair<std::string, i32>, FT_Face> faces_;
};

// Held by every font for its life, so the library is not closed under it.
class FontUse {
 public:
  FontUse() { ++FontLibrary::Instance().fontsAlive_; }
  ~FontUse() { --FontLibrary::Instance().fontsAlive_; }
  FontUse(const FontUse&) = delete;
  FontUse& operator=(const FontUse&) = delete;
};

}  // namespace plat::font
