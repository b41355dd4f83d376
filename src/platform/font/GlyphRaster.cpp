#include "platform/font/GlyphRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_BITMAP_H

#include <cstring>

#include "platform/font/FontLibrary.h"

namespace plat::font {
namespace {

constexpr i32 kMaxBox = 0x2000;  // pixels per side

i32 FloorPx(FT_Pos v) { return static_cast<i32>(v >> 6); }

// Coverage 0..255 to the levels of a gray format, one table per format.
struct LevelTables {
  u8 t[3][256];
  LevelTables() {
    const u32 levels[3] = {4, 16, 64};
    for (int f = 0; f < 3; ++f)
      for (u32 c = 0; c < 256; ++c) t[f][c] = static_cast<u8>((levels[f] * c + 127) / 255);
  }
  const u8* For(u32 format) const { return t[format == ggo::kGray2 ? 0 : format == ggo::kGray4 ? 1 : 2]; }
};
const LevelTables kLevels;
i32 CeilPx(FT_Pos v) { return static_cast<i32>((v + 63) >> 6); }

}  // namespace

u32 RasterizeOutline(FT_Outline* outline, u32 format, GlyphMetrics* metrics, void* buffer, u32 bufferSize) {
  GlyphMetrics box;
  box.cellIncX = metrics ? metrics->cellIncX : 0;
  box.cellIncY = metrics ? metrics->cellIncY : 0;
  const bool known = format == ggo::kMetrics || GlyphRowBytes(format, 1) != 0;
  if (!known) return kGlyphError;

  i32 left = 0, top = 0, width = 0, height = 0;
  if (outline && outline->n_contours > 0 && outline->n_points > 0) {
    FT_BBox b;
    if (FT_Outline_Get_BBox(outline, &b) != 0) return kGlyphError;
    left = FloorPx(b.xMin);
    top = CeilPx(b.yMax);
    width = CeilPx(b.xMax) - left;
    height = top - FloorPx(b.yMin);
    if (width <= 0 || height <= 0) width = height = left = top = 0;
  }
  if (width > kMaxBox || height > kMaxBox) return kGlyphError;
  box.blackBoxX = static_cast<u32>(width);
  box.blackBoxY = static_cast<u32>(height);
  box.origin = {left, top};
  if (metrics) *metrics = box;
  if (format == ggo::kMetrics || width == 0) return 0;

  const u32 rowBytes = GlyphRowBytes(format, static_cast<u32>(width));
  const u32 need = rowBytes * static_cast<u32>(height);
  if (!buffer || bufferSize == 0) return need;
  if (bufferSize < need) return kGlyphError;

  FT_Library lib = FontLibrary::Instance().Handle();
  if (!lib) return kGlyphError;
  auto* out = static_cast<u8*>(buffer);
  std::memset(out, 0, need);
  // Move the box's bottom-left corner to the origin; FreeType draws y = 0 at
  // the bottom row of a bitmap whose rows run downwards (positive pitch).
  const FT_Pos dx = -static_cast<FT_Pos>(left) * 64, dy = -static_cast<FT_Pos>(top - height) * 64;
  FT_Outline_Translate(outline, dx, dy);
  FT_Bitmap bmp;
  FT_Bitmap_Init(&bmp);
  bmp.rows = static_cast<unsigned>(height);
  bmp.width = static_cast<unsigned>(width);
  FT_Error err;
  if (format == ggo::kBitmap) {
    // The monochrome rasteriser already writes the 1-bit layout.
    bmp.pitch = static_cast<int>(rowBytes);
    bmp.pixel_mode = FT_PIXEL_MODE_MONO;
    bmp.num_grays = 2;
    bmp.buffer = out;
    err = FT_Outline_Get_Bitmap(lib, outline, &bmp);
  } else {
    // Rendered in place: each row's coverage is turned into levels before
    // the row is padded, so the buffer itself serves as the coverage map.
    bmp.pitch = static_cast<int>(rowBytes);
    bmp.pixel_mode = FT_PIXEL_MODE_GRAY;
    bmp.num_grays = 256;
    bmp.buffer = out;
    err = FT_Outline_Get_Bitmap(lib, outline, &bmp);
    const u8* table = kLevels.For(format);
    for (u32 i = 0; i < need; ++i) out[i] = table[out[i]];
  }
  FT_Outline_Translate(outline, -dx, -dy);
  return err == 0 ? need : kGlyphError;
}

}  // namespace plat::font
