/*
 * Builds a system file by letting the program's own writer produce it in the temporary folder and
 * reading the bytes back, so that tests start from the real layout. The edits then work on that
 * byte vector and return the image, so calls can be chained. Raw edits leave the checksums stale
 * until RecomputeCrcs runs, so damage meant to be caught by a checksum has to come after it. The
 * positions of the analog chunks depend on the entry count held in the bytes themselves, so
 * changing that count moves them.
 */
#include "lwfixture/lib/SystemFileFixture.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/CRC.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace {

// Covers the n bytes from start and stores the CRC right behind them, high byte first: 0x1234
// becomes 12 34. A block whose trailer would pass the end is left alone, so a cut image can still
// be recomputed.
void FixTrailer(std::vector<u8>& b, size_t start, size_t n) {
  if (start + n + 2 > b.size()) return;
  const u16 crc = Crc16(b.data() + start, static_cast<u32>(n), nullptr);
  b[start + n] = static_cast<u8>(crc >> 8);
  b[start + n + 1] = static_cast<u8>(crc);
}

// Answers 0 when the four bytes do not all fit, so an image cut before its entry count is treated
// as having no entries.
u32 GetU32(const std::vector<u8>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

std::vector<u8> ReadAll(const std::u16string& path) {
  std::vector<u8> out;
  plat::File f;
  if (!f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) return out;
  u8 buf[4096];
  u32 got = 0;
  while (plat::ReadFile(f.Get(), buf, sizeof(buf), &got) && got > 0) out.insert(out.end(), buf, buf + got);
  return out;
}

}  // namespace

SystemFileImage SystemFileImage::Defaults() {
  CSystemInf record;
  ResetSystemInfDefaults(&record);
  CKeyAssignInfo keys;
  ResetKeyAssignDefaults(&keys);
  CAnalogKeySettingPack analog;
  return Of(record, keys, analog);
}

SystemFileImage SystemFileImage::Of(const CSystemInf& record, const CKeyAssignInfo& keys,
                                    const CAnalogKeySettingPack& analog) {
  static std::atomic<u32> counter{0};
  // The process id keeps parallel test processes apart, the atomic counter threads and repeated
  // calls within one process.
  const std::u16string path = plat::TempFolder() + u"lwfixture-sys-" +
                              plat::Utf8ToUtf16(std::to_string(::getpid()) + "-" + std::to_string(counter++)) +
                              u".bin";
  SystemFileImage image;
  // The bytes must be read before the file is deleted below. If the writer fails, the image stays
  // empty.
  if (Succeeded(WriteSystemFileAtPath(path.c_str(), &record, &keys, &analog, nullptr))) image.bytes_ = ReadAll(path);
  plat::DeleteFile(path);
  return image;
}

u32 SystemFileImage::KeyAssignOffset() const { return kSystemFileKeyAssignOffset; }

u32 SystemFileImage::KeyAssignEntryOffset(u32 entry) const {
  return KeyAssignOffset() + kKeyAssignHeaderSize + entry * kKeyAssignEntrySize;
}

u32 SystemFileImage::AnalogChunkOffset(u32 chunk) const {
  // The entry index equal to the count is the first byte after the last entry: with 3 entries,
  // chunk 0 starts where entry 3 would.
  return KeyAssignEntryOffset(GetU32(bytes_, KeyAssignOffset() + 4)) + chunk * kAnalogChunkSize;
}

u32 SystemFileImage::StoredFieldOffset(u32 recordOffset) {
  u32 count = 0;
  const SystemFileField* fields = SystemFileFields(&count);
  u32 at = kSystemFileRecordOffset;
  // Fields are stored packed in table order, whatever gaps the record has in memory. With fields
  // at record offsets 0 (4 bytes) and 8 (2 bytes), record offset 9 maps to 4 + 1 bytes into the
  // stored record. Offset 5 lies in no field and gives 0.
  for (u32 i = 0; i < count; ++i) {
    if (recordOffset >= fields[i].recordOffset && recordOffset < fields[i].recordOffset + fields[i].size)
      return at + (recordOffset - fields[i].recordOffset);
    at += fields[i].size;
  }
  return 0;
}

SystemFileImage& SystemFileImage::SetU8(u32 offset, u8 v) {
  if (offset < bytes_.size()) bytes_[offset] = v;
  return *this;
}

SystemFileImage& SystemFileImage::SetU16(u32 offset, u16 v) {
  SetU8(offset, static_cast<u8>(v));
  return SetU8(offset + 1, static_cast<u8>(v >> 8));
}

SystemFileImage& SystemFileImage::SetU32(u32 offset, u32 v) {
  SetU16(offset, static_cast<u16>(v));
  return SetU16(offset + 2, static_cast<u16>(v >> 16));
}

SystemFileImage& SystemFileImage::SetStoredField(u32 recordOffset, u32 size, u64 v) {
  // Every byte is looked up by itself, since neighbours in the record may be stored apart. Bytes
  // that belong to no stored field are skipped.
  for (u32 b = 0; b < size && b < 8; ++b) {
    const u32 at = StoredFieldOffset(recordOffset + b);
    if (at != 0) SetU8(at, static_cast<u8>(v >> (8 * b)));
  }
  return RecomputeCrcs();
}

SystemFileImage SystemFileImage::FromBytes(std::vector<u8> bytes) {
  SystemFileImage image;
  image.bytes_ = std::move(bytes);
  return image;
}

SystemFileImage& SystemFileImage::RecomputeCrcs() {
  FixTrailer(bytes_, 0, kSystemFileHeaderSize - 2);
  FixTrailer(bytes_, kSystemFileRecordOffset, kSystemFileRecordBytes);
  FixTrailer(bytes_, KeyAssignOffset(), kKeyAssignHeaderSize - 2);
  const u32 entries = GetU32(bytes_, KeyAssignOffset() + 4);
  // The count may have been set to any value by a test, so the loop also ends at the end of the
  // image.
  for (u32 i = 0; i < entries && KeyAssignEntryOffset(i) < bytes_.size(); ++i)
    FixTrailer(bytes_, KeyAssignEntryOffset(i), kKeyAssignEntrySize - 2);
  for (u32 c = 0; c < kAnalogSettingCount; ++c) {
    const u32 at = AnalogChunkOffset(c);
    // A chunk carries two CRCs, one closing its header and one closing its payload.
    FixTrailer(bytes_, at, kAnalogChunkHeaderSize - 2);
    FixTrailer(bytes_, at + kAnalogChunkHeaderSize, kAnalogChunkPayloadSize - 2);
  }
  return *this;
}

SystemFileImage& SystemFileImage::FlipByte(u32 offset, u8 mask) {
  if (offset < bytes_.size()) bytes_[offset] ^= mask;
  return *this;
}

SystemFileImage& SystemFileImage::Truncate(size_t size) {
  // Only shortens; a larger size changes nothing.
  if (size < bytes_.size()) bytes_.resize(size);
  return *this;
}

bool SystemFileImage::WriteTo(const std::u16string& path) const {
  plat::File f;
  if (!f.Open(path, plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways)) return false;
  u32 written = 0;
  return plat::WriteFile(f.Get(), bytes_.data(), static_cast<u32>(bytes_.size()), &written) &&
         written == bytes_.size();
}

}  // namespace lwfix
