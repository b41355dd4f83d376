#pragma once
// Writer of image packs ("@1PK") for tests: the images of every size are
// procedural RGBA pictures stacked into one PNG per size. The blocks of the
// file image are named ("header", "sizes", "name[i]") so that a test can set
// a field and recompute its check, flip a byte or cut the file.
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "platform/base/Types.h"

namespace lwfix {

// Field offsets inside the header block.
namespace packfield {
constexpr u64 kSignature = 0;
constexpr u64 kMagic = 4;
constexpr u64 kKind = 8;
constexpr u64 kWidth = 12;
constexpr u64 kHeight = 16;
constexpr u64 kCount = 20;
constexpr u64 kSizeCount = 22;  // kind 1 only
}  // namespace packfield

struct PackParams {
  u32 kind = 1;       // 0 one size, 1 several
  u32 width = 16;     // W, H of an image at full size
  u32 height = 8;
  u32 sizeCount = 1;  // kind 1: 1 to 4
  u16 nameCapacity = 16;
  std::vector<std::u16string> names;  // one per image; their count is C
  u32 seed = 1;
};

struct PackBuild {
  FixtureImage file;
  // Per size: one image's width and height, the PNG's offset, and the RGBA
  // samples of the whole stacked picture (image i is rows i*h .. (i+1)*h - 1).
  std::vector<u32> widths, heights, offsets;
  std::vector<std::vector<u8>> rgba;
  // The RGBA samples of image i at size s.
  std::vector<u8> ImagePixels(u32 size, u32 image) const;
};

PackBuild BuildPack(const PackParams& params);

}  // namespace lwfix
