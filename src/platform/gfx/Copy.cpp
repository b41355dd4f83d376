// Copies between surfaces, uploads from system memory, fills.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "platform/base/RowPrefetch.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/FrameRecord.h"

namespace plat::gfx {
namespace {

Rect Whole(const PixelBuffer& p) { return Rect{0, 0, static_cast<i32>(p.Width()), static_cast<i32>(p.Height())}; }

bool Inside(const Rect& r, const Rect& bounds) {
  return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right && r.bottom <= bounds.bottom &&
         r.left < r.right && r.top < r.bottom;
}

void CopyConverted(PixelBuffer& dst, i32 dx, i32 dy, const PixelBuffer& src, const Rect& sr) {
  const i32 w = sr.right - sr.left, h = sr.bottom - sr.top;
  if (w <= 0 || h <= 0) return;
  if (dst.GetFormat() == src.GetFormat()) {
    const size_t row = static_cast<size_t>(w) * src.Info().bytes;
    u8* d = dst.At(static_cast<u32>(dx), static_cast<u32>(dy));
    const u8* s = src.At(static_cast<u32>(sr.left), static_cast<u32>(sr.top));
    plat::CopyRowsAhead(d, dst.Pitch(), s, src.Pitch(), row, h);
    return;
  }
  for (i32 y = 0; y < h; ++y) {
    for (i32 x = 0; x < w; ++x)
      dst.Write(static_cast<u32>(dx + x), static_cast<u32>(dy + y),
                src.Read(static_cast<u32>(sr.left + x), static_cast<u32>(sr.top + y)));
  }
}

// The rows of `sr` copied to (dx, dy) of a buffer of the same format,
// writing only the pages whose bytes differ: every untouched (zero) page of
// a fresh texture under the transparent part of a picture stays unbacked.
void CopyWhereDifferent(PixelBuffer& dst, i32 dx, i32 dy, const PixelBuffer& src, const Rect& sr) {
  const size_t row = static_cast<size_t>(sr.right - sr.left) * src.Info().bytes;
  for (i32 y = 0; y < sr.bottom - sr.top; ++y)
    CopyChangedPages(dst.At(static_cast<u32>(dx), static_cast<u32>(dy + y)),
                     src.At(static_cast<u32>(sr.left), static_cast<u32>(sr.top + y)), row);
}

Argb Bilerp(Argb t00, Argb t10, Argb t01, Argb t11, u32 a, u32 b) {
  Argb out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const u32 c00 = (t00 >> sh) & 0xFF, c10 = (t10 >> sh) & 0xFF, c01 = (t01 >> sh) & 0xFF, c11 = (t11 >> sh) & 0xFF;
    const u32 v = (c00 * (256 - a) * (256 - b) + c10 * a * (256 - b) + c01 * (256 - a) * b + c11 * a * b + 32768) >> 16;
    out |= v << sh;
  }
  return out;
}

bool IsBgra32(const PixelBuffer& p) { return p.Info().bytes == 4 && p.Info().r.mask == 0x00FF0000u; }

// The 2:1 linear reduction of 32-bit pixels: every destination pixel sits
// on the corner between four source pixels, so the bilinear weights are all
// 128 and each channel is (c00 + c10 + c01 + c11 + 2) >> 2, the bilinear
// sum (4 x c x 128 x 128 + 32768) >> 16 in short. Source pixels without
// alpha read 255 there; a destination without alpha stores 0, as the
// pixel-by-pixel path's read and write do.
void HalveBgra32(PixelBuffer& dst, const Rect& dr, const PixelBuffer& src, const Rect& sr) {
  const u32 w = static_cast<u32>(dr.right - dr.left), h = static_cast<u32>(dr.bottom - dr.top);
  const u32 fill = src.Info().a.mask ? 0 : 0xFF000000u;
  const u32 keep = dst.Info().a.mask ? 0xFFFFFFFFu : 0x00FFFFFFu;
  for (u32 y = 0; y < h; ++y) {
    const u8* r0 = src.At(static_cast<u32>(sr.left), static_cast<u32>(sr.top) + 2 * y);
    const u8* r1 = src.At(static_cast<u32>(sr.left), static_cast<u32>(sr.top) + 2 * y + 1);
    u8* out = dst.At(static_cast<u32>(dr.left), static_cast<u32>(dr.top) + y);
    u32 x = 0;
#if defined(__x86_64__) || defined(__i386__)
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    const __m128i fillv = _mm_set1_epi32(static_cast<int>(fill)), keepv = _mm_set1_epi32(static_cast<int>(keep));
    // Four source pixels of each row give two destination pixels.
    for (; x + 2 <= w; x += 2) {
      const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * x)), fillv);
      const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * x)), fillv);
      // Columns summed: lanes 0-3 the first pair, 4-7 the second.
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      const __m128i pairs = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
      const __m128i avg = _mm_srli_epi16(_mm_add_epi16(pairs, two), 2);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_and_si128(_mm_packus_epi16(avg, avg), keepv));
    }
#endif
    for (; x < w; ++x) {
      u32 p[4];
      std::memcpy(&p[0], r0 + 8 * x, 4);
      std::memcpy(&p[1], r0 + 8 * x + 4, 4);
      std::memcpy(&p[2], r1 + 8 * x, 4);
      std::memcpy(&p[3], r1 + 8 * x + 4, 4);
      u32 c = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        u32 sum = 2;
        for (u32 q : p) sum += ((q | fill) >> sh) & 0xFF;
        c |= (sum >> 2) << sh;
      }
      c &= keep;
      std::memcpy(out + 4 * x, &c, 4);
    }
  }
}

// Resamples src rectangle sr into dst rectangle dr, sampling at destination
// pixel centres (a 2:1 linear reduction averages exactly 2x2 pixels).
// Only the destination pixels inside `only` (within dr) are written, each
// as the whole copy makes it.
void Resample(PixelBuffer& dst, const Rect& dr, const PixelBuffer& src, const Rect& sr, bool linear, const Rect& only) {
  const i64 dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  const i64 sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  if (linear && sw == 2 * dw && sh == 2 * dh && IsBgra32(src) && IsBgra32(dst)) {
    // Each destination pixel is the mean of its own two by two block.
    const Rect from{sr.left + 2 * (only.left - dr.left), sr.top + 2 * (only.top - dr.top),
                    sr.left + 2 * (only.right - dr.left), sr.top + 2 * (only.bottom - dr.top)};
    HalveBgra32(dst, only, src, from);
    return;
  }
  auto clampX = [&](i64 x) { return static_cast<u32>(std::clamp<i64>(x, sr.left, sr.right - 1)); };
  auto clampY = [&](i64 y) { return static_cast<u32>(std::clamp<i64>(y, sr.top, sr.bottom - 1)); };
  for (i64 y = only.top - dr.top; y < only.bottom - dr.top; ++y) {
    for (i64 x = only.left - dr.left; x < only.right - dr.left; ++x) {
      Argb c;
      if (!linear) {
        const i64 sx = sr.left + ((2 * x + 1) * sw) / (2 * dw);
        const i64 sy = sr.top + ((2 * y + 1) * sh) / (2 * dh);
        c = src.Read(clampX(sx), clampY(sy));
      } else {
        // Position in 1/256 texel relative to texel centres.
        const i64 fx = ((2 * x + 1) * sw * 256) / (2 * dw) - 128;
        const i64 fy = ((2 * y + 1) * sh * 256) / (2 * dh) - 128;
        const i64 ix = sr.left + (fx >> 8), iy = sr.top + (fy >> 8);
        const u32 a = static_cast<u32>(fx & 255), b = static_cast<u32>(fy & 255);
        c = Bilerp(src.Read(clampX(ix), clampY(iy)), src.Read(clampX(ix + 1), clampY(iy)),
                   src.Read(clampX(ix), clampY(iy + 1)), src.Read(clampX(ix + 1), clampY(iy + 1)), a, b);
      }
      dst.Write(static_cast<u32>(dr.left + x), static_cast<u32>(dr.top + y), c);
    }
  }
}

// Whether an upload of `dirty` may hand the destination the source's level
// 0 itself: the whole of both, one level each, the source not locked (its
// writer holds a pointer into the block) and the destination not drawn into.
bool CanShareLevel(const Texture* src, const Texture* dst, const Rect& dirty) {
  const Surface* from = src->Level(0);
  const PixelBuffer& p = from->Pixels();
  return src->StoredLevels() == 1 && dst->StoredLevels() == 1 &&
         !(dst->Usage() & (usage::RenderTarget | usage::AutoGenMipMap)) && !from->IsLocked() &&
         !dst->Level(0)->IsLocked() && dirty.left == 0 && dirty.top == 0 &&
         dirty.right == static_cast<i32>(p.Width()) && dirty.bottom == static_cast<i32>(p.Height());
}

// A whole surface set to a colour whose bytes are all zero (transparent
// black, as the targets made again after a reset are cleared): a fresh block
// reads so without memory backing it, where writing the zeros would back all
// of it (16 MiB for a 2048 square that is later drawn into only where the
// screen lies, if at all). False when the surface keeps its block and must be
// written: another colour, or a lock whose writer holds a pointer into it.
bool ClearedByFreshBlock(Surface* s, Argb color) {
  return EncodePixel(color, s->Pixels().Info()) == 0 && Succeeded(s->DiscardPixels());
}

}  // namespace

HRESULT Device::StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect, u32 filterType) {
  if (!src || !dst || src == dst) return gerr::InvalidCall;
  if (src->Pixels().Info().depth || dst->Pixels().Info().depth) return gerr::InvalidCall;
  if (dst->GetPool() != pool::Default || src->GetPool() != pool::Default) return gerr::InvalidCall;
  if (loss_ != LossState::Operational) return gerr::DeviceLost;
  if (src->IsLocked() || dst->IsLocked()) return gerr::InvalidCall;
  const Rect sr = srcRect ? *srcRect : Whole(src->Pixels());
  const Rect dr = dstRect ? *dstRect : Whole(dst->Pixels());
  if (!Inside(sr, Whole(src->Pixels())) || !Inside(dr, Whole(dst->Pixels()))) return gerr::InvalidCall;
  if (CopyHeldAlready(src, sr, dst, dr, filterType)) return hr::Ok;
  FlushFrameRecord();
  CopyNow(src, sr, dst, dr, filterType);
  CopyTaken(dst);
  return hr::Ok;
}

void Device::CopyNow(Surface* src, const Rect& sr, Surface* dst, const Rect& dr, u32 filterType, const Rect* only) {
  const Rect part = only ? *only : dr;
  if (sr.Width() == dr.Width() && sr.Height() == dr.Height()) {
    const Rect from{sr.left + (part.left - dr.left), sr.top + (part.top - dr.top), sr.left + (part.right - dr.left),
                    sr.top + (part.bottom - dr.top)};
    CopyConverted(dst->WritePixels(), part.left, part.top, src->Pixels(), from);
  } else {
    Resample(dst->WritePixels(), dr, src->Pixels(), sr, filterType == filter::Linear, part);
  }
}

namespace {
i64 FloorDiv(i64 a, i64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
i64 CeilDiv(i64 a, i64 b) { return -FloorDiv(-a, b); }
}  // namespace

// A destination pixel x (from dr's left) reads source pixels no further
// than two from [x * sw / dw, (x + 1) * sw / dw) (from sr's left): the
// bilinear pair around its centre, or the nearest one.
Rect CopyPixelsReading(const Rect& sr, const Rect& dr, const Rect& changed) {
  const Rect c{std::max(changed.left, sr.left), std::max(changed.top, sr.top), std::min(changed.right, sr.right),
               std::min(changed.bottom, sr.bottom)};
  if (c.left >= c.right || c.top >= c.bottom) return Rect{};
  auto axis = [](i64 a, i64 b, i64 from, i64 s, i64 d, i64 origin, i32* lo, i32* hi) {
    const i64 l = FloorDiv((a - from - 2) * d, s) - 1, h = CeilDiv((b - from + 2) * d, s) + 1;
    *lo = static_cast<i32>(origin + std::clamp<i64>(l, 0, d));
    *hi = static_cast<i32>(origin + std::clamp<i64>(h, 0, d));
  };
  Rect out;
  axis(c.left, c.right, sr.left, sr.Width(), dr.Width(), dr.left, &out.left, &out.right);
  axis(c.top, c.bottom, sr.top, sr.Height(), dr.Height(), dr.top, &out.top, &out.bottom);
  if (out.left >= out.right || out.top >= out.bottom) return Rect{};
  return out;
}

Rect CopySourceOf(const Rect& sr, const Rect& dr, const Rect& part) {
  auto axis = [](i64 lo, i64 hi, i64 from, i64 d, i64 s, i64 origin, i32* a, i32* b) {
    const i64 l = FloorDiv((lo - from) * s, d) - 2, h = CeilDiv((hi - from) * s, d) + 2;
    *a = static_cast<i32>(origin + std::clamp<i64>(l, 0, s));
    *b = static_cast<i32>(origin + std::clamp<i64>(h, 0, s));
  };
  Rect out;
  axis(part.left, part.right, dr.left, dr.Width(), sr.Width(), sr.left, &out.left, &out.right);
  axis(part.top, part.bottom, dr.top, dr.Height(), sr.Height(), sr.top, &out.top, &out.bottom);
  return out;
}

HRESULT Device::UpdateTexture(Texture* src, Texture* dst) {
  FlushFrameRecord();
  if (!src || !dst) return gerr::InvalidCall;
  if (src->GetPool() != pool::SystemMem || dst->GetPool() != pool::Default) return gerr::InvalidCall;
  const Surface* s0 = src->Level(0);
  const Surface* d0 = dst->Level(0);
  if (s0->Pixels().GetFormat() != d0->Pixels().GetFormat() || s0->Pixels().Width() != d0->Pixels().Width() ||
      s0->Pixels().Height() != d0->Pixels().Height())
    return gerr::InvalidCall;
  if (loss_ != LossState::Operational) return gerr::DeviceLost;
  if (!src->HasDirty()) return hr::Ok;
  const Rect d = src->Dirty();
  Surface* const from = src->Level(0);
  Surface* const into = dst->Level(0);
  if (from->Pixels().SharesBlockWith(into->Pixels())) {
    // Nothing was written into either since they were joined.
  } else if (!dst->uploadedInto_ && CanShareLevel(src, dst, d)) {
    // The first upload of a whole single-level picture: the texture holds
    // the source's block until one of them is written. Later uploads copy,
    // so that a source rewritten again and again (a page of text) does not
    // take a fresh block each time.
    into->pixels_->ShareBlock(from->Pixels());
    into->Touch();
  } else if (dst->uploadedInto_) {
    // Later uploads replace what the texture shows.
    CopyConverted(into->WritePixels(), d.left, d.top, from->Pixels(), d);
  } else {
    // The first upload into a texture mostly lands on pages nothing has
    // touched yet.
    CopyWhereDifferent(into->WritePixels(), d.left, d.top, from->Pixels(), d);
  }
  dst->uploadedInto_ = true;
  if (dst->Usage() & usage::AutoGenMipMap) {
    dst->RegenerateMips();
  } else {
    const u32 n = std::min(src->StoredLevels(), dst->StoredLevels());
    for (u32 i = 1; i < n; ++i)
      CopyConverted(dst->Level(i)->WritePixels(), 0, 0, src->Level(i)->Pixels(), Whole(src->Level(i)->Pixels()));
  }
  src->hasDirty_ = false;
  return hr::Ok;
}

HRESULT Device::ColorFill(Surface* s, const Rect* r, Argb color) {
  FlushFrameRecord();
  if (!s || s->GetPool() != pool::Default || s->Pixels().Info().depth) return gerr::InvalidCall;
  if (s->Container() && !(s->desc_.usage & usage::RenderTarget)) return gerr::InvalidCall;
  if (loss_ != LossState::Operational) return gerr::DeviceLost;
  const Rect rr = r ? *r : Whole(s->Pixels());
  if (!Inside(rr, Whole(s->Pixels()))) return gerr::InvalidCall;
  if (rr == Whole(s->Pixels()) && ClearedByFreshBlock(s, color)) return hr::Ok;
  s->WritePixels().FillRect(rr, color);
  return hr::Ok;
}

HRESULT LoadSurfaceFromSurface(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect, u32, Argb) {
  if (!dst || !src) return gerr::InvalidCall;
  // A frame being kept is drawn before its pixels are read or written.
  for (Surface* s : {dst, src})
    if (Device* d = s->OwnerDevice()) d->FlushFrameRecord();
  if (src->Pixels().Info().depth || dst->Pixels().Info().depth) return gerr::InvalidCall;
  if (dst->IsLocked() || src->IsLocked()) return gerr::InvalidCall;
  const Rect sr = srcRect ? *srcRect : Whole(src->Pixels());
  const Rect dr = dstRect ? *dstRect : Whole(dst->Pixels());
  if (!Inside(sr, Whole(src->Pixels())) || !Inside(dr, Whole(dst->Pixels()))) return gerr::InvalidCall;
  // No filtering: the overlap is copied 1:1 from the top-left corners and
  // the rest of the destination rectangle becomes transparent black.
  const i32 w = std::min(sr.Width(), dr.Width()), h = std::min(sr.Height(), dr.Height());
  PixelBuffer& d = dst->WritePixels();
  if (w < dr.Width() || h < dr.Height()) d.FillRect(dr, 0);
  if (src == dst) {
    PixelBuffer copy;
    copy.Allocate(static_cast<u32>(w), static_cast<u32>(h), src->Pixels().GetFormat());
    CopyConverted(copy, 0, 0, src->Pixels(), Rect{sr.left, sr.top, sr.left + w, sr.top + h});
    CopyConverted(d, dr.left, dr.top, copy, Rect{0, 0, w, h});
  } else {
    CopyConverted(d, dr.left, dr.top, src->Pixels(), Rect{sr.left, sr.top, sr.left + w, sr.top + h});
  }
  if (Texture* t = dst->Container(); t && dst == t->Level(0)) t->AddDirtyRect(&dr);
  return hr::Ok;
}

HRESULT FillTexture(Texture* t, float r, float g, float b, float a) {
  if (!t) return gerr::InvalidCall;
  if (Device* d = t->OwnerDevice()) d->FlushFrameRecord();
  auto q = [](float v) -> u32 {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<u32>(std::lround(v * 255.0f));
  };
  const Argb c = q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
  for (u32 i = 0; i < t->StoredLevels(); ++i) {
    Surface* level = t->Level(i);
    if (ClearedByFreshBlock(level, c)) continue;
    PixelBuffer& p = level->WritePixels();
    p.FillRect(Rect{0, 0, static_cast<i32>(p.Width()), static_cast<i32>(p.Height())}, c);
  }
  t->AddDirtyRect(nullptr);
  return hr::Ok;
}

}  // namespace plat::gfx
