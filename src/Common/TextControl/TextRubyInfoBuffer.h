#pragma once
// Ruby ("RUBY") and hyperlink ("HYLK") ranges of message text, kept like the
// other range attributes: records positioned in the message's lines, in the
// order added, with a committed flag (only committed records are written;
// reading marks every record committed).
//
// A ruby record with a base count of 0 is a removal record: merged into
// another buffer with AppendFrom it removes the receiver's records of its
// owner key (all of them for key 0).
#include <list>
#include <string>
#include <vector>

#include "Common/TextControl/CharStyle.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

class CTextField;

constexpr u32 kTextInfoMaxPayload = 1024;  // longest ruby text or link payload read from a file

struct TextRubyInfo {
  u32 ownerKey = 0;
  u16 line = 0, column = 0;
  u16 baseCount = 0;  // 0: a removal record
  u16 type = 1;       // 0 Start, 1 Center, 2 End, 3 Distribute
  std::string text;   // code page 932
  bool committed = false;
};

class CTextRubyInfoBuffer {
 public:
  CTextRubyInfoBuffer() = default;
  virtual ~CTextRubyInfoBuffer() = default;
  // `record`'s text is given as a block: u32 length, then the bytes (null for
  // a removal record).
  HRESULT AddRecord(u32 ownerKey, u16 line, u16 column, u16 baseCount, u16 type, const void* textBlock,
                    bool committed);
  HRESULT Add(u32 ownerKey, u16 line, u16 column, u16 baseCount, u16 type, const void* textBlock);
  void Clear() { records_.clear(); }
  void RemoveByOwner(u32 ownerKey);
  void ShiftLines(i32 lineOffset, i32 columnOffset);
  HRESULT AppendFrom(const CTextRubyInfoBuffer* source, i32 lineOffset, i32 columnOffset);
  HRESULT CommitAll();
  u32 CountCommitted() const;
  HRESULT CopyFrom(const CTextRubyInfoBuffer* other);
  HRESULT Save(plat::FileHandle file, u32* written) const;
  HRESULT Load(plat::FileHandle file, u32* consumed);
  const std::list<TextRubyInfo>& Records() const { return records_; }

 private:
  std::list<TextRubyInfo> records_;
};

// Adds the ruby of every record at or after the start as ruby characters of
// the field, over the records' own positions; each takes its base's colour.
HRESULT ApplyRubyToField(const CTextRubyInfoBuffer* buffer, CTextField* field, u16 startLine, u16 startColumn,
                         u32 faceId, u16 rubySize, u16 rubyWeight, const CharStyle* style);

struct TextHyperlinkInfo {
  u32 first = 0;
  u16 line = 0, column = 0;
  u16 count = 0;
  u32 second = 0, third = 0;
  std::vector<u8> payload;
  bool committed = false;
};

class CTextHyperlinkInfoBuffer {
 public:
  virtual ~CTextHyperlinkInfoBuffer() = default;
  // `payload` may be null only when the record's payload is empty.
  HRESULT AddRecord(const TextHyperlinkInfo* record, const u8* payload, u32 payloadLength, bool committed);
  HRESULT Add(const TextHyperlinkInfo* record);
  void Clear() { records_.clear(); }
  HRESULT Apply(CTextField* field, u16 startLine, u16 startColumn) const;
  HRESULT Commit();
  u32 CountCommitted() const;
  HRESULT CopyFrom(const CTextHyperlinkInfoBuffer* other);
  HRESULT Save(plat::FileHandle file, u32* written) const;
  HRESULT Load(plat::FileHandle file, u32* consumed);
  const std::list<TextHyperlinkInfo>& Records() const { return records_; }

 private:
  std::list<TextHyperlinkInfo> records_;
};

// The link target: at most 64 characters after the text's first '?' (the
// whole text without one), the rest of the 64 filled with NULs; with
// `terminate`, dest[64] := 0. `dest` holds 65 characters.
bool ParseLinkTarget(char16_t* dest, const char16_t* text, bool terminate);
