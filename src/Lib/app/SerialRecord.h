#pragma once
// Checked serial records: a record file of a fixed 32-byte block, raw byte
// fields and text fields, each group closed by a CRC-16 trailer. Reading
// works on the open file or on the whole file loaded into memory.
//
// Text field: u32 count c, then (only when c > 0) c + 1 bytes: the text in
// code page 932 with each byte's bits rotated (fmtkey::kSerialTextRotation),
// then zero bytes. The CRC takes in the count and the plain bytes.
#include <memory>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

// b0 in the lowest byte: b0 | b1 << 8 | b2 << 16 | b3 << 24 (low bytes only).
u32 PackBytes4(u32 b0, u32 b1, u32 b2, u32 b3);
// (low & 0xFFFF) | (high & 0xFFFF) << 16.
u32 PackWords(u32 low, u32 high);
// Copies n bytes and takes them into *state when given; always true.
bool CopyBytesCrc16(const void* source, void* destination, u32 n, u16* state);

class CSerialRecordFile {
 public:
  static constexpr u32 kBlockBytes = 32;
  static constexpr u32 kMaxTextCount = 30000;

  CSerialRecordFile() = default;
  CSerialRecordFile(const CSerialRecordFile&) = delete;
  CSerialRecordFile& operator=(const CSerialRecordFile&) = delete;

  u8* Block() { return block_; }
  u16 RunningCrc() const { return crc_; }

  HRESULT ReadBlock(plat::FileHandle file);
  HRESULT WriteBlock(plat::FileHandle file);
  void ResetCrc() { crc_ = 0; }
  HRESULT WriteCrc(plat::FileHandle file);
  // S_OK when the two stored bytes (high first) equal the running CRC, else
  // broken data (0x8007049C).
  HRESULT CheckCrc(plat::FileHandle file);
  HRESULT CheckCrcInMemory(plat::FileHandle file);

  // n <= 0 does nothing.
  HRESULT WriteBytes(plat::FileHandle file, const void* data, int n);
  HRESULT ReadBytes(plat::FileHandle file, void* data, int n);
  HRESULT ReadBytesFromMemory(plat::FileHandle file, void* data, int n);

  // A field of fixed size: c = field_bytes / 2 - 1 (a wide buffer of
  // field_bytes bytes less its terminator). A text whose code page 932 form
  // is longer than c bytes is refused before anything is written.
  HRESULT WriteTextField(plat::FileHandle file, const char16_t* text, u32 fieldBytes);
  // A field of its own size: c = twice the text's length.
  HRESULT WriteText(plat::FileHandle file, const char16_t* text);
  // Reads a field into out (out_bytes bytes), cut to fit and always
  // terminated; an empty field leaves out untouched.
  HRESULT ReadText(plat::FileHandle file, char16_t* out, u32 outBytes);
  HRESULT ReadTextFromMemory(plat::FileHandle file, char16_t* out, u32 outBytes);

  // Loads the whole file (as many bytes as it holds, read from its current
  // position, normally the start) for the memory readers. S_FALSE with
  // nothing loaded for an empty file; a short read loads nothing.
  HRESULT LoadFile(plat::FileHandle file);

 private:
  HRESULT WriteTextBytes(plat::FileHandle file, const char16_t* text, u32 count);
  HRESULT FinishText(const u8* stored, u32 count, char16_t* out, u32 outBytes);
  bool TakeFromMemory(void* data, u32 n);

  u8 block_[kBlockBytes] = {};
  u16 crc_ = 0;
  std::unique_ptr<u8[]> loaded_;
  u32 loadedSize_ = 0;
  u32 cursor_ = 0;
};
