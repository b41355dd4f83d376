// Divided textures.
#include "Common/DirectGraphics/DividedTexture.h"

#include <algorithm>
#include <new>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/NextPowerOfTwo.h"
#include "Lib/app/Trace.h"
#include "PixelOps/RectOps.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/posix/ProcessMemory.h"

using namespace plat::gfx;

namespace {

// Whether nothing ever wrote the rows of `r` (inside the picture): they lie
// on pages the kernel never backed, and hold zero.
bool NothingWrote(const PixelBuffer& p, const Rect& r) {
  // An empty rectangle or a buffer without a block answers false, which sends the caller down the
  // ordinary copying path.
  if (r.left >= r.right || r.top >= r.bottom || !p.Block()) return false;
  const size_t row = static_cast<size_t>(r.right - r.left) * p.Info().bytes;
  const u8* first = p.At(static_cast<u32>(r.left), static_cast<u32>(r.top));
  const size_t pitch = static_cast<size_t>(p.Pitch());
  // The range ends with the last pixel of the last row, not with a full pitch. With 3 rows of 40
  // bytes and a pitch of 1024 it spans 2 * 1024 + 40 = 2088 bytes.
  const plat::TouchedPages touched(first, static_cast<size_t>(r.bottom - r.top - 1) * pitch + row);
  // Without knowledge of the pages nothing can be left out, so unknown counts as written.
  if (!touched.Known()) return false;
  // Each row is asked about separately, because the bytes between two rows belong to pixels
  // outside the rectangle and may have been written. A neighbour's write on a shared page can
  // still give false, which costs no more than a copy.
  for (i32 y = 0; y < r.bottom - r.top; ++y)
    if (touched.Any(first + static_cast<size_t>(y) * pitch, row)) return false;
  return true;
}

// Whether the kernel backs fewer than half the pages of the block (a fresh
// mapping of the heap's has its first page backed: the heap's own header).
bool MostlyUnbacked(const PixelBuffer& p) {
  if (!p.Block() || p.Bytes() == 0) return false;
  const plat::TouchedPages touched(p.Block(), p.Bytes());
  if (!touched.Known()) return false;
  constexpr size_t kPage = 4096;
  // One byte per 4096 is probed, enough to learn the state of its page. For a block of 262144
  // bytes that makes 64 probes: 31 backed pages give true, 32 give false.
  size_t pages = 0, backed = 0;
  for (size_t at = 0; at < p.Bytes(); at += kPage, ++pages)
    backed += touched.Any(static_cast<const u8*>(p.Block()) + at, 1) ? 1 : 0;
  return backed * 2 < pages;
}

}  // namespace

CDividedTexture::~CDividedTexture() { Release(); }

// The limit is applied after rounding up. With a limit of 256, a picture of 100x60 gets tiles of
// 128, while one of 300x200 would round to 512 and gets 256.
u32 CDividedTexture::TileSideFor(u32 width, u32 height, u32 maxSide) {
  return std::min(maxSide, NextPowerOfTwo(std::max(width, height)));
}

void CDividedTexture::BackTilesFor(u32 width, u32 height, u32 maxSide, D3DFORMAT format, u32 perTile) {
  // A zero size or limit would lead to a tile side of zero and a division by it below.
  if (width == 0 || height == 0 || maxSide == 0) return;
  const u32 t = TileSideFor(width, height, maxSide);
  // Both divisions round up, so a partly filled edge tile counts as a whole one. A 600x300 picture
  // with side 256 needs 3 * 2 = 6 tiles, hence 12 blocks at two per tile. The size_t makes the
  // product wide before it can overflow 32 bits.
  const size_t tiles = size_t{(width + t - 1) / t} * ((height + t - 1) / t);
  plat::gfx::PixelBuffer::BackBlocks(t, t, format, tiles * perTile);
}

// The size, the target and the holds-nothing state are set only once all tiles exist. If a step
// fails, the tiles made so far stay in the list, but the target remains null, so DrawToTexture
// refuses; the next Create or the destructor releases them.
HRESULT CDividedTexture::Create(i32 width, i32 height, CTexture* target, u32 tileSide) {
  if (width <= 0 || height <= 0 || !target) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // New tiles must not be appended to those of an earlier creation, which
  // would still be copied into and drawn.
  Release();
  const u32 t = tileSide ? tileSide : kDefaultTileSide;
  const u32 cols = (static_cast<u32>(width) + t - 1) / t, rows = (static_cast<u32>(height) + t - 1) / t;
  CGraphics* graphics = &TheGraphics();
  for (u32 r = 0; r < rows; ++r) {
    for (u32 c = 0; c < cols; ++c) {
      // The nothrow form gives null instead of an exception, so lack of memory is reported through
      // the HRESULT like the other failures.
      Tile* tile = new (std::nothrow) Tile;
      if (!tile) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return hr::OutOfMemory;
      }
      // The list takes ownership before the textures are made, so that a failure below leaves the
      // tile where Release can find it.
      tiles_.emplace_back(tile);
      HRESULT h = CTexture::CreateSystemTexture(&tile->system, graphics, t, 0);
      if (h < 0) {
        LogHResultError(LW_HERE, h);
        return h;
      }
      h = graphics->CreateVideoTextureFor(&tile->video, &tile->system, 1, false, u"", false);
      if (h < 0) {
        LogHResultError(LW_HERE, h);
        return h;
      }
      // The right and bottom edges are clipped to the picture. For 600x300 with side 256, the tile
      // in column 2 of row 1 holds (512, 256) to (600, 300), although its textures are 256 square.
      tile->rect = Rect{static_cast<i32>(t * c), static_cast<i32>(t * r),
                        std::min(static_cast<i32>(t * (c + 1)), width), std::min(static_cast<i32>(t * (r + 1)), height)};
    }
  }
  width_ = width;
  height_ = height;
  picture_ = Rect{0, 0, width, height};
  target_ = target;
  // The size with whole tiles, 768x512 in the same example, as against the picture's own 600x300.
  tiledWidth_ = static_cast<i32>(t * cols);
  tiledHeight_ = static_cast<i32>(t * rows);
  holdsNothing_ = true;
  // A postponed upload of an earlier canvas must not be carried out on the new tiles.
  uploadLeftOut_ = leftOutMarkedWhole_ = false;
  return hr::Ok;
}

HRESULT CDividedTexture::CreateFromSurface(CSurface* source, CTexture* target, u32 tileSide) {
  SurfaceDesc d;
  // A zero height is not tested here; Create turns it down.
  if (!source || !target || !source->DeviceSurface() || source->DeviceSurface()->GetDesc(&d) < 0 || d.width == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  HRESULT h = Create(static_cast<i32>(d.width), static_cast<i32>(d.height), target, tileSide);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = CopyFromSurface(0, 0, source, nullptr);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // If the source was never written, the copy above left the canvas holding nothing, and this call
  // just notes the upload for later.
  h = UpdateFromSystemTextures(false);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h < 0 ? h : hr::Ok;
}

// The video texture goes back to the graphics object first, while the system texture it was made
// for still exists. The two flags about a left-out upload may keep their values: they are read
// only while holdsNothing_ is true, and Create clears them when it sets that.
void CDividedTexture::Release() {
  for (auto& tile : tiles_) {
    if (tile->video) TheGraphics().ReleaseVideoTexture(tile->video);
    tile->video = nullptr;
    tile->system.Release();
  }
  tiles_.clear();
  width_ = height_ = 0;
  picture_ = Rect{};
  tiledWidth_ = tiledHeight_ = 0;
  target_ = nullptr;
  holdsNothing_ = false;
}

HRESULT CDividedTexture::CopyFromD3DSurface(i32 x, i32 y, Surface* source, const Rect* srcRect) {
  if (!source) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  SurfaceDesc d;
  HRESULT h = source->GetDesc(&d);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const Rect bounds{0, 0, static_cast<i32>(d.width), static_cast<i32>(d.height)};
  Rect src = srcRect ? *srcRect : bounds;
  Rect insets;
  // A rectangle with no part inside the source ends here, before FirstWrite, so an empty copy does
  // not end the holds-nothing state.
  if (!ClipBlitRect(&insets, &bounds, &src)) return hr::False;
  // This test needs the clipped rectangle, since NothingWrote reads addresses inside the picture.
  // It holds only while the canvas is still zero; later, zeros from the source have to overwrite
  // what the tiles contain.
  if (holdsNothing_ && NothingWrote(source->Pixels(), src)) return hr::Ok;
  FirstWrite();
  HRESULT last = hr::Ok;
  for (auto& tile : tiles_) {
    // Every tile starts from a fresh copy of the source rectangle, because clipping works on it
    // through a pointer. Reusing it would leave the second tile with what the first had cut off.
    Rect part = src, cut;
    if (!ClipBlitRect(&cut, &tile->rect, &part)) continue;
    last = CopySurfaceToTexture(tile->system.DeviceTexture(), cut.left + x - tile->rect.left,
                                cut.top + y - tile->rect.top, source, &part);
    if (last < 0) {
      LogHResultError(LW_HERE, last);
      return last;
    }
  }
  return last;
}

HRESULT CDividedTexture::CopyFromD3DTexture(i32 x, i32 y, Texture* source, const Rect* srcRect) {
  if (!source) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The reference keeps the surface alive during the copy and drops it on every way out.
  Ref<Surface> level;
  HRESULT h = source->GetSurfaceLevel(0, level.Out());
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  h = CopyFromD3DSurface(x, y, level.Get(), srcRect);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CDividedTexture::CopyFromTexture(i32 x, i32 y, CTexture* source, const Rect* srcRect) {
  // A null source is passed on as a null texture, so the check in CopyFromD3DTexture reports it.
  const HRESULT h = CopyFromD3DTexture(x, y, source ? source->DeviceTexture() : nullptr, srcRect);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CDividedTexture::CopyFromSurface(i32 x, i32 y, CSurface* source, const Rect* srcRect) {
  const HRESULT h = CopyFromD3DSurface(x, y, source ? source->DeviceSurface() : nullptr, srcRect);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

// Runs fn on each tile's video texture and stops at the first failure, leaving the tiles after it
// untouched. The position comes from the caller, so the log names the public method and not this
// helper.
template <class Fn>
HRESULT CDividedTexture::ForEachVideo(const SourcePos* where, Fn fn) {
  for (auto& tile : tiles_) {
    if (!tile->video) continue;
    const HRESULT h = fn(tile->video);
    if (h < 0) {
      LogHResultError(where, h);
      return h;
    }
  }
  return hr::Ok;
}

void CDividedTexture::AddDirtyRect(const Rect* rect) {
  for (auto& tile : tiles_) {
    Texture* t = tile->system.DeviceTexture();
    if (!t) continue;
    if (!rect) {
      t->AddDirtyRect(nullptr);
      continue;
    }
    const Rect& r = tile->rect;
    const Rect part{std::max(rect->left, r.left), std::max(rect->top, r.top), std::min(rect->right, r.right),
                    std::min(rect->bottom, r.bottom)};
    if (part.left >= part.right || part.top >= part.bottom) continue;
    // The device texture counts from its own corner. For a tile covering columns 256 to 512, a
    // change from 200 to 300 is cut to 256 to 300 and marked as 0 to 44; the tile before it gets
    // 200 to 256.
    const Rect local{part.left - r.left, part.top - r.top, part.right - r.left, part.bottom - r.top};
    t->AddDirtyRect(&local);
  }
}

HRESULT CDividedTexture::UpdateFromSystemTextures(bool markDirty) {
  // The video textures read as zero as they were made, as the tiles do; the
  // first upload after the first write hands them the tiles' blocks.
  if (holdsNothing_) {
    uploadLeftOut_ = true;
    // Of several postponed uploads, one that asked for whole tiles is enough; a later one with
    // false does not cancel it.
    leftOutMarkedWhole_ = leftOutMarkedWhole_ || markDirty;
    return hr::Ok;
  }
  return ForEachVideo(LW_HERE, [&](CVTexture* v) { return v->UpdateFromSystemTexture(markDirty); });
}
HRESULT CDividedTexture::EvictAll() {
  return ForEachVideo(LW_HERE, [](CVTexture* v) { return v->Evict(); });
}
HRESULT CDividedTexture::RestoreAll() {
  return ForEachVideo(LW_HERE, [](CVTexture* v) { return v->Restore(); });
}
HRESULT CDividedTexture::RequestEvictAll() {
  return ForEachVideo(LW_HERE, [](CVTexture* v) { return v->RequestEvict(); });
}

// Counts the video textures only, not the system ones.
u32 CDividedTexture::GetMemorySize() {
  u32 sum = 0;
  for (auto& tile : tiles_)
    if (tile->video) sum += tile->video->GetMemorySize();
  return sum;
}

HRESULT CDividedTexture::DrawToTexture(CTexture* target, i32 x, i32 y) {
  // The target is null before a successful Create and after Release. The call is then refused even
  // when the caller brings a target of its own.
  if (!target_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return gerr::Pending;
  }
  CTexture* t = target ? target : target_;
  Ref<Surface> level;
  HRESULT h = t->GetSurfaceLevel(0, level.Out());
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return DrawToSurface(level.Get(), x, y);
}

HRESULT CDividedTexture::DrawToSurface(Surface* target, i32 x, i32 y) {
  if (!target) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  Device* device = TheGraphics().GetDevice();
  for (auto& tile : tiles_) {
    if (!tile->video) continue;
    Ref<Surface> level;
    HRESULT h = tile->video->GetSurfaceLevel(0, level.Out());
    if (h < 0) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    // Only the part of the tile that holds picture is taken: 88 columns of the last tile in a 600
    // wide picture. Both rectangles have the same size, so point filtering copies texel for texel.
    const Rect from{0, 0, tile->rect.Width(), tile->rect.bottom - tile->rect.top};
    const Rect to{tile->rect.left + x, tile->rect.top + y, tile->rect.right + x, tile->rect.bottom + y};
    // A missing device is handled like a failed copy, with a log entry for each tile.
    h = device ? device->StretchRect(level.Get(), &from, target, &to, filter::Point) : kHrNoDevice;
    if (h < 0) LogHResultError(LW_HERE, h);  // the other tiles are still drawn
  }
  return hr::Ok;
}

HRESULT CDividedTexture::DrawUntransformed(Device* device, const Rect* viewport, i32 x, i32 y, const Rect& src,
                                           u32 color, u16 alpha, u32 slot) {
  for (auto& tile : tiles_) {
    if (!tile->video || !tile->video->DeviceTexture()) continue;
    const Rect& r = tile->rect;
    const Rect part{std::max(src.left, r.left), std::max(src.top, r.top), std::min(src.right, r.right),
                    std::min(src.bottom, r.bottom)};
    if (part.left >= part.right || part.top >= part.bottom) continue;
    const Rect local{part.left - r.left, part.top - r.top, part.right - r.left, part.bottom - r.top};
    // The tile's part lands as far from x as it lies from the left of src. With x = 10 and src
    // starting at column 200, the first tile fills 10 to 66, and the next, starting at column 256,
    // is drawn from 10 + 256 - 200 = 66, without a gap.
    const HRESULT h = DrawTextureSpriteEx(device, viewport, x + part.left - src.left, y + part.top - src.top,
                                          tile->video->DeviceTexture(), &local, tile->video->Size(), 0, 0, 1, 1, 0,
                                          color, alpha, slot, 0);
    if (h < 0) return h;  // traced by the sprite layer
  }
  return hr::Ok;
}

CDividedTexture::Tile& CDividedTexture::TileAt(u32 i) {
  if (holdsNothing_) {
    // Cleared before the upload below, since UpdateFromSystemTextures would otherwise see the flag
    // and postpone the upload once more.
    holdsNothing_ = false;
    if (uploadLeftOut_ && UpdateFromSystemTextures(leftOutMarkedWhole_) < 0) TraceLog(LW_HERE, kTraceError, u"error");
  }
  return *tiles_[i];
}

void CDividedTexture::FirstWrite() {
  // Called ahead of every copy and fill, but the work below is done just once per Create.
  if (!holdsNothing_) return;
  holdsNothing_ = false;
  // A tile whose block the kernel mostly never backed takes another (a kept
  // one where the worker that loaded the picture backed them ahead,
  // CThreadJob_LoadImageSetBase::BackTiles), so that the writes do not
  // fault the fresh one in page by page; a tile made of a kept block keeps
  // it. Nothing was uploaded yet, so the first upload hands each video
  // texture its tile's block.
  for (auto& tile : tiles_) {
    plat::gfx::Texture* t = tile->system.DeviceTexture();
    if (t == nullptr || !MostlyUnbacked(t->Level(0)->Pixels())) continue;
    // On failure the tile keeps its block, which reads as zero all the same.
    if (const HRESULT h = t->DiscardPixels(); h < 0) LogHResultError(LW_HERE, h);
  }
  // What a left-out upload marked stays marked for the next one.
  if (uploadLeftOut_ && leftOutMarkedWhole_) AddDirtyRect(nullptr);
}

// Fills the system textures alone, so the new colour reaches the video textures with the next
// UpdateFromSystemTextures. FirstWrite runs whatever the colour is: even a fill with transparent
// black ends HoldsNothing. On a failure the tiles already filled keep the new colour.
template <class Fn>
HRESULT CDividedTexture::FillEach(const SourcePos* where, Fn fn) {
  FirstWrite();
  for (auto& tile : tiles_) {
    const HRESULT h = fn(tile->system);
    if (h < 0) {
      LogHResultError(where, h);
      return h;
    }
  }
  return hr::Ok;
}

// This and the overloads below differ only in the CSTexture::Fill that their argument types
// select; each passes its own position for the log.
HRESULT CDividedTexture::Fill(float r, float g, float b, float a) {
  return FillEach(LW_HERE, [&](CSTexture& t) { return t.Fill(r, g, b, a); });
}
HRESULT CDividedTexture::Fill(u8 r, u8 g, u8 b, u8 a) {
  return FillEach(LW_HERE, [&](CSTexture& t) { return t.Fill(r, g, b, a); });
}
HRESULT CDividedTexture::Fill(u32 argb) {
  return FillEach(LW_HERE, [&](CSTexture& t) { return t.Fill(argb); });
}
HRESULT CDividedTexture::Fill(const CTexture::ColorF& color) {
  return FillEach(LW_HERE, [&](CSTexture& t) { return t.Fill(color); });
}
HRESULT CDividedTexture::Fill(COLORREF color, u8 alpha) {
  return FillEach(LW_HERE, [&](CSTexture& t) { return t.Fill(color, alpha); });
}

// Fails in every case: a null pointer is answered as a bad argument, any other as not implemented.
HRESULT CDividedTexture::NotImplemented(const void* p) {
  TraceLog(LW_HERE, kTraceError, u"error");
  return p ? hr::NotImpl : hr::InvalidArg;
}
