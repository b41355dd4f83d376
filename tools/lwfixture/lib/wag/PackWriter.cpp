#include "lwfixture/lib/wag/PackWriter.h"

#include <cstring>

#include "Lib/app/FormatKeys.h"
#include "lwfixture/lib/wag/TestPictures.h"

namespace lwfix {

std::vector<u8> PackBuild::ImagePixels(u32 size, u32 image) const {
  const size_t row = static_cast<size_t>(widths[size]) * 4;
  const size_t bytes = row * heights[size];
  const auto first = rgba[size].begin() + static_cast<std::ptrdiff_t>(bytes * image);
  return std::vector<u8>(first, first + static_cast<std::ptrdiff_t>(bytes));
}

PackBuild BuildPack(const PackSpec& spec) {
  PackBuild out;
  FixtureImage& f = out.file;
  const u32 count = static_cast<u32>(spec.names.size());
  const u32 sizes = spec.kind == 0 ? 1 : spec.sizeCount;
  const u64 header = f.Size();
  f.AppendU32(0x001A1A00u);
  f.AppendTag({'@', '1', 'P', 'K'});
  f.AppendU32(spec.kind);
  f.AppendU32(spec.width);
  f.AppendU32(spec.height);
  f.AppendU16(static_cast<u16>(count));
  if (spec.kind != 0) f.AppendU16(static_cast<u16>(sizes));
  f.AppendU16(spec.nameCapacity);
  f.CloseBlock("header", header);
  u64 table = 0;
  if (spec.kind != 0) {
    table = f.Size();
    f.AppendU32(0x3F413F40u);
    for (u32 s = 0; s < sizes; ++s) f.AppendU32(0);  // filled in below
    f.CloseBlock("sizes", table);
  }
  f.AppendU32(0x3F4E3F40u);
  for (u32 i = 0; i < count; ++i) {
    const u64 at = f.Size();
    const std::u16string& name = spec.names[i];
    std::vector<u8> bytes(name.size() * 2);
    std::memcpy(bytes.data(), name.data(), bytes.size());
    for (size_t j = 0; j < bytes.size(); ++j) bytes[j] ^= fmtkey::kImagePackNames[j % sizeof fmtkey::kImagePackNames];
    f.AppendU16(static_cast<u16>(bytes.size()));
    f.Append(bytes.data(), bytes.size());
    f.CloseBlock("name[" + std::to_string(i) + "]", at);
    const size_t padding = 2u * spec.nameCapacity > bytes.size() ? 2u * spec.nameCapacity - bytes.size() : 0;
    const std::vector<u8> zeros(padding, 0);
    f.Append(zeros.data(), zeros.size());
  }
  for (u32 s = 0; s < sizes; ++s) {
    const u32 w = (spec.width + s) / (s + 1), h = (spec.height + s) / (s + 1);
    PngSpec shape;
    shape.width = w;
    shape.height = h * count;
    shape.colorType = 6;
    shape.seed = spec.seed + s;
    const std::vector<u8> png = MakeTestPng(shape);
    out.widths.push_back(w);
    out.heights.push_back(h);
    out.offsets.push_back(static_cast<u32>(f.Size()));
    out.rgba.push_back(ExpectedRgba(shape));
    if (spec.kind != 0) f.SetU32(table + 4 + 4 * s, static_cast<u32>(f.Size()));
    f.Append(png.data(), png.size());
  }
  if (spec.kind != 0) f.RecomputeCrc("sizes");
  return out;
}

}  // namespace lwfix
