#pragma once
// The parts that the older compiled-data readers share: a command area of
// 8-byte records {u16 opcode; u16 aux; u32 pool offset} walked by a cursor,
// a pool read by a pool cursor, and the checked section read.
//
// Positions are offsets into the reader's own buffer, so every access can be
// checked against its section; a bad offset is a traced error, never a read
// outside the buffer.
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

constexpr u32 kCdRecordSize = 8;
constexpr u32 kCdNoParameters = 0xFFFFFFFF;

struct CdRecord {
  u16 opcode = 0;
  u16 aux = 0;
  u32 poolOffset = kCdNoParameters;
};

// Little-endian field of a byte run (the caller checks the bounds).
inline u32 CdGetU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }
inline u16 CdGetU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

// Cursor over a command area and a pool that live in one owned buffer.
class CdCommandArea {
 public:
  void Bind(const u8* commands, u32 commandSize, const u8* pool, u32 poolSize);
  void Unbind();

  // The current opcode becomes the opcode at the cursor and the cursor moves
  // on by one record; at the end of the area it goes back to the start, the
  // current opcode becomes 0 and the answer is true. An empty area is always
  // at its end.
  bool Next();
  // Consecutive records from the cursor with this opcode.
  int CountSame(u16 opcode) const;

  // The cursor as an offset into the command area; false (traced, nothing
  // moved) for an offset that is not a record of the area.
  bool SetCursor(u32 offset);
  u32 Cursor() const { return cursor_; }
  CdRecord At(u32 offset) const;  // the record at a valid offset
  CdRecord Current() const { return At(cursor_); }
  u16 CurrentOpcode() const { return opcode_; }
  void SetCurrentOpcode(u16 opcode) { opcode_ = opcode; }
  u32 CommandSize() const { return commandSize_; }

  // Pool access: each read is checked against the end of the pool.
  bool SetPoolCursor(u32 offset);
  u32 PoolCursor() const { return poolCursor_; }
  u32 PoolSize() const { return poolSize_; }
  bool ReadPoolU32(u32* out);
  // n bytes from the pool cursor and a terminating zero into out[n + 1].
  HRESULT ReadBytes(char* out, int n);
  // n UTF-16 units from the pool cursor and a terminator into out[n + 1].
  HRESULT ReadWideText(char16_t* out, int n);
  // {u32 length ^ pool length key; length bytes ^ key}, decoded from code
  // page 932. A length of 0 or below gives *capacity 0. When the text and its
  // terminator need more than *capacity units the answer is E_INVALIDARG and
  // nothing is written; *capacity becomes the units needed.
  HRESULT ReadScrambledText(char16_t* out, int* capacity, u8 key);

 private:
  const u8* commands_ = nullptr;
  const u8* pool_ = nullptr;
  u32 commandSize_ = 0;
  u32 poolSize_ = 0;
  u32 cursor_ = 0;
  u32 poolCursor_ = 0;
  u16 opcode_ = 0;
};

// Reads the next `n` bytes of `data` (from *at) as a checked section: the
// CRC-16 over the section and its 2-byte trailer must be 0. A size of 0 has
// no trailer. kHrBrokenData on a mismatch, HandleEof when the data ends first.
HRESULT ReadCdSection(const u8* data, u32 size, u32* at, u32 n, bool checked);
