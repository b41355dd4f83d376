#pragma once
// Writer of the scene objects' saved state and its "AdvM" block for tests:
// preset sets and objects with their module records, the spare zero bytes a
// module leaves when it writes fewer parameter bytes than it declares, and
// the knobs of the broken variants (set a field and recompute the checks,
// flip a byte, cut).
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "platform/base/Types.h"

namespace lwfix {

struct AdvModuleParams {
  u8 type = 0;
  u32 slot = 0;
  u32 applyOrder = 0;
  u32 updateOrder = 0;
  std::vector<u8> params;
  u32 spareBytes = 0;  // declared but not written: zero bytes at the state's end
};

struct AdvObjectParams {
  u32 id = 0;
  u32 displayFlags = 0;
  i32 x = 0, y = 0, originX = 0, originY = 0, anchorX = 0, anchorY = 0;
  u32 drawOrder = 0;
  i32 width = 0, height = 0;
  i32 clip[4] = {0, 0, 0, 0};
  u32 image = 0xFFFFFFFFu;
  u32 imageOption = 0;
  u16 reserved0 = 0xFFFF;
  u32 reserved1 = 0;
  u16 reserved2 = 0, reserved3 = 0;
  float scaleX = 100, scaleY = 100, rotation = 0;
  i16 opacity = 255;
  u8 blend = 0;
  u32 color = 0xFFFFFF;
  std::u16string name = u"unknown";
  std::vector<AdvModuleParams> modules;
};

// Block names: "AdPr", "AdvO", "OBJC<i>" (presets then objects, counted
// together), "OMod<i>.<m>", "Modl<i>.<m>"; with a block, also "AdvMHead".
class AdvStateImage {
 public:
  static AdvStateImage Of(const std::vector<AdvObjectParams>& presets, const std::vector<AdvObjectParams>& objects);

  FixtureImage& Image() { return image_; }
  const std::vector<u8>& Bytes() const { return image_.Bytes(); }
  // Offset of the i-th object record (presets first).
  u64 RecordOffset(u32 i) const;

  // The state framed as an "AdvM" block (its final CRC starts from the CRC
  // of the tag).
  std::vector<u8> Block() const;

 private:
  FixtureImage image_;
  std::vector<u64> records_;
};

}  // namespace lwfix
