/*
 * Packs values into little-endian records and moves them to and from a file with a CRC trailer. A
 * RecordWriter gathers a whole record in memory before WriteChecked writes it, while a
 * RecordReader reads piece by piece and carries the CRC between calls. Reads must therefore follow
 * the written order, between Begin and End.
 */
#include "Common/TextControl/TextInfoBlock.h"

#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"

namespace textinfo {

void RecordWriter::U16(u16 v) {
  bytes_.push_back(static_cast<u8>(v));
  bytes_.push_back(static_cast<u8>(v >> 8));
}
void RecordWriter::U32(u32 v) {
  for (int k = 0; k < 4; ++k) bytes_.push_back(static_cast<u8>(v >> (8 * k)));
}
void RecordWriter::Bytes(const void* data, u32 n) {
  const u8* p = static_cast<const u8*>(data);
  if (n) bytes_.insert(bytes_.end(), p, p + n);
}

// The total grows only after both data and trailer are written; the 8-byte header adds 10.
HRESULT WriteChecked(plat::FileHandle file, const std::vector<u8>& bytes, u32* written) {
  u16 crc = 0;
  if (!WriteFileCrc16(file, bytes.data(), static_cast<u32>(bytes.size()), &crc) || !WriteCrc16Trailer(file, crc))
    return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  *written += static_cast<u32>(bytes.size()) + 2;
  return hr::Ok;
}

HRESULT WriteHeader(plat::FileHandle file, const char* tag, u32 count, u32* written) {
  RecordWriter w;
  w.Bytes(tag, 4);
  w.U32(count);
  return WriteChecked(file, w.Data(), written);
}

HRESULT RecordReader::Bytes(void* out, u32 n) {
  if (!ReadFileCrc16(file_, out, n, &crc_)) return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  consumed_ += n;
  return hr::Ok;
}
HRESULT RecordReader::U16(u16* v) {
  u8 b[2];
  const HRESULT h = Bytes(b, 2);
  *v = static_cast<u16>(b[0] | (b[1] << 8));
  return h;
}
HRESULT RecordReader::U32(u32* v) {
  u8 b[4];
  const HRESULT h = Bytes(b, 4);
  *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
  return h;
}
// The trailer is read through Bytes too, so the check runs on the CRC over data and trailer
// together.
HRESULT RecordReader::End() {
  u8 t[2];
  HRESULT h = Bytes(t, 2);
  if (Failed(h)) return h;
  if (!Crc16Checks(crc_)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  return hr::Ok;
}

HRESULT RecordReader::Header(const char* tag, u32* count) {
  Begin();
  char got[4];
  HRESULT h = Bytes(got, 4);
  if (Failed(h)) return h;
  // A wrong tag is reported after just 4 bytes, before the count is read.
  if (std::memcmp(got, tag, 4) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  // The count is stored before its CRC is verified, so callers must test the result before using
  // it.
  if (Failed(h = U32(count))) return h;
  return End();
}

}  // namespace textinfo
