#pragma once
// The font table: every text of the program names its font by a 32-bit face
// id, and this table maps face ids to faces. Start-up registers the built-in
// rows (the four standard faces); external faces would be loaded privately
// from the data folder after their file's MD5 is checked against the
// external-character database.
//
//   LoadEudcDatabase(dataFolder);         // first: the digests live there
//   RegisterFontTable(dataFolder);        // then the faces
//   std::unique_ptr<plat::font::Font> f = CreateFaceFont(0, 24, false, 0);
//
// Face id: high byte the kind (0 standard, 1 external single-byte, 2 external
// double-byte), low 24 bits the number. Fonts are plat::font::Font objects
// owned by whoever asked for them; main thread only.
#include <map>
#include <memory>

#include "platform/base/Types.h"
#include "platform/font/Font.h"

namespace facekind {
constexpr u32 Standard = 0, ExternalSingle = 1, ExternalDouble = 2;
}
constexpr u32 kFaceIdEnd = 0xFFFFFFFFu;     // ends a table of face records
constexpr u32 kFaceIdMax = 0x02FFFFFFu;     // higher ids are refused
constexpr u32 kFaceRecordNameUnits = 32;
constexpr u32 kFaceRecordFileUnits = 260;
// 0x80071392: a face id registered twice.
constexpr HRESULT kHrFaceAlreadyRegistered = hr::FromWin32(5010);

constexpr u32 FaceIdKind(u32 faceId) { return faceId >> 24; }
constexpr u32 MakeFaceId(u32 kind, u32 number) { return kind << 24 | (number & 0xFFFFFF); }

struct FaceRecord {
  u32 faceId = 0;
  char16_t faceName[kFaceRecordNameUnits] = {};
  char16_t fileName[kFaceRecordFileUnits] = {};  // external kinds: the font file
  u32 charset = 0;
  u32 pitchAndFamily = 0;
};

class CFontTable {
 public:
  CFontTable() = default;
  CFontTable(const CFontTable&) = delete;
  CFontTable& operator=(const CFontTable&) = delete;
  virtual ~CFontTable();

  // Removes the private font files of the external faces, then every face.
  void UnregisterAll();
  // Checks, loads and verifies one face, then keeps it. `md5` is the expected
  // digest of an external face's file (ignored for standard faces).
  HRESULT RegisterFace(const FaceRecord* record, const u8* md5);
  const FaceRecord* FindFace(u32 faceId) const;
  const FaceRecord* FindFaceByKind(u32 kind, u32 number) const;
  size_t Count() const { return faces_.size(); }

 private:
  std::map<u32, FaceRecord> faces_;
};

CFontTable& TheFontTable();

// The built-in rows, ended by kFaceIdEnd.
const FaceRecord* BuiltInFaceTable();

// Registers the built-in rows; 0, or 0x80040202 when some face was refused.
HRESULT RegisterFontTable(const char16_t* dataFolder);
// The same for a given table (ended by kFaceIdEnd).
HRESULT RegisterFontTableRows(const char16_t* dataFolder, const FaceRecord* rows);
void ReleaseFontTable();
const FaceRecord* GetFaceRecord(u32 faceId);

// A new font of a registered face (null when none can be made). `height` is
// the cell height in pixels; the vertical form puts '@' before the face name.
std::unique_ptr<plat::font::Font> CreateFaceFont(u32 faceId, i32 height, bool vertical, i32 weight);
// 0 when the MD5 of the whole file equals `md5`, 0x8007049C when it differs.
HRESULT VerifyFontFileMd5(const char16_t* path, const u8* md5);
// "Standard", "xternalSingle", "ExternalDouble" or "unknown".
const char16_t* FaceKindName(u32 kind);

// Where fonts come from: the font layer, unless a test puts its own fonts in.
using FaceFontFactory = HRESULT (*)(const plat::font::FontDesc& desc, std::unique_ptr<plat::font::Font>* out);
void SetFaceFontFactory(FaceFontFactory factory);
