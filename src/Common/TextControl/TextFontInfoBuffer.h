#pragma once
// Range attributes of message text: changes of font, size and colour
// ("FONT"), wrap indents ("INDT") and default colours ("CDCl"), each a list
// of records positioned in the message's lines (line, display column) and
// applied to a text field from a start position on. Records are kept in the
// order they were added. Indent and colour records carry a committed flag:
// only committed records are written, and reading marks every record
// committed; font records are always written.
#include <list>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

class CTextField;

struct TextFontInfo {
  u32 faceId = 0xFFFFFFFFu;  // 0xFFFFFFFF: face unchanged
  u16 line = 0, column = 0;
  u16 count = 0;
  i16 sizeCode = -1;  // 1..7 relative, -1 leave, -2 default, -3 system
  u32 colourCode = 0xFF000000u;
  u32 subColourCode = 0xFF000000u;  // shadow colour
};

namespace fontcode {
constexpr i16 Leave = -1, Default = -2, System = -3;
constexpr u32 NoChange = 0xFF000000u, DefaultColour = 0xFF000001u, SystemColour = 0xFF000002u;
}  // namespace fontcode

// A size code against the default and system sizes (0: no change).
bool FontSizeFromIndex(i32* out, i32 defaultSize, i32 systemSize, i32 code);
// A colour code against the default and system colours (-1: no change).
bool FontColorFromCode(i32* out, i32 defaultColour, i32 systemColour, u32 code);
const char16_t* FontSizeCodeName(i32 code);
// default x the code's percentage / 100, codes clamped to 1..7.
i32 ScaleFontSize(i32 defaultSize, i32 code);

class CTextFontInfoBuffer {
 public:
  virtual ~CTextFontInfoBuffer() = default;
  HRESULT Add(const TextFontInfo* record);
  void Clear() { records_.clear(); }
  HRESULT Apply(CTextField* field, u16 startLine, u16 startColumn, u8 quality, i32 defaultSize, i32 systemSize,
                i32 defaultColour, i32 systemColour, i32 defaultSubColour, i32 systemSubColour) const;
  HRESULT Save(plat::FileHandle file, u32* written) const;
  HRESULT Load(plat::FileHandle file, u32* consumed);
  HRESULT CopyFrom(const CTextFontInfoBuffer* other);
  const std::list<TextFontInfo>& Records() const { return records_; }

 private:
  std::list<TextFontInfo> records_;
};

// Indent and default-colour records share one shape: a position, a value
// (the colour value; 0 for indents) and the committed flag.
struct TextPositionInfo {
  u16 line = 0, column = 0;
  u32 value = 0;
  bool committed = false;
};

class CTextPositionInfoBuffer {
 public:
  virtual ~CTextPositionInfoBuffer() = default;
  void Clear() { records_.clear(); }
  HRESULT Commit();
  u32 CountCommitted() const;
  void ShiftLines(i32 lineOffset, i32 columnOffset);
  HRESULT AppendShifted(const CTextPositionInfoBuffer* other, i32 lineOffset, i32 columnOffset);
  HRESULT Save(plat::FileHandle file, u32* written) const;
  HRESULT Load(plat::FileHandle file, u32* consumed);
  HRESULT CopyFrom(const CTextPositionInfoBuffer* other);
  const std::list<TextPositionInfo>& Records() const { return records_; }

 protected:
  CTextPositionInfoBuffer(const char (&tag)[5], bool hasValue) : tag_(tag), hasValue_(hasValue) {}
  HRESULT AddRecord(u16 line, u16 column, u32 value);
  std::list<TextPositionInfo> records_;

 private:
  const char* tag_;
  bool hasValue_;
};

class CTextIndentInfoBuffer : public CTextPositionInfoBuffer {
 public:
  CTextIndentInfoBuffer();
  // `position`: u16 line, u16 column.
  HRESULT Add(const u16* position);
  HRESULT Apply(CTextField* field, u16 startLine, u16 startColumn) const;
};

class CTextCharDefColorInfoBuffer : public CTextPositionInfoBuffer {
 public:
  CTextCharDefColorInfoBuffer();
  HRESULT Add(const u16* position, u32 colourValue);
  HRESULT Apply(CTextField* field, u16 startLine, u16 startColumn) const;
};

// Copies a position (u16 line, u16 column) and gives its size, 4.
bool CopyIndentPosition(const u16* source, u16* dest, u32* size);
bool CopyDefColorPosition(const u16* source, u16* dest, u32* size);
// Clears the buffer and adds one record per position (colour value 0).
bool FillIndentBuffer(const u16* positions, u32 n, CTextIndentInfoBuffer* buffer, u32* size);
bool FillDefColorBuffer(const u16* positions, u32 n, CTextCharDefColorInfoBuffer* buffer, u32* size);

// Whether (line, column) lies at or after (startLine, startColumn).
constexpr bool TextPositionAtOrAfter(u16 line, u16 column, u16 startLine, u16 startColumn) {
  return line != startLine ? line > startLine : column >= startColumn;
}
