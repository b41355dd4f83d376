/*
 * Builds an image pack in memory together with the facts a test needs to check a reader: the
 * dimensions, PNG offset and expected pixels of each size. The header comes first, then the size
 * table (not for kind 0), the names and one PNG per size. The table is written with zeros and
 * patched as the PNGs are placed, so its check is computed again at the end.
 */
#include "lwfixture/lib/wag/PackWriter.h"

#include <cstring>

#include "Lib/app/FormatKeys.h"
#include "lwfixture/lib/wag/TestPictures.h"

namespace lwfix {

// Images are stacked without gaps, so image i starts i whole images into the samples: at 16 x 8
// one image takes 512 bytes and image 2 starts at 1024. Both indices must be in range.
std::vector<u8> PackBuild::ImagePixels(u32 size, u32 image) const {
  const size_t row = static_cast<size_t>(widths[size]) * 4;
  const size_t bytes = row * heights[size];
  const auto first = rgba[size].begin() + static_cast<std::ptrdiff_t>(bytes * image);
  return std::vector<u8>(first, first + static_cast<std::ptrdiff_t>(bytes));
}

PackBuild BuildPack(const PackParams& params) {
  PackBuild out;
  FixtureImage& f = out.file;
  const u32 count = static_cast<u32>(params.names.size());
  const u32 sizes = params.kind == 0 ? 1 : params.sizeCount;
  const u64 header = f.Size();
  f.AppendU32(0x001A1A00u);
  f.AppendTag({'@', '1', 'P', 'K'});
  f.AppendU32(params.kind);
  f.AppendU32(params.width);
  f.AppendU32(params.height);
  f.AppendU16(static_cast<u16>(count));
  // Kind 0 has no size count, so the name capacity sits at offset 22 there and at 24 otherwise.
  if (params.kind != 0) f.AppendU16(static_cast<u16>(sizes));
  f.AppendU16(params.nameCapacity);
  f.CloseBlock("header", header);
  u64 table = 0;
  if (params.kind != 0) {
    table = f.Size();
    f.AppendU32(0x3F413F40u);
    for (u32 s = 0; s < sizes; ++s) f.AppendU32(0);  // filled in below
    f.CloseBlock("sizes", table);
  }
  f.AppendU32(0x3F4E3F40u);
  for (u32 i = 0; i < count; ++i) {
    const u64 at = f.Size();
    const std::u16string& name = params.names[i];
    std::vector<u8> bytes(name.size() * 2);
    std::memcpy(bytes.data(), name.data(), bytes.size());
    // The key starts over for each name, so a name's bytes don't depend on the names before it.
    for (size_t j = 0; j < bytes.size(); ++j) bytes[j] ^= fmtkey::kImagePackNames[j % sizeof fmtkey::kImagePackNames];
    f.AppendU16(static_cast<u16>(bytes.size()));
    f.Append(bytes.data(), bytes.size());
    f.CloseBlock("name[" + std::to_string(i) + "]", at);
    // Fills a short name up to the capacity: with 16, a name of 5 characters takes 10 bytes and
    // gets 22 zeros. A longer name is written whole with no padding.
    const size_t padding = 2u * params.nameCapacity > bytes.size() ? 2u * params.nameCapacity - bytes.size() : 0;
    const std::vector<u8> zeros(padding, 0);
    f.Append(zeros.data(), zeros.size());
  }
  for (u32 s = 0; s < sizes; ++s) {
    // Size s is the full size divided by s + 1, rounded up: a width of 33 gives 17 at s = 1, and
    // no non-zero dimension shrinks to 0.
    const u32 w = (params.width + s) / (s + 1), h = (params.height + s) / (s + 1);
    PngParams shape;
    shape.width = w;
    shape.height = h * count;
    shape.colorType = 6;
    shape.seed = params.seed + s;
    const std::vector<u8> png = MakeTestPng(shape);
    out.widths.push_back(w);
    out.heights.push_back(h);
    out.offsets.push_back(static_cast<u32>(f.Size()));
    out.rgba.push_back(ExpectedRgba(shape));
    if (params.kind != 0) f.SetU32(table + 4 + 4 * s, static_cast<u32>(f.Size()));
    f.Append(png.data(), png.size());
  }
  // The block was closed while its offsets were still zero, so its CRC has to be redone.
  if (params.kind != 0) f.RecomputeCrc("sizes");
  return out;
}

}  // namespace lwfix
