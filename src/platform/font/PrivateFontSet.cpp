/*
 * Keeps font files in the order they were added, with family names read once in Add so that Find
 * needs no FreeType call. Add opens faces through FontLibrary's cache, so removing a file drops
 * only its record here.
 */
#include "platform/font/PrivateFontSet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/font/FaceNames.h"
#include "platform/font/FontLibrary.h"

namespace plat::font {

PrivateFontSet& PrivateFontSet::Instance() {
  static PrivateFontSet set;
  return set;
}

u32 PrivateFontSet::Add(const std::u16string& path) {
  const std::string file = Utf16ToUtf8(path);
  FontLibrary& lib = FontLibrary::Instance();
  FT_Face first = lib.OpenFaceUncached(file, 0);
  if (!first) {
    SetLastError(win32err::FileNotFound);
    return 0;
  }
  const i32 count = static_cast<i32>(first->num_faces);
  FT_Done_Face(first);
  File f{file, {}};
  for (i32 i = 0; i < count; ++i) {
    FT_Face face = lib.OpenFace(file, i);
    // Indices keep their gaps: if face 1 of three cannot be opened, 0 and 2 are stored and the
    // answer is 2.
    if (!face) continue;
    PrivateFace pf{file, i, {}};
    for (auto& n : ReadFamilyNames(face)) pf.familyNames.push_back(std::move(n.name));
    f.faces.push_back(std::move(pf));
  }
  if (f.faces.empty()) {
    SetLastError(win32err::InvalidData);
    return 0;
  }
  const u32 added = static_cast<u32>(f.faces.size());
  files_.push_back(std::move(f));
  return added;
}

bool PrivateFontSet::Remove(const std::u16string& path) {
  const std::string file = Utf16ToUtf8(path);
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    if (it->path == file) {
      // A reverse iterator's base() is one past its element, hence the extra step.
      files_.erase(std::next(it).base());
      return true;
    }
  }
  SetLastError(win32err::FileNotFound);
  return false;
}

void PrivateFontSet::RemoveAll() { files_.clear(); }

// Newer files win, but inside one file the lowest matching face index does. The pointer leads into
// files_, so a later Add or Remove can invalidate it.
const PrivateFace* PrivateFontSet::Find(std::u16string_view familyName) const {
  for (auto it = files_.rbegin(); it != files_.rend(); ++it)
    for (const auto& face : it->faces)
      for (const auto& n : face.familyNames)
        if (n == familyName) return &face;
  return nullptr;
}

}  // namespace plat::font
