#pragma once
// Writer of the debug windows' layout record "dbw-<class>.ini" for tests and
// fuzz seeds, apart from the engine's writer: "DBLW", the window's left, top,
// width and height, the column count, each column's width, the column order,
// and a CRC-16 trailer whose CRC runs over the first 24 bytes only. Knobs:
// patch a field through Image() and Seal() again (the CRC recomputed), or
// leave the CRC stale.
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "platform/base/Types.h"

namespace lwfix {

struct DebugWindowIniParams {
  i32 left = 0, top = 0, width = 0, height = 0;
  std::vector<i32> widths;
  std::vector<i32> order;  // as many as widths
};

class DebugWindowIniImage {
 public:
  static constexpr u64 kColumnCountOffset = 20;
  static constexpr u64 kWidthsOffset = 24;

  static DebugWindowIniImage Of(const DebugWindowIniParams& p);
  FixtureImage& Image() { return image_; }
  const std::vector<u8>& Bytes() const { return image_.Bytes(); }
  // The offset of column i's order entry.
  u64 OrderOffset(u32 i) const { return kWidthsOffset + 4ull * (columns_ + i); }
  // Rewrites the trailer from the first 24 bytes as they stand.
  void Seal();
  bool Save(std::u16string_view path) const { return image_.Save(path); }

 private:
  FixtureImage image_;
  u32 columns_ = 0;
};

}  // namespace lwfix
