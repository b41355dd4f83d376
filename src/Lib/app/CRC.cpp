/*
 * Reads and writes byte runs with a CRC-16 carried along, and builds the data chunk header on top.
 * A block threads one state variable through successive transfers, then ends with a two-byte
 * trailer that brings the reader's state to 0. A chunk reserves its header first, lets the caller
 * write the payload, then goes back to fill in the size. That needs a seekable file and an
 * explicit End, as destroying the chunk writes nothing.
 */
#include "Lib/app/CRC.h"

#include <array>

#include "Lib/app/File.h"
#include "Lib/app/Trace.h"

namespace {

// Entry b is the CRC of the single byte b. For b = 1, seven shifts take 0x0100 to 0x8000, and the
// eighth drops the top bit and leaves 0x1021.
constexpr std::array<u16, 256> MakeCrcTable() {
  std::array<u16, 256> t{};
  for (u32 b = 0; b < 256; ++b) {
    u32 crc = b << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    t[b] = static_cast<u16>(crc);
  }
  return t;
}
constexpr auto kCrcTable = MakeCrcTable();

}  // namespace

u16 Crc16(const void* data, u32 n, u16* state) {
  u16 crc = state ? *state : 0;
  const u8* p = static_cast<const u8*>(data);
  // The top CRC byte and the data byte choose the entry. Feeding a CRC its own high byte and then
  // its low byte gives index 0 twice, which leaves 0.
  for (u32 i = 0; i < n; ++i) crc = static_cast<u16>((crc << 8) ^ kCrcTable[((crc >> 8) ^ p[i]) & 0xFF]);
  if (state) *state = crc;
  return crc;
}

bool ReadFileCrc16(plat::FileHandle file, void* buffer, u32 n, u16* state) {
  u32 got = 0;
  if (!plat::ReadFile(file, buffer, n, &got)) {
    // Kept across the logging, so that callers turning the last error into an HRESULT still get
    // the cause of the failed read.
    u32 saved = plat::GetLastError();
    LogHResultError(LW_HERE, plat::HResultFromLastError());
    plat::SetLastError(saved);
    return false;
  }
  if (got != n) {
    TraceLog(LW_HERE, kTraceError, u"error");
    plat::SetLastError(win32err::HandleEof);
    return false;
  }
  // The state advances only after a complete transfer; a failed or short one leaves it as it was.
  Crc16(buffer, n, state);
  return true;
}

bool WriteFileCrc16(plat::FileHandle file, const void* data, u32 n, u16* state) {
  u32 written = 0;
  if (!plat::WriteFile(file, data, n, &written)) {
    u32 saved = plat::GetLastError();
    LogHResultError(LW_HERE, plat::HResultFromLastError());
    plat::SetLastError(saved);
    return false;
  }
  if (written != n) {
    TraceLog(LW_HERE, kTraceError, u"error");
    plat::SetLastError(win32err::WriteFault);
    return false;
  }
  Crc16(data, n, state);
  return true;
}

bool WriteCrc16Trailer(plat::FileHandle file, u16 crc) {
  const u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc & 0xFF)};
  return WriteFileCrc16(file, trailer, 2, nullptr);
}

// `state` must not be null and must already cover the whole block. False means either a failed
// read or a mismatch, and a mismatch sets no last error here.
bool ReadAndCheckCrc16Trailer(plat::FileHandle file, u16* state) {
  u8 trailer[2];
  if (!ReadFileCrc16(file, trailer, 2, state)) return false;
  return *state == 0;
}

HRESULT WriteDataChunkHeader(plat::FileHandle file, u32 size) {
  u16 crc = Crc16(nullptr, 0, nullptr);
  // Stored low byte first, as is the size below; only the CRC trailer goes high byte first.
  const u8 marker[2] = {static_cast<u8>(kDataChunkMarker & 0xFF), static_cast<u8>(kDataChunkMarker >> 8)};
  const u8 sizeBytes[4] = {static_cast<u8>(size), static_cast<u8>(size >> 8), static_cast<u8>(size >> 16),
                           static_cast<u8>(size >> 24)};
  if (!WriteFileCrc16(file, marker, 2, &crc) || !WriteFileCrc16(file, sizeBytes, 4, &crc) ||
      !WriteCrc16Trailer(file, crc)) {
    HRESULT h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT ReadDataChunkHeader(plat::FileHandle file, u32* size) {
  u16 crc = 0;
  u8 marker[2];
  if (!ReadFileCrc16(file, marker, 2, &crc)) return plat::HResultFromLastError();
  if (marker[0] != (kDataChunkMarker & 0xFF) || marker[1] != (kDataChunkMarker >> 8)) {
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  }
  u8 sizeBytes[4];
  if (!ReadFileCrc16(file, sizeBytes, 4, &crc)) return plat::HResultFromLastError();
  // The top byte is widened to unsigned first, because shifting a promoted int by 24 could reach
  // the sign bit.
  u32 v = sizeBytes[0] | (sizeBytes[1] << 8) | (sizeBytes[2] << 16) | (static_cast<u32>(sizeBytes[3]) << 24);
  u8 trailer[2];
  if (!ReadFileCrc16(file, trailer, 2, &crc)) return plat::HResultFromLastError();
  if (crc != 0) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  // The size is handed out only once the CRC has confirmed it; on failure the caller's variable is
  // untouched.
  if (size) *size = v;
  return hr::Ok;
}

HRESULT CDataChunk::Begin(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Finishes a chunk still open on this object. With none open End gives hr::False, which is no
  // failure.
  HRESULT h = End();
  if (Failed(h)) return h;
  i64 pos = 0;
  if (!plat::SetFilePointer(file, 0, plat::kSeekCurrent, &pos)) {
    h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The zero size is a placeholder that End overwrites in place.
  h = WriteDataChunkHeader(file, 0);
  if (Failed(h)) return h;
  start_ = static_cast<u64>(pos);
  file_ = file;
  return hr::Ok;
}

HRESULT CDataChunk::End() {
  if (file_ == plat::kInvalidFile) return hr::False;
  i64 pos = 0;
  if (!plat::SetFilePointer(file_, 0, plat::kSeekCurrent, &pos)) {
    HRESULT h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  plat::FileHandle file = file_;
  file_ = plat::kInvalidFile;  // closed whatever happens below
  // `start_` is the header's own offset: start 100 and end 158 give 158 - 100 - 8 = 50 payload
  // bytes.
  u32 size = static_cast<u32>(pos) - static_cast<u32>(start_) - kDataChunkHeaderSize;
  if (!plat::SetFilePointer(file, static_cast<i64>(start_), plat::kSeekBegin, nullptr)) {
    HRESULT h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  HRESULT h = WriteDataChunkHeader(file, size);
  // Returns to the chunk's end even if the header failed, so later writes do not land on the
  // payload. The first error is the one reported.
  if (!plat::SetFilePointer(file, pos, plat::kSeekBegin, nullptr) && Succeeded(h)) {
    h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
  }
  return Failed(h) ? h : hr::Ok;
}

HRESULT CDataChunk::BeginOnFile(IRFile* file) {
  if (!file || file->GetHandle() == plat::kInvalidFile) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Only the handle is kept, so it must stay open until End or Detach.
  return Begin(file->GetHandle());
}
