#pragma once
// Older compiled-data file with a CRC-16 trailer after every section:
//   header   {u32 s1; u32 s2; u32 s3} + CRC
//   jump     s1 / 4 u32 offsets into the command area + CRC
//   commands s2 bytes of 8-byte records + CRC
//   pool     s3 bytes of parameters + CRC
// A section of size 0 has no trailer. The header's sizes are checked against
// the file before anything is allocated, the command area must hold whole
// records and every jump offset must name one of them; a bad file leaves the
// reader empty.
#include <vector>

#include "Common/ScenarioControl/cdreader/CdCommandArea.h"
#include "platform/posix/File.h"

constexpr u32 kCd1HeaderSize = 12;

class CCdReader1CRC {
 public:
  CCdReader1CRC() = default;
  virtual ~CCdReader1CRC() = default;
  CCdReader1CRC(const CCdReader1CRC&) = delete;
  CCdReader1CRC& operator=(const CCdReader1CRC&) = delete;

  // Reads `size` bytes from the handle's position (the handle stays open).
  virtual HRESULT Load(plat::FileHandle file, u32 size);
  // The second load form: resets and answers E_NOTIMPL.
  virtual HRESULT LoadOther(u32 unused);
  virtual void Reset();
  HRESULT LoadFromMemory(const u8* data, u32 size);

  bool IsLoaded() const { return !buffer_.empty(); }
  bool Next() { return area_.Next(); }
  int CountSame(u16 opcode) const { return area_.CountSame(opcode); }
  HRESULT ReadScrambledText(char16_t* out, int* capacity, u8 key) { return area_.ReadScrambledText(out, capacity, key); }
  HRESULT ReadBytes(char* out, int n) { return area_.ReadBytes(out, n); }

  u32 JumpCount() const { return static_cast<u32>(jumps_.size()); }
  u32 JumpOffset(u32 i) const { return i < jumps_.size() ? jumps_[i] : 0; }
  CdCommandArea& Area() { return area_; }
  const CdCommandArea& Area() const { return area_; }

 private:
  std::vector<u8> buffer_;
  std::vector<u32> jumps_;
  CdCommandArea area_;
};
