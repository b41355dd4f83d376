/*
 * Writes and reads CRC-checked records, either straight on an open file or from a copy of the file
 * that LoadFile puts in memory. The field methods feed one running CRC in crc_, which the trailer
 * methods then write out or compare; ResetCrc starts it over for the next group. The 32-byte block
 * stays out of that CRC. Reads must follow the order of the writes, since fields and trailers
 * carry no tag. The memory readers share a cursor that LoadFile sets to zero, and use their file
 * handle only to check that it is valid.
 */
#include "Lib/app/SerialRecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"

namespace {

constexpr u32 kReadPiece = 2048;

// The second shift is masked with 7 so that a rotation of 0 would shift by 0 both ways rather than
// by 8. Were r 3, 0x81 would become 0x08 | 0x04 = 0x0C, the bits pushed off the top coming back at
// the bottom.
constexpr u8 RotateOut(u8 b) {
  constexpr int r = fmtkey::kSerialTextRotation & 7;
  return static_cast<u8>((b << r) | (b >> ((8 - r) & 7)));
}
constexpr u8 RotateIn(u8 b) {
  constexpr int r = fmtkey::kSerialTextRotation & 7;
  return static_cast<u8>((b >> r) | (b << ((8 - r) & 7)));
}
// Fails the build when the two rotations stop undoing each other, or when the key is a multiple of
// 8, which would leave the stored text unchanged.
static_assert(RotateIn(RotateOut(0xA5)) == 0xA5 && RotateOut(0x01) != 0x01);

HRESULT SerialRecordRefuse(const SourcePos* where, HRESULT result) {
  TraceLog(where, kTraceError, u"error");
  return result;
}

// The last error can still read as success after a call that failed; passing that on would turn
// the failure into hr::Ok.
HRESULT LastErrorResult() {
  HRESULT h = plat::HResultFromLastError();
  return h == hr::Ok ? hr::Fail : h;
}

// Length of a text whose terminator lies within `limit` units, or -1.
i64 BoundedLength(const char16_t* text, size_t limit) {
  // The terminator itself must fall inside the limit: with limit 4, "abc" gives 3 and "abcd" gives
  // -1 without text[4] being read.
  for (size_t i = 0; i < limit; ++i)
    if (text[i] == 0) return static_cast<i64>(i);
  return -1;
}

}  // namespace

u32 PackBytes4(u32 b0, u32 b1, u32 b2, u32 b3) {
  return (b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 | (b3 & 0xFF) << 24;
}

u32 PackWords(u32 low, u32 high) { return (low & 0xFFFF) | (high & 0xFFFF) << 16; }

bool CopyBytesCrc16(const void* source, void* destination, u32 n, u16* state) {
  if (n > 0) std::memmove(destination, source, n);
  // The CRC is taken from the destination because memmove allows the ranges to overlap, and the
  // copy may then have overwritten the source.
  if (state) Crc16(destination, n, state);
  return true;
}

// ---- block and trailers ----

HRESULT CSerialRecordFile::ReadBlock(plat::FileHandle file) {
  u32 got = 0;
  if (!plat::ReadFile(file, block_, kBlockBytes, &got) || got != kBlockBytes) return SerialRecordRefuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

HRESULT CSerialRecordFile::WriteBlock(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  // A failed write is reported, so a record is never taken for written when it is not.
  if (!WriteFileCrc16(file, block_, kBlockBytes, nullptr)) return LastErrorResult();
  return hr::Ok;
}

HRESULT CSerialRecordFile::WriteCrc(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  if (!WriteCrc16Trailer(file, crc_)) return LastErrorResult();
  return hr::Ok;
}

HRESULT CSerialRecordFile::CheckCrc(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  u8 stored[2];
  // Read without a CRC state, so the trailer does not change crc_ before the comparison. Stored
  // bytes 0x12, 0x34 stand for 0x1234.
  if (!ReadFileCrc16(file, stored, 2, nullptr)) return LastErrorResult();
  if (((stored[0] << 8) | stored[1]) != crc_) return SerialRecordRefuse(LW_HERE, kHrBrokenData);
  return hr::Ok;
}

HRESULT CSerialRecordFile::CheckCrcInMemory(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  u8 stored[2];
  if (!TakeFromMemory(stored, 2)) return SerialRecordRefuse(LW_HERE, hr::HandleEof);
  if (((stored[0] << 8) | stored[1]) != crc_) return SerialRecordRefuse(LW_HERE, kHrBrokenData);
  return hr::Ok;
}

// ---- byte fields ----

HRESULT CSerialRecordFile::WriteBytes(plat::FileHandle file, const void* data, int n) {
  if (!data || file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  if (n <= 0) return hr::Ok;
  if (!WriteFileCrc16(file, data, static_cast<u32>(n), &crc_)) return LastErrorResult();
  return hr::Ok;
}

HRESULT CSerialRecordFile::ReadBytes(plat::FileHandle file, void* data, int n) {
  if (!data || file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  if (n <= 0) return hr::Ok;
  if (!ReadFileCrc16(file, data, static_cast<u32>(n), &crc_)) return LastErrorResult();
  return hr::Ok;
}

// cursor_ never passes loadedSize_, so the subtraction cannot wrap. With 10 bytes loaded and the
// cursor at 8, a request for 4 fails (4 > 2) and leaves the cursor at 8.
bool CSerialRecordFile::TakeFromMemory(void* data, u32 n) {
  // The loaded data ends where the file ended: a field that runs past it is cut short.
  if (!loaded_ || n > loadedSize_ - cursor_) return false;
  std::memcpy(data, loaded_.get() + cursor_, n);
  cursor_ += n;
  return true;
}

HRESULT CSerialRecordFile::ReadBytesFromMemory(plat::FileHandle file, void* data, int n) {
  if (!data || file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  if (n <= 0) return hr::Ok;
  if (!TakeFromMemory(data, static_cast<u32>(n))) return SerialRecordRefuse(LW_HERE, hr::HandleEof);
  Crc16(data, static_cast<u32>(n), &crc_);
  return hr::Ok;
}

// ---- text fields ----

HRESULT CSerialRecordFile::WriteTextBytes(plat::FileHandle file, const char16_t* text, u32 count) {
  // The code page 932 form must fit the field with at least one zero behind it.
  std::string sjis = count > 0 ? plat::Utf16ToCp932(text) : std::string();
  if (sjis.size() > count) return SerialRecordRefuse(LW_HERE, hr::InsufficientBuffer);
  if (!WriteFileCrc16(file, &count, 4, &crc_)) return LastErrorResult();
  if (count == 0) return hr::Ok;
  // The extra byte keeps a terminator behind the longest text. "abc" from WriteText has count 6,
  // so three text bytes and four zeros follow the count.
  std::vector<u8> stored(count + 1, 0);
  std::memcpy(stored.data(), sjis.data(), sjis.size());
  // The CRC covers the plain bytes; the file holds the rotated text and plain zeros.
  Crc16(stored.data(), count + 1, &crc_);
  // Zeros rotate to zero, so the reader can turn the whole field back without knowing where the
  // text ends.
  for (size_t i = 0; i < sjis.size(); ++i) stored[i] = RotateOut(stored[i]);
  if (!WriteFileCrc16(file, stored.data(), count + 1, nullptr)) return LastErrorResult();
  return hr::Ok;
}

HRESULT CSerialRecordFile::WriteTextField(plat::FileHandle file, const char16_t* text, u32 fieldBytes) {
  if (!text || file == plat::kInvalidFile || fieldBytes < 2) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  if (BoundedLength(text, fieldBytes / 2) < 0) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);  // no terminator in the field
  // A 64-byte field allows 31 bytes of text: 15 two-byte characters (30) fit, while 16 (32) are
  // refused although their UTF-16 form would fit.
  return WriteTextBytes(file, text, fieldBytes / 2 - 1);
}

HRESULT CSerialRecordFile::WriteText(plat::FileHandle file, const char16_t* text) {
  if (!text || file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  // A longer text would be written but refused by every reader.
  i64 n = BoundedLength(text, kMaxTextCount / 2 + 1);
  if (n < 0) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  // Code page 932 needs at most two bytes for a UTF-16 unit, so the converted text fits. The
  // search above admits up to 15000 units, hence a count of 30000, the largest the readers take.
  return WriteTextBytes(file, text, static_cast<u32>(n * 2));
}

HRESULT CSerialRecordFile::FinishText(const u8* stored, u32 count, char16_t* out, u32 outBytes) {
  std::string plain(count + 1, '\0');
  for (u32 i = 0; i < count + 1; ++i) plain[i] = static_cast<char>(RotateIn(stored[i]));
  Crc16(plain.data(), count + 1, &crc_);
  std::u16string wide = plat::Cp932ToUtf16(plain.c_str());  // the text ends at its first zero
  const u32 units = outBytes / 2;
  // Both readers have checked outBytes >= 2, so units is at least 1 and units - 1 does not wrap.
  // For outBytes 8 and ten converted units, three are copied and one zero ends them.
  size_t n = std::min<size_t>(wide.size(), units - 1);
  std::memcpy(out, wide.data(), n * sizeof(char16_t));
  std::memset(out + n, 0, (units - n) * sizeof(char16_t));
  return hr::Ok;
}

HRESULT CSerialRecordFile::ReadText(plat::FileHandle file, char16_t* out, u32 outBytes) {
  if (!out || outBytes < 2 || file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  u32 count = 0;
  if (!ReadFileCrc16(file, &count, 4, &crc_)) return LastErrorResult();
  if (count == 0) return hr::Ok;
  // Checked before the buffer is sized, so a damaged count cannot ask for gigabytes, nor can count
  // + 1 wrap to 0.
  if (count > kMaxTextCount) return SerialRecordRefuse(LW_HERE, kHrBrokenData);
  std::vector<u8> stored(count + 1);
  for (u32 done = 0; done < count + 1;) {
    u32 piece = std::min(kReadPiece, count + 1 - done);
    // No state is passed because these bytes are still rotated; FinishText adds the plain ones to
    // crc_.
    if (!ReadFileCrc16(file, stored.data() + done, piece, nullptr)) return LastErrorResult();
    done += piece;
  }
  return FinishText(stored.data(), count, out, outBytes);
}

HRESULT CSerialRecordFile::ReadTextFromMemory(plat::FileHandle file, char16_t* out, u32 outBytes) {
  if (!out || outBytes < 2 || file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  u32 count = 0;
  if (!TakeFromMemory(&count, 4)) return SerialRecordRefuse(LW_HERE, hr::HandleEof);
  Crc16(&count, 4, &crc_);
  if (count == 0) return hr::Ok;
  if (count > kMaxTextCount) return SerialRecordRefuse(LW_HERE, kHrBrokenData);
  std::vector<u8> stored(count + 1);
  if (!TakeFromMemory(stored.data(), count + 1)) return SerialRecordRefuse(LW_HERE, hr::HandleEof);
  return FinishText(stored.data(), count, out, outBytes);
}

// ---- loading ----

HRESULT CSerialRecordFile::LoadFile(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return SerialRecordRefuse(LW_HERE, hr::InvalidArg);
  // Earlier data is dropped before the size, memory and read steps can fail, so after such a
  // failure the memory readers find nothing rather than the old file.
  loaded_.reset();
  loadedSize_ = cursor_ = 0;
  i64 size = 0;
  if (!plat::GetFileSize(file, &size)) return SerialRecordRefuse(LW_HERE, LastErrorResult());
  if (size == 0) return hr::False;
  if (size > 0x7FFFFFFF) return SerialRecordRefuse(LW_HERE, hr::OutOfMemory);
  std::unique_ptr<u8[]> data(new (std::nothrow) u8[size]);
  if (!data) return SerialRecordRefuse(LW_HERE, hr::OutOfMemory);
  if (!ReadFileCrc16(file, data.get(), static_cast<u32>(size), nullptr)) return LastErrorResult();
  loaded_ = std::move(data);
  loadedSize_ = static_cast<u32>(size);
  return hr::Ok;
}
