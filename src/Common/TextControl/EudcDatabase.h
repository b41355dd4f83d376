#pragma once
// The external-character database, read at start-up from the definition file
// "eudd" in the data folder: the external font files with the MD5 digest of
// each, and the placeholders that stand for external characters (a
// placeholder string names a font and a character code in it).
//
//   ExternalSingleByteFont 3 "0123456789abcdef0123456789abcdef" {
//     char "[x1]" 0x8140 0x41;          # placeholder, text code, character code
//   }
//   ExternalDoubleByteFont 0 "...";     # a font without characters
//
// Placeholders are ordered and matched without regard to letter case, by the
// same comparison the archive name index uses. Main thread only.
#include <list>
#include <map>
#include <string>

#include "Lib/app/VaunArc.h"
#include "platform/base/Types.h"

namespace eudckind {
constexpr u8 SingleByte = 0, DoubleByte = 1;
}
constexpr u32 kEudcPlaceholderUnits = 64;

struct EudcFontEntry {
  u8 kind = 0;
  u8 number = 0;
  u8 md5[16] = {};
};

struct EudcCharEntry {
  std::u16string placeholder;  // at most kEudcPlaceholderUnits
  u16 textCode = 0;            // 0 for double-byte fonts
  u8 kind = 0;
  u8 number = 0;
  u32 charCode = 0;
};

class CEudcDatabase {
 public:
  CEudcDatabase() = default;
  CEudcDatabase(const CEudcDatabase&) = delete;
  CEudcDatabase& operator=(const CEudcDatabase&) = delete;
  virtual ~CEudcDatabase() = default;

  const EudcFontEntry* FindFont(u8 kind, u8 number) const;
  bool AddFont(const EudcFontEntry* entry);
  const EudcCharEntry* FindChar(const char16_t* placeholder) const;
  bool AddChar(const EudcCharEntry* entry);
  void Clear();

  size_t FontCount() const { return fonts_.size(); }
  size_t CharCount() const { return chars_.size(); }
  // The entry the statements of the font block being read fill.
  EudcCharEntry& Current() { return current_; }

 private:
  struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return ArchiveCompareNames(a, b) < 0; }
  };
  std::map<std::u16string, EudcCharEntry, NoCaseLess> chars_;
  std::list<EudcFontEntry> fonts_;
  EudcCharEntry current_;
};

CEudcDatabase& TheEudcDatabase();

// Reads "<dataFolder>eudd" (".dtax", else ".bin") into the global database,
// without clearing it first. A text form whose last line has no line end and
// closes no statement was cut: 0x8007049C, nothing read. A file that cannot
// be read fails with its fault: the file and what ails it.
Result LoadEudcDatabase(const char16_t* dataFolder);
void ClearEudcDatabase();
HRESULT LoadEudcFile(CEudcDatabase* database, const char16_t* path, bool binary);
// For a character with a one-character placeholder: replaces it by the
// entry's character code and gives the external font's face id.
bool LookupEudcChar(char16_t* inOut, u32* faceId);
