#include "Lib/user/wag/RowConvert.h"

#include <cstring>

namespace {

// The 8-bit values of the four channels of one source pixel.
struct Rgba8 {
  u32 v[4];
};

// Full conversion of pixel i of a row of the given layout.
template <u32 Layout>
inline Rgba8 FullPixel(const u8* row, u32 i, const u8* palette) {
  if constexpr (Layout == kRowGray) {
    const u32 g = row[i];
    return {{g, g, g, 255}};
  } else if constexpr (Layout == kRowGrayAlpha) {
    const u32 g = row[2 * i];
    return {{g, g, g, row[2 * i + 1]}};
  } else if constexpr (Layout == kRowRgb || Layout == kRowPaletteEntries) {
    const u8* p = row + 3 * i;
    return {{p[0], p[1], p[2], 255}};
  } else if constexpr (Layout == kRowRgba) {
    const u8* p = row + 4 * i;
    return {{p[0], p[1], p[2], p[3]}};
  } else {
    const u8* p = palette + 3 * row[i];
    return {{p[0], p[1], p[2], 255}};
  }
}

// The one sample a channel selector picks from pixel i.
template <u32 Layout>
inline u32 SelectedSample(const u8* row, u32 i, const u8* palette, u32 selector) {
  if constexpr (Layout == kRowGray) {
    return row[i];
  } else if constexpr (Layout == kRowGrayAlpha) {
    return row[2 * i + (selector & 1)];
  } else if constexpr (Layout == kRowRgb || Layout == kRowPaletteEntries) {
    return row[3 * i + selector % 3];
  } else if constexpr (Layout == kRowRgba) {
    return row[4 * i + (selector & 3)];
  } else {
    return palette[3 * row[i] + selector % 3];
  }
}

template <u32 Bpp>
inline u32 LoadPixel(const u8* p) {
  if constexpr (Bpp == 1) return p[0];
  if constexpr (Bpp == 2) return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8);
  if constexpr (Bpp == 3) return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16);
  if constexpr (Bpp == 4) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;  // little-endian host
  }
}

template <u32 Bpp>
inline void StorePixel(u8* p, u32 v) {
  if constexpr (Bpp == 1) p[0] = static_cast<u8>(v);
  if constexpr (Bpp == 2) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
  }
  if constexpr (Bpp == 3) {
    // Low 16 bits first, then the high byte.
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
  }
  if constexpr (Bpp == 4) std::memcpy(p, &v, 4);
}

// The packing of one target, copied out of the record once per row.
struct Packing {
  u32 mask[4];
  u32 right[4];
  u32 left[4];
  u32 keep;
};

// Channels that each fill one whole byte of the pixel, no two the same.
struct ByteLanes {
  u32 count;
  u32 byte[4];
  u32 channel[4];
};

inline bool FindByteLanes(const Packing& k, u32 bpp, ByteLanes* lanes) {
  lanes->count = 0;
  u32 seen = 0;
  for (u32 ch = 0; ch < 4; ++ch) {
    if (k.mask[ch] == 0) continue;
    if (k.right[ch] != 0 || k.left[ch] % 8 != 0 || k.left[ch] >= 8 * bpp || k.mask[ch] != (0xFFu << k.left[ch]) ||
        (seen & k.mask[ch]))
      return false;
    seen |= k.mask[ch];
    lanes->byte[lanes->count] = k.left[ch] / 8;
    lanes->channel[lanes->count++] = ch;
  }
  return lanes->count > 0 && (lanes->count < 4 || bpp == 4);
}

inline u32 Pack(const Packing& k, const Rgba8& c, u32 old) {
  u32 out = old & k.keep;
  for (int ch = 0; ch < 4; ++ch) out |= ((c.v[ch] >> k.right[ch]) << k.left[ch]) & k.mask[ch];
  return out;
}

template <u32 Layout, u32 Bpp>
u32 ConvertMasked(const ImageTarget* t, const u8* row, u32 y, u32 count, const u8* palette) {
  Packing k;
  for (int ch = 0; ch < 4; ++ch) {
    k.mask[ch] = t->mask[ch];
    k.right[ch] = t->rightShift[ch];
    k.left[ch] = t->leftShift[ch];
  }
  k.keep = t->keepMask;
  u8* dst = t->bits;
  if constexpr (Layout != kRowPaletteEntries) dst += static_cast<std::ptrdiff_t>(y) * t->pitch;

  if (t->channel == -1) {
    // Whole-byte channels (the common device formats): the formula reduces
    // to placing each 8-bit value in its byte, the other bytes kept.
    ByteLanes lanes;
    if (FindByteLanes(k, Bpp, &lanes)) {
      if (lanes.count == 4) {
        for (u32 i = 0; i < count; ++i, dst += Bpp) {
          const Rgba8 c = FullPixel<Layout>(row, i, palette);
          StorePixel<Bpp>(dst, (c.v[0] << k.left[0]) | (c.v[1] << k.left[1]) | (c.v[2] << k.left[2]) | (c.v[3] << k.left[3]));
        }
      } else {
        for (u32 i = 0; i < count; ++i, dst += Bpp) {
          const Rgba8 c = FullPixel<Layout>(row, i, palette);
          for (u32 n = 0; n < lanes.count; ++n) dst[lanes.byte[n]] = static_cast<u8>(c.v[lanes.channel[n]]);
        }
      }
    } else if (k.keep == 0) {
      // Every bit of the pixel is written: the old value does not matter.
      for (u32 i = 0; i < count; ++i, dst += Bpp) StorePixel<Bpp>(dst, Pack(k, FullPixel<Layout>(row, i, palette), 0));
    } else {
      for (u32 i = 0; i < count; ++i, dst += Bpp)
        StorePixel<Bpp>(dst, Pack(k, FullPixel<Layout>(row, i, palette), LoadPixel<Bpp>(dst)));
    }
  } else {
    const u32 selector = static_cast<u32>(t->channel);
    ByteLanes lanes;
    if (FindByteLanes(k, Bpp, &lanes)) {
      // One sample into whole bytes (the alpha pass of an image set): the
      // other bytes are the ones the keep mask keeps, so they are left alone.
      for (u32 i = 0; i < count; ++i, dst += Bpp) {
        const u8 s = static_cast<u8>(SelectedSample<Layout>(row, i, palette, selector));
        for (u32 n = 0; n < lanes.count; ++n) dst[lanes.byte[n]] = s;
      }
    } else {
      for (u32 i = 0; i < count; ++i, dst += Bpp) {
        const u32 s = SelectedSample<Layout>(row, i, palette, selector);
        StorePixel<Bpp>(dst, Pack(k, Rgba8{{s, s, s, s}}, LoadPixel<Bpp>(dst)));
      }
    }
  }
  return wagerr::Ok;
}

u32 ConvertNothing(const ImageTarget*, const u8*, u32, u32, const u8*) { return wagerr::Ok; }
u32 ConvertNoPalette(const ImageTarget*, const u8*, u32, u32, const u8*) { return wagerr::NoPalette; }
u32 CopyIndices(const ImageTarget* t, const u8* row, u32 y, u32 count, const u8*) {
  std::memcpy(t->bits + static_cast<std::ptrdiff_t>(y) * t->pitch, row, count);
  return wagerr::Ok;
}

#define LW_MASKED_ROW(L) \
  ConvertNothing, ConvertMasked<L, 1>, ConvertMasked<L, 2>, ConvertMasked<L, 3>, ConvertMasked<L, 4>

constexpr RowConverter kConverters[kRowLayoutCount][kRowColumnCount] = {
    {LW_MASKED_ROW(kRowGray), ConvertNoPalette},
    {LW_MASKED_ROW(kRowGrayAlpha), ConvertNoPalette},
    {LW_MASKED_ROW(kRowRgb), ConvertNoPalette},
    {LW_MASKED_ROW(kRowRgba), ConvertNoPalette},
    {LW_MASKED_ROW(kRowPaletteIndex), CopyIndices},
    {LW_MASKED_ROW(kRowPaletteEntries), ConvertNothing},
};
#undef LW_MASKED_ROW

}  // namespace

RowConverter GetRowConverter(u32 layout, u32 column) {
  if (layout >= kRowLayoutCount || column >= kRowColumnCount) return nullptr;
  return kConverters[layout][column];
}
