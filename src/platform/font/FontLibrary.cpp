/*
 * Creates the FreeType library on first need: Version and OpenFaceUncached both reach it through
 * Handle, which calls Initialize. OpenFace puts a map in front of OpenFaceUncached. Shutdown
 * refuses while FontUse objects hold the counter above zero; otherwise it closes the mapped faces,
 * then the library.
 */
#include "platform/font/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_DRIVER_H

#include <cstdlib>

#include "platform/font/FaceCatalog.h"

namespace plat::font {
namespace {

void* Alloc(FT_Memory, long size) { return std::malloc(static_cast<size_t>(size)); }
void Free(FT_Memory, void* block) { std::free(block); }
void* Realloc(FT_Memory, long, long newSize, void* block) { return std::realloc(block, static_cast<size_t>(newSize)); }

// FreeType keeps a pointer to this record for as long as the library lives, so it needs static
// storage.
FT_MemoryRec_ g_memory{nullptr, Alloc, Free, Realloc};

// Properties a FREETYPE_PROPERTIES setting could otherwise change. Hinting is
// never used, but stem darkening of the outline drivers applies to unhinted
// rendering too, so it is switched off for every driver that has it.
void SetFixedProperties(FT_Library lib) {
  // Results are ignored: a FreeType built without one of these drivers only makes that call fail.
  FT_Bool noDarkening = 1;
  for (const char* driver : {"cff", "type1", "t1cid", "autofitter"})
    FT_Property_Set(lib, driver, "no-stem-darkening", &noDarkening);
  FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
  FT_Property_Set(lib, "truetype", "interpreter-version", &interpreter);
}

}  // namespace

std::string FreeTypeVersion::Text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

FontLibrary& FontLibrary::Instance() {
  static FontLibrary library;
  return library;
}

HRESULT FontLibrary::Initialize() {
  if (library_) return hr::Ok;
  FT_Library lib = nullptr;
  if (FT_New_Library(&g_memory, &lib) != 0) return hr::Fail;
  // The drivers must be registered first, because FT_Property_Set finds them by name.
  FT_Add_Default_Modules(lib);
  // FT_Set_Default_Properties is deliberately not called: it reads the environment.
  SetFixedProperties(lib);
  library_ = lib;
  return hr::Ok;
}

bool FontLibrary::Shutdown() {
  if (fontsAlive_ != 0) return false;
  // Faces go before the library: FT_Done_Library destroys those still open, which would leave
  // dangling pointers in the map.
  for (auto& [key, face] : faces_) FT_Done_Face(face);
  faces_.clear();
  if (library_) FT_Done_Library(library_);
  library_ = nullptr;
  ReleaseFaceCatalog();
  return true;
}

FT_Library FontLibrary::Handle() {
  if (!library_) Initialize();
  return library_;
}

FreeTypeVersion FontLibrary::Version() {
  FreeTypeVersion v;
  if (FT_Library lib = Handle()) FT_Library_Version(lib, &v.major, &v.minor, &v.patch);
  return v;
}

FT_Face FontLibrary::OpenFaceUncached(const std::string& path, i32 faceIndex) {
  FT_Library lib = Handle();
  if (!lib || faceIndex < 0) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), faceIndex, &face) != 0) return nullptr;
  // Bitmap-only fonts are turned away, as they have no outlines to render.
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

FT_Face FontLibrary::OpenFace(const std::string& path, i32 faceIndex) {
  auto key = std::make_pair(path, faceIndex);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  FT_Face face = OpenFaceUncached(path, faceIndex);
  // Failures are not stored, so a later call tries the file again.
  if (face) faces_.emplace(key, face);
  return face;
}

}  // namespace plat::font
