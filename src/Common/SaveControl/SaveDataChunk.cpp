#include "Common/SaveControl/SaveDataChunk.h"

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"

namespace {

void PutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
u32 GetU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

}  // namespace

HRESULT CSaveDataChunk::Begin(IRWFile* file, u32 tag, u32 version) {
  if (!file || tag == 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u64 start = 0;
  HRESULT h = file->GetPosition64(&start);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const u8 placeholder[kSaveChunkHeaderSize] = {};
  if (Failed(h = file->Write(placeholder, sizeof(placeholder)))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  file_ = file;
  start_ = start;
  tag_ = tag;
  version_ = version;
  return hr::Ok;
}

HRESULT CSaveDataChunk::End() {
  if (!file_) return TraceLogHr(hr::WrongThread, LW_HERE, kTraceError, u"error");
  IRWFile* file = file_;
  file_ = nullptr;
  u64 end = 0;
  HRESULT h = file->GetPosition64(&end);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const u64 size = end - start_ - kSaveChunkHeaderSize;
  if (end < start_ + kSaveChunkHeaderSize || size > kSaveChunkMaxDataSize)
    return TraceLogHr(kHrSaveChunkTooLarge, LW_HERE, kTraceError, u"error");
  u8 header[kSaveChunkHeaderSize];
  PutU32(header, tag_);
  PutU32(header + 4, version_);
  PutU32(header + 8, static_cast<u32>(size));
  u16 crc = 0;
  Crc16(header, 12, &crc);
  header[12] = static_cast<u8>(crc >> 8);
  header[13] = static_cast<u8>(crc);
  const i64 start = static_cast<i64>(start_);
  if (Failed(h = file->SeekTo(&start, plat::kSeekBegin)) || Failed(h = file->Write(header, sizeof(header)))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const i64 back = static_cast<i64>(end);
  if (Failed(h = file->SeekTo(&back, plat::kSeekBegin))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT ReadSaveDataChunkHeader(IRFile* file, u32* tag, u32* version, u32* size, u64* dataStart) {
  if (!file || !tag || !version || !size) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 header[kSaveChunkHeaderSize];
  u16 crc = 0;
  HRESULT h = file->ReadCrc16(header, sizeof(header), &crc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *tag = GetU32(header);
  *version = GetU32(header + 4);
  *size = GetU32(header + 8);
  if (!Crc16Checks(crc)) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  if (dataStart && Failed(h = file->GetPosition64(dataStart))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT ReadExpectedSaveChunk(IRFile* file, u32 tag, u32 maxVersion, u32* version) {
  u32 got = 0, v = 0, size = 0;
  HRESULT h = ReadSaveDataChunkHeader(file, &got, &v, &size);
  if (Failed(h)) return h;
  if (got != tag) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (v > maxVersion) return TraceLogHr(kHrSaveVersionUnsupported, LW_HERE, kTraceError, u"error");
  if (version) *version = v;
  return hr::Ok;
}
