#pragma once
// The block form shared by the range-attribute buffers: a 4-byte tag and a
// u32 record count under one CRC, then each record under its own CRC
// (CRC-16 restarted for every record, stored high byte first).
#include <vector>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

namespace textinfo {

// Little-endian record bytes.
class RecordWriter {
 public:
  void U16(u16 v);
  void U32(u32 v);
  void Bytes(const void* data, u32 n);
  const std::vector<u8>& Data() const { return bytes_; }

 private:
  std::vector<u8> bytes_;
};

// Writes `bytes` followed by their CRC; adds what it wrote to *written.
HRESULT WriteChecked(plat::FileHandle file, const std::vector<u8>& bytes, u32* written);
HRESULT WriteHeader(plat::FileHandle file, const char* tag, u32 count, u32* written);

// Reading: pieces with a running CRC, then the trailer check. Short reads
// give the file's error; a wrong tag or a CRC that fails 0x8007049C.
class RecordReader {
 public:
  explicit RecordReader(plat::FileHandle file) : file_(file) {}
  HRESULT Header(const char* tag, u32* count);
  void Begin() { crc_ = 0; }
  HRESULT U16(u16* v);
  HRESULT U32(u32* v);
  HRESULT Bytes(void* out, u32 n);
  HRESULT End();
  u32 Consumed() const { return consumed_; }

 private:
  plat::FileHandle file_;
  u16 crc_ = 0;
  u32 consumed_ = 0;
};

}  // namespace textinfo
