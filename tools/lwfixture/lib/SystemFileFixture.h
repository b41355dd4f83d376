#pragma once
// Writer of system files ("lanternwakeSys.bin") for tests: the bytes the
// program itself writes, plus the knobs the negative tests need: set a field
// and recompute the checksums, flip a byte, cut the file.
#include <string>
#include <vector>

#include "platform/base/Types.h"

class CSystemInf;
class CKeyAssignInfo;
class CAnalogKeySettingPack;

namespace lwfix {

class SystemFileImage {
 public:
  // The file of the default record, key assignment and analog settings.
  static SystemFileImage Defaults();
  // The file the program writes for these objects.
  static SystemFileImage Of(const CSystemInf& record, const CKeyAssignInfo& keys,
                            const CAnalogKeySettingPack& analog);
  // Any bytes, to be edited as a system file (for fuzzing).
  static SystemFileImage FromBytes(std::vector<u8> bytes);

  const std::vector<u8>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

  // Where the blocks start (as laid out by the entry count in the file).
  static constexpr u32 kVersionOffset = 19;
  u32 KeyAssignOffset() const;
  u32 KeyAssignEntryOffset(u32 entry) const;  // the entry's "As@:"
  u32 AnalogChunkOffset(u32 chunk) const;     // the chunk's "AKSt"
  // File offset of a stored field of the record, by its offset in CSystemInf.
  static u32 StoredFieldOffset(u32 recordOffset);

  // Raw writes (little-endian), checksums left as they are.
  SystemFileImage& SetU8(u32 offset, u8 v);
  SystemFileImage& SetU16(u32 offset, u16 v);
  SystemFileImage& SetU32(u32 offset, u32 v);
  // Sets `size` bytes (little-endian) of a stored record field, addressed by
  // its offset in CSystemInf, and recomputes every checksum, so only the
  // value is wrong.
  SystemFileImage& SetStoredField(u32 recordOffset, u32 size, u64 v);
  // Rewrites every CRC trailer the file's structure reaches.
  SystemFileImage& RecomputeCrcs();
  SystemFileImage& FlipByte(u32 offset, u8 mask = 0xFF);
  SystemFileImage& Truncate(size_t size);

  bool WriteTo(const std::u16string& path) const;

 private:
  std::vector<u8> bytes_;
};

}  // namespace lwfix
