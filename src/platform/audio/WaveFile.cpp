/*
 * Reads a WAVE header front to back and leaves format, data offset and data size in the caller's
 * WaveInfo. Each step relies on the file position the previous one left, so reads and skips must
 * stay in this order. ReadExact and Refuse set the last error that explains a false result.
 */
#include "platform/audio/WaveFile.h"

#include <cstring>

#include "platform/base/LastError.h"

namespace plat::audio {
namespace {

// A short read counts as failure and is reported as end of file; when ReadFile itself fails, its
// own error stays.
bool ReadExact(FileHandle f, void* p, u32 n) {
  u32 got = 0;
  if (!ReadFile(f, p, n, &got)) return false;
  if (got != n) {
    SetLastError(win32err::HandleEof);
    return false;
  }
  return true;
}

// The top byte is widened first, since shifting it as an int could reach the sign bit.
u32 Le32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }
u16 Le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

bool Refuse() {
  SetLastError(win32err::InvalidData);
  return false;
}

}  // namespace

bool ReadWaveHeader(FileHandle file, WaveInfo* info, bool pcmOnly) {
  u8 riff[12];
  if (!ReadExact(file, riff, 12)) return false;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return Refuse();
  u8 head[8];
  if (!ReadExact(file, head, 8) || std::memcmp(head, "fmt ", 4) != 0) return Refuse();
  const u32 fmtSize = Le32(head + 4);
  if (fmtSize < 16 || fmtSize > 0x10000) return Refuse();
  // At least 18 bytes, zero-filled: a 16-byte chunk has no extra size.
  u8 fmt[18] = {};
  if (!ReadExact(file, fmt, fmtSize < 18 ? fmtSize : 18)) return false;
  if (fmtSize > 18 && !SetFilePointer(file, fmtSize - 18, kSeekCurrent, nullptr)) return false;
  // Chunks are padded to an even length that the size field leaves out: a size of 19 is followed
  // by one more byte.
  if (fmtSize & 1) SetFilePointer(file, 1, kSeekCurrent, nullptr);
  PcmFormat& f = info->format;
  f.formatTag = Le16(fmt);
  f.channels = Le16(fmt + 2);
  f.samplesPerSec = Le32(fmt + 4);
  f.avgBytesPerSec = Le32(fmt + 8);
  f.blockAlign = Le16(fmt + 12);
  f.bitsPerSample = Le16(fmt + 14);
  f.extraSize = Le16(fmt + 16);
  if (!ReadExact(file, head, 8)) return false;
  if (std::memcmp(head, "fact", 4) == 0) {
    const u32 skip = Le32(head + 4);
    if (!SetFilePointer(file, skip + (skip & 1), kSeekCurrent, nullptr) || !ReadExact(file, head, 8)) return false;
  }
  if (std::memcmp(head, "data", 4) != 0) return Refuse();
  i64 at = 0, size = 0;
  // Moving by zero bytes only asks for the current position, which is the first sample.
  if (!SetFilePointer(file, 0, kSeekCurrent, &at) || !GetFileSize(file, &size)) return false;
  info->dataOffset = static_cast<u32>(at);
  info->dataSize = Le32(head + 4);
  // With data at 44, a stated size of 1000 and a file of 544 bytes, dataSize becomes 500.
  if (at + info->dataSize > size) info->dataSize = static_cast<u32>(size - at);  // cut short: play what is there
  if (pcmOnly && (f.formatTag != kFormatPcm || f.channels < 1 || f.channels > 2 ||
                  (f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.samplesPerSec == 0)) {
    return Refuse();
  }
  return true;
}

}  // namespace plat::audio
