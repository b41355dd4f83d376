/*
 * Writes and reads the framing of save data: chunk headers whose size is known only after their
 * contents are written, and self-contained scrambled text blocks. Begin reserves header space and
 * remembers where it lies; the caller writes the contents through the same file, and End measures
 * them, goes back to fill in the header and returns to the end. On reading, a header must pass its
 * CRC before its tag and version are judged. Both formats store their CRC high byte first behind
 * the bytes it covers, so a reader runs one CRC over data and trailer together and tests the
 * result.
 */
#include "Common/SaveControl/SaveDataChunk.h"

#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"

namespace {

void SaveDataChunkPutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
// The top byte is widened before the shift because a value of 0x80 or more would otherwise move
// into the sign bit of an int.
u32 SaveDataChunkGetU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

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
  // The members change only after the placeholder is written, so a failed Begin leaves the
  // object's earlier state as it was.
  file_ = file;
  start_ = start;
  tag_ = tag;
  version_ = version;
  return hr::Ok;
}

HRESULT CSaveDataChunk::End() {
  if (!file_) return TraceLogHr(hr::WrongThread, LW_HERE, kTraceError, u"error");
  IRWFile* file = file_;
  // Cleared before anything can fail, so every return below leaves the chunk closed and a second
  // End is refused.
  file_ = nullptr;
  u64 end = 0;
  HRESULT h = file->GetPosition64(&end);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // A chunk begun at 100 and ended at 150 holds 36 bytes, including the headers of chunks nested
  // in it. The unsigned subtraction wraps if the file stands before the data start, which the
  // first test below catches.
  const u64 size = end - start_ - kSaveChunkHeaderSize;
  if (end < start_ + kSaveChunkHeaderSize || size > kSaveChunkMaxDataSize)
    return TraceLogHr(kHrSaveChunkTooLarge, LW_HERE, kTraceError, u"error");
  u8 header[kSaveChunkHeaderSize];
  SaveDataChunkPutU32(header, tag_);
  SaveDataChunkPutU32(header + 4, version_);
  SaveDataChunkPutU32(header + 8, static_cast<u32>(size));
  u16 crc = 0;
  Crc16(header, 12, &crc);
  header[12] = static_cast<u8>(crc >> 8);
  header[13] = static_cast<u8>(crc);
  const i64 start = static_cast<i64>(start_);
  if (Failed(h = file->SeekTo(&start, plat::kSeekBegin)) || Failed(h = file->Write(header, sizeof(header)))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Whatever is written next, such as the rest of an enclosing chunk, must follow this chunk's
  // data and not overwrite it.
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
  *tag = SaveDataChunkGetU32(header);
  *version = SaveDataChunkGetU32(header + 4);
  *size = SaveDataChunkGetU32(header + 8);
  // The outputs are already filled here, so after this error they hold unverified values.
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
  // Older versions pass, 0 included; the caller tells them apart by the returned version.
  if (v > maxVersion) return TraceLogHr(kHrSaveVersionUnsupported, LW_HERE, kTraceError, u"error");
  if (version) *version = v;
  return hr::Ok;
}

namespace {

HRESULT WriteCrcTrailer(IRWFile* file, u16 crc) {
  const u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  return file->Write(trailer, sizeof(trailer));
}

}  // namespace

HRESULT WriteSaveTextBlock(IRWFile* file, const char16_t* text, u32 length) {
  if (!file || (!text && length) || length > kSaveTextBlockMaxChars)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 head[4] = {static_cast<u8>(kSaveTextBlockMarker), static_cast<u8>(kSaveTextBlockMarker >> 8),
                static_cast<u8>(length), static_cast<u8>(length >> 8)};
  std::vector<u8> body(static_cast<size_t>(length) * 2);
  for (u32 i = 0; i < length; ++i) {
    body[2 * i] = static_cast<u8>(text[i]) ^ kSaveTextBlockScramble;
    body[2 * i + 1] = static_cast<u8>(text[i] >> 8) ^ kSaveTextBlockScramble;
  }
  u16 crc = 0;
  HRESULT h = file->WriteCrc16(head, sizeof(head), &crc);
  if (Succeeded(h)) h = WriteCrcTrailer(file, crc);
  // The text has its own CRC, started afresh. An empty text skips the write, and its trailer is
  // two zero bytes.
  crc = 0;
  if (Succeeded(h) && !body.empty()) h = file->WriteCrc16(body.data(), static_cast<u32>(body.size()), &crc);
  if (Succeeded(h)) h = WriteCrcTrailer(file, crc);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT ReadSaveTextBlock(IRFile* file, std::u16string* text) {
  if (!file || !text) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 head[6];
  u16 crc = 0;
  HRESULT h = file->ReadCrc16(head, sizeof(head), &crc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (!Crc16Checks(crc) || (head[0] | head[1] << 8) != kSaveTextBlockMarker)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  const u32 length = head[2] | head[3] << 8;
  // Two bytes more than the text, for the CRC trailer; the length was covered by the header CRC
  // checked above.
  std::vector<u8> body(static_cast<size_t>(length) * 2 + 2);
  crc = 0;
  if (Failed(h = file->ReadCrc16(body.data(), static_cast<u32>(body.size()), &crc))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (!Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  std::u16string out(length, u'\0');
  for (u32 i = 0; i < length; ++i) {
    out[i] = static_cast<char16_t>((body[2 * i] ^ kSaveTextBlockScramble) |
                                   (body[2 * i + 1] ^ kSaveTextBlockScramble) << 8);
  }
  *text = std::move(out);
  return hr::Ok;
}
