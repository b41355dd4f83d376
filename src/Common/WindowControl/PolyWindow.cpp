/*
 * Turns a nine-part layout into textured quads and draws them with one indexed call, or with two
 * when a mask texture is set. Setters store values and set bits in marks_; Draw calls Update,
 * which returns at once when no bit is set, otherwise takes up a build already made for the same
 * values or runs Build. Setup has to come before SetSize, since the size limits come from the
 * layout, and it makes Update reserve arrays for the largest size, so resizing within the limits
 * allocates no new ones. The layout's texture and the mask are borrowed pointers that must stay
 * alive while the window draws from them.
 */
#include "Common/WindowControl/PolyWindow.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Trace.h"

using namespace plat::gfx;

namespace {

// Serves both as the default largest window size and as the area that Build spreads the mask
// rectangle over.
constexpr i32 kPolyWindowScreenWidth = 1280, kPolyWindowScreenHeight = 720;

// Logs the caller's position and hands the code back, so a failed check can log and return in one
// statement.
HRESULT Refuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// The column (0 left, 1 centre, 2 right) and row of each part.
constexpr u32 kColumn[polypart::Count] = {0, 2, 0, 2, 1, 1, 0, 2, 1};
constexpr u32 kRow[polypart::Count] = {0, 0, 2, 2, 0, 2, 1, 1, 1};

// One axis of the inner area: narrower than its two outer parts, it is
// halved between them (the far one takes the odd pixel) and the centre gets
// nothing.
void SplitAxis(i32 inner, i32 nearPart, i32 farPart, i32 out[3]) {
  if (inner < nearPart + farPart) {
    // With inner 15 and two parts of 10 this gives 7, 0 and 8. A negative inner, from margins
    // wider than the window, gives no positive length, and Build skips such cells.
    out[0] = inner / 2;
    out[2] = inner - out[0];
    out[1] = 0;
  } else {
    out[0] = nearPart;
    out[2] = farPart;
    out[1] = inner - nearPart - farPart;
  }
}

// One copy along one axis: where it lies on the screen and which texels it shows.
struct Span {
  i32 start, end;   // screen
  i32 src0, src1;   // texture
};

// Stretch shows the whole part over the whole cell. The other modes place copy number `copy` at
// texture size and cut it at the cell's end: for a cell of 100 and a part of 32, copy 3 starts at
// 96 and is 4 wide. It shows texels 0 to 4 of the part, or 28 to 32 when farEdge is set. A fixed
// part smaller than its cell leaves the rest of the cell undrawn.
Span CopySpan(u32 mode, i32 cellStart, i32 cell, i32 part, i32 src, u32 copy, bool farEdge) {
  if (mode == polymode::Stretch) return Span{cellStart, cellStart + cell, src, src + part};
  const i32 start = cellStart + part * static_cast<i32>(copy);
  const i32 w = std::min(part, cellStart + cell - start);
  // A cut copy of the outer column or row keeps the frame's outer border.
  if (farEdge) return Span{start, start + w, src + part - w, src + part};
  return Span{start, start + w, src, src + w};
}

}  // namespace

// A wrapped cell of 100 with a part of 32 gives (100 + 31) / 32 = 4, the last copy being cut by
// CopySpan. CountPolyWindowQuads and Build both count through here, so the reserved room and the
// quads written follow the same rule.
u32 PartTileCountX(u32 mode, i32 cell, i32 part) {
  switch (mode & 3) {
    case polymode::Fixed:
    case polymode::Stretch:
      return 1;
    case polymode::Wrap:
      if (cell <= 0 || part <= 0) return 1;
      return static_cast<u32>((cell + part - 1) / part);
    default:
      return 0;
  }
}

u32 PartTileCountY(u32 mode, i32 cell, i32 part) { return PartTileCountX(mode >> 4, cell, part); }

CPolyWindow::~CPolyWindow() { Release(); }

// Frees the arrays but keeps the layout and the other settings. With quadCapacity_ at 0, Update
// answers NotReady once a setter marks a change; Setup marks the arrays for allocation again.
void CPolyWindow::Release() {
  offsets_.clear();
  offsets_.shrink_to_fit();
  vertices_ = {};
  masked_ = {};
  indices_ = {};
  quadCapacity_ = 0;
  vertexCount_ = triangleCount_ = 0;
  ForgetBuilds();
}

// Needed whenever the arrays or the layout change: BuildKey holds neither part sizes nor source
// positions, so an old build could match by key and still show the wrong parts.
void CPolyWindow::ForgetBuilds() {
  builtValid_ = false;
  for (KeptBuild& k : kept_) k = KeptBuild{};
  exchange_ = KeptBuild{};
}

// ---- layout -------------------------------------------------------------------------------

HRESULT CPolyWindow::Setup(const PolyWindowLayout* layout) {
  // All checks and the copy of the offsets come before the first member is written, so a refused
  // layout leaves the window as it was.
  if (!layout || !layout->texture) return Refuse(LW_HERE, hr::InvalidArg);
  const PolyWindowLayout& l = *layout;
  for (i32 v : {l.leftWidth, l.rightWidth, l.topHeight, l.bottomHeight, l.centerWidth, l.centerHeight})
    if (v < 0) return Refuse(LW_HERE, hr::InvalidArg);
  for (const PolyWindowPart& p : l.parts)
    if (p.srcX < 0 || p.srcY < 0) return Refuse(LW_HERE, hr::InvalidArg);
  // Summed in 64 bits because three large widths could overflow an i32 before the check sees them.
  const i64 frameW = static_cast<i64>(l.leftWidth) + l.rightWidth + l.centerWidth;
  const i64 frameH = static_cast<i64>(l.topHeight) + l.bottomHeight + l.centerHeight;
  if (frameW > INT32_MAX || frameH > INT32_MAX) return Refuse(LW_HERE, hr::InvalidArg);
  // A negative minimum becomes the sum of the parts, and a negative maximum the screen size, or
  // the minimum if that is larger. Parts of 16, 64 and 16 give a width range of 96 to 1280.
  const i32 minW = l.minWidth < 0 ? static_cast<i32>(frameW) : l.minWidth;
  const i32 minH = l.minHeight < 0 ? static_cast<i32>(frameH) : l.minHeight;
  const i32 maxW = l.maxWidth < 0 ? std::max(minW, kPolyWindowScreenWidth) : l.maxWidth;
  const i32 maxH = l.maxHeight < 0 ? std::max(minH, kPolyWindowScreenHeight) : l.maxHeight;
  if (minW > maxW || minH > maxH) return Refuse(LW_HERE, hr::InvalidArg);
  std::vector<Point> offsets;
  if (l.stateOffsets && l.stateCount) {
    try {
      offsets.assign(l.stateOffsets, l.stateOffsets + l.stateCount);
    } catch (const std::bad_alloc&) {
      return Refuse(LW_HERE, hr::OutOfMemory);
    }
  }
  frameMinWidth_ = static_cast<i32>(frameW);
  frameMinHeight_ = static_cast<i32>(frameH);
  // The window keeps its own copy of the state offsets, so the caller's array may go after Setup.
  // The pointer in layout_ is taken after the swap, when offsets_ owns the new data.
  offsets_.swap(offsets);
  layout_ = l;
  layout_.stateOffsets = offsets_.empty() ? nullptr : offsets_.data();
  layout_.stateCount = static_cast<u32>(offsets_.size());
  layout_.minWidth = minW, layout_.minHeight = minH, layout_.maxWidth = maxW, layout_.maxHeight = maxH;
  // Margins from skin data may be negative; inset only, so the frame never
  // outgrows the quads sized for the largest window.
  layout_.marginLeft = std::max(0, l.marginLeft), layout_.marginTop = std::max(0, l.marginTop);
  layout_.marginRight = std::max(0, l.marginRight), layout_.marginBottom = std::max(0, l.marginBottom);
  hasLayout_ = true;
  // The arrays are sized from the layout, so they are made anew at the next Update. The state
  // returns to 0 because the new layout may have fewer states than the old one.
  marks_ |= kMarkArrays | kMarkPosition;
  state_ = 0;
  return hr::Ok;
}

// The copy holds the limits as Setup resolved them, not the negative defaults. Its stateOffsets
// points into this window's own vector and is good only until the next Setup or Release.
HRESULT CPolyWindow::GetLayout(PolyWindowLayout* out) const {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  *out = layout_;
  return hr::Ok;
}

HRESULT CPolyWindow::SetPosition(i32 x, i32 y) {
  Change(&x_, x, kMarkPosition);
  Change(&y_, y, kMarkPosition);
  return hr::Ok;
}

HRESULT CPolyWindow::SetPositionFrom(const Point* p) {
  return p ? SetPosition(p->x, p->y) : Refuse(LW_HERE, hr::InvalidArg);
}

// Out-of-range sizes are clamped, not refused. Before Setup both limits are -1, so a width of 100
// would become -1.
HRESULT CPolyWindow::SetSize(i32 width, i32 height) {
  Change(&width_, width < layout_.minWidth ? layout_.minWidth : std::min(width, layout_.maxWidth), kMarkSize);
  Change(&height_, height < layout_.minHeight ? layout_.minHeight : std::min(height, layout_.maxHeight), kMarkSize);
  return hr::Ok;
}

HRESULT CPolyWindow::SetSizeFrom(const Point* p) { return p ? SetSize(p->x, p->y) : Refuse(LW_HERE, hr::InvalidArg); }

// A negative value means the sum of the layout's parts, remembered by Setup. The current size is
// not clamped again until the next SetSize, and no mark is needed because the arrays depend on the
// maximum alone.
HRESULT CPolyWindow::SetMinSize(i32 width, i32 height) {
  const i32 w = width < 0 ? frameMinWidth_ : width;
  const i32 h = height < 0 ? frameMinHeight_ : height;
  if (w > layout_.maxWidth || h > layout_.maxHeight) return Refuse(LW_HERE, hr::InvalidArg);
  layout_.minWidth = w, layout_.minHeight = h;
  return hr::Ok;
}

HRESULT CPolyWindow::SetMinSizeFrom(const Point* p) { return p ? SetMinSize(p->x, p->y) : SetMinSize(-1, -1); }

HRESULT CPolyWindow::SetMaxSize(i32 width, i32 height) {
  const bool same = width == layout_.maxWidth && height == layout_.maxHeight;
  const i32 w = width < 0 ? layout_.minWidth : width;
  if (w < layout_.minWidth) return Refuse(LW_HERE, hr::InvalidArg);
  layout_.maxWidth = w;
  // CountPolyWindowQuads sizes the arrays for the maximum, so a new maximum needs new arrays.
  if (!same) marks_ |= kMarkArrays;
  const i32 h = height < 0 ? layout_.minHeight : height;
  if (h < layout_.minHeight) return Refuse(LW_HERE, hr::InvalidArg);
  layout_.maxHeight = h;
  return hr::Ok;
}

// A null point pins the maximum to the minimum, leaving one possible size.
HRESULT CPolyWindow::SetMaxSizeFrom(const Point* p) {
  if (p) return SetMaxSize(p->x, p->y);
  layout_.maxWidth = layout_.minWidth, layout_.maxHeight = layout_.minHeight;
  marks_ |= kMarkArrays;
  return hr::Ok;
}

HRESULT CPolyWindow::SetAreaMargin(i32 left, i32 top, i32 right, i32 bottom) {
  Change(&layout_.marginLeft, std::max(0, left), kMarkMargins);
  Change(&layout_.marginTop, std::max(0, top), kMarkMargins);
  Change(&layout_.marginRight, std::max(0, right), kMarkMargins);
  Change(&layout_.marginBottom, std::max(0, bottom), kMarkMargins);
  return hr::Ok;
}

HRESULT CPolyWindow::SetAreaMarginFrom(const Rect* r) {
  return r ? SetAreaMargin(r->left, r->top, r->right, r->bottom) : Refuse(LW_HERE, hr::InvalidArg);
}

// The pivot, in unscaled pixels from the window's corner, is the point that stays at the window's
// position when the scale changes. It is floored to whole pixels, so -0.5 becomes -1, and the
// quads of an unscaled window stay on the pixel grid.
HRESULT CPolyWindow::SetOrigin(float x, float y) {
  Change(&originX_, std::floor(x), kMarkOrigin);
  Change(&originY_, std::floor(y), kMarkOrigin);
  return hr::Ok;
}

HRESULT CPolyWindow::SetOriginFrom(const PolyWindowRectF* p) {
  return p ? SetOrigin(p->left, p->top) : Refuse(LW_HERE, hr::InvalidArg);
}

HRESULT CPolyWindow::SetScale(float x, float y) {
  Change(&scaleX_, x, kMarkScale);
  Change(&scaleY_, y, kMarkScale);
  return hr::Ok;
}

HRESULT CPolyWindow::SetScaleFrom(const PolyWindowRectF* p) {
  return p ? SetScale(p->left, p->top) : Refuse(LW_HERE, hr::InvalidArg);
}

HRESULT CPolyWindow::SetColor(u8 red, u8 green, u8 blue) {
  Change(&red_, red, kMarkColor);
  Change(&green_, green, kMarkColor);
  Change(&blue_, blue, kMarkColor);
  return hr::Ok;
}

// Red is in the low byte here: 0x0000FF is pure red. SetColorArgb has blue there and takes the
// alpha from the top byte.
HRESULT CPolyWindow::SetColorRef(u32 c) {
  return SetColor(static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16));
}

HRESULT CPolyWindow::SetColorArgb(u32 argb) {
  SetAlpha(static_cast<u8>(argb >> 24));
  return SetColor(static_cast<u8>(argb >> 16), static_cast<u8>(argb >> 8), static_cast<u8>(argb));
}

HRESULT CPolyWindow::SetAlpha(u8 alpha) {
  Change(&alpha_, alpha, kMarkColor);
  return hr::Ok;
}

HRESULT CPolyWindow::SetBlendMode(u32 slot) {
  if (slot >= kBlendSlotCount) return Refuse(LW_HERE, hr::InvalidArg);
  // Marked as a colour change because Build asks the slot's functor to make the vertex colour.
  Change(&slot_, slot, kMarkColor);
  return hr::Ok;
}

// Without state offsets every state is refused, 0 included, and Build shifts nothing.
HRESULT CPolyWindow::SetStatus(u32 state) {
  if (state >= offsets_.size()) return Refuse(LW_HERE, hr::InvalidArg);
  Change(&state_, state, kMarkState);
  return hr::Ok;
}

HRESULT CPolyWindow::SetTexture(CVTexture* texture) {
  if (!texture) return Refuse(LW_HERE, hr::InvalidArg);
  // The texture coordinates are fractions of its side: another texture may
  // need others.
  if (texture != layout_.texture) marks_ |= kMarkTexture;
  layout_.texture = texture;
  return hr::Ok;
}

// A null texture turns the mask off and needs no source. The alpha is stored without a mark
// because Draw writes it into the vertices itself.
HRESULT CPolyWindow::SetMaskTexture(CTexture* texture, const Rect* source, u8 alpha) {
  if (texture && !source) return Refuse(LW_HERE, hr::InvalidArg);
  if (texture != mask_) {
    mask_ = texture;
    marks_ |= kMarkMask;
  }
  if (texture && !(*source == maskRect_)) {
    maskRect_ = *source;
    marks_ |= kMarkMask;
  }
  maskAlpha_ = alpha;
  return hr::Ok;
}

// Applies the same pivot and scale as Build, without its half-pixel shift. At x 100 with origin
// 20, scale 0.5 and width 40, the window spans 90 to 110.
HRESULT CPolyWindow::GetBounds(PolyWindowRectF* out) const {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  out->left = static_cast<float>(x_) - originX_ * scaleX_;
  out->top = static_cast<float>(y_) - originY_ * scaleY_;
  out->right = out->left + static_cast<float>(width_) * scaleX_;
  out->bottom = out->top + static_cast<float>(height_) * scaleY_;
  return hr::Ok;
}

// ---- geometry -----------------------------------------------------------------------------

Size CPolyWindow::PartSize(u32 part) const {
  const i32 w[3] = {layout_.leftWidth, layout_.centerWidth, layout_.rightWidth};
  const i32 h[3] = {layout_.topHeight, layout_.centerHeight, layout_.bottomHeight};
  return Size{w[kColumn[part]], h[kRow[part]]};
}

CPolyWindow::Split CPolyWindow::SplitPolyWindowArea(i32 innerWidth, i32 innerHeight) const {
  Split s;
  SplitAxis(innerWidth, layout_.leftWidth, layout_.rightWidth, s.col);
  SplitAxis(innerHeight, layout_.topHeight, layout_.bottomHeight, s.row);
  return s;
}

// Counts for the largest size without margins, which can only shrink the inner area. With a width
// of 1280, outer parts of 16 and a wrapped centre of 64, the top row takes 1 + 20 + 1 quads. The
// result is at least 1, so a capacity of 0 means that there are no arrays.
u32 CPolyWindow::CountPolyWindowQuads() const {
  const Split s = SplitPolyWindowArea(layout_.maxWidth, layout_.maxHeight);
  u32 quads = 0;
  for (u32 p = 0; p < polypart::Count; ++p) {
    const Size ps = PartSize(p);
    const i32 cw = s.col[kColumn[p]], ch = s.row[kRow[p]];
    if (cw <= 0 || ch <= 0 || ps.cx <= 0 || ps.cy <= 0) continue;
    const u32 mode = layout_.parts[p].mode;
    quads += PartTileCountX(mode, cw, ps.cx) * PartTileCountY(mode, ch, ps.cy);
  }
  return quads == 0 ? 1 : quads;
}

HRESULT CPolyWindow::AllocateBuffers() {
  const u32 quads = CountPolyWindowQuads();
  // The old arrays go first, so old and new are not held together. If allocation fails, the
  // capacity stays 0 and kMarkArrays stays set, so the next Update tries again.
  vertices_ = {};
  masked_ = {};
  indices_ = {};
  quadCapacity_ = 0;
  try {
    vertices_.resize(static_cast<size_t>(quads) * 4);
    masked_.resize(static_cast<size_t>(quads) * 4);
    indices_.resize(static_cast<size_t>(quads) * 6);
  } catch (const std::bad_alloc&) {
    vertices_ = {};
    masked_ = {};
    indices_ = {};
    return Refuse(LW_HERE, hr::OutOfMemory);
  }
  quadCapacity_ = quads;
  marks_ &= ~kMarkArrays;
  // Builds kept for the old layout do not fit the new one.
  ForgetBuilds();
  return hr::Ok;
}

CPolyWindow::BuildKey CPolyWindow::CurrentKey() const {
  BuildKey k;
  k.x = x_, k.y = y_, k.width = width_, k.height = height_;
  k.originX = originX_, k.originY = originY_, k.scaleX = scaleX_, k.scaleY = scaleY_;
  k.red = red_, k.green = green_, k.blue = blue_, k.alpha = alpha_;
  k.slot = slot_, k.state = state_;
  k.marginLeft = layout_.marginLeft, k.marginTop = layout_.marginTop;
  k.marginRight = layout_.marginRight, k.marginBottom = layout_.marginBottom;
  k.texture = layout_.texture;
  // Texture coordinates are fractions of the side, so a build made for the same texture at another
  // size must not match.
  k.textureSize = layout_.texture ? layout_.texture->Size() : 0;
  k.mask = mask_;
  k.maskSize = mask_ ? mask_->Size() : 0;
  // Without a mask the stored rectangle has no effect, so it is left out and cannot keep two equal
  // builds apart.
  k.maskRect = mask_ ? maskRect_ : Rect{};
  return k;
}

// Works through exchange_: the current build is saved there, k's build is copied into the arrays,
// then the two records swap. A current build above 32 quads (128 vertices) is not saved, and k
// ends up invalid. Copying into the arrays needs no size check because ForgetBuilds runs at each
// reallocation.
void CPolyWindow::ExchangeBuild(KeptBuild* k) {
  // The current build, if any, goes to the spare record first.
  exchange_.valid = builtValid_ && vertexCount_ <= kKeptQuads * 4;
  if (exchange_.valid) {
    exchange_.key = builtKey_;
    exchange_.vertices.assign(vertices_.begin(), vertices_.begin() + vertexCount_);
    if (builtKey_.mask) {
      exchange_.masked.assign(masked_.begin(), masked_.begin() + vertexCount_);
    } else {
      exchange_.masked.clear();
    }
    exchange_.used = ++uses_;
  }
  if (k->valid) {
    // Indices depend on the quad count alone: the ones there serve.
    std::copy(k->vertices.begin(), k->vertices.end(), vertices_.begin());
    std::copy(k->masked.begin(), k->masked.end(), masked_.begin());
    vertexCount_ = static_cast<u32>(k->vertices.size());
    triangleCount_ = vertexCount_ / 2;
    builtKey_ = k->key;
    builtValid_ = true;
  }
  std::swap(*k, exchange_);
}

HRESULT CPolyWindow::Update() {
  if (marks_ == 0) return hr::Ok;
  // Comes before the search for a kept build, since allocation discards them all.
  if (marks_ & kMarkArrays) {
    const HRESULT h = AllocateBuffers();
    if (Failed(h)) return h;
  }
  if (quadCapacity_ == 0 || !layout_.texture) return Refuse(LW_HERE, hr::NotReady);
  const BuildKey key = CurrentKey();
  // Set to other values and back before a draw: what is there serves.
  if (builtValid_ && key == builtKey_) {
    marks_ &= kMarkArrays;
    return hr::Ok;
  }
  for (KeptBuild& k : kept_) {
    if (k.valid && k.key == key) {
      ExchangeBuild(&k);
      // After the exchange, k holds the build that was current until now, so this stamps that one
      // as just used.
      k.used = ++uses_;
      marks_ &= kMarkArrays;
      return hr::Ok;
    }
  }
  // Built anew; the build it replaces is kept in place of the one used longest ago.
  KeptBuild* oldest = &kept_[0];
  for (KeptBuild& k : kept_) {
    if (!k.valid) {
      oldest = &k;
      break;
    }
    if (k.used < oldest->used) oldest = &k;
  }
  // Marked invalid so that ExchangeBuild only stores the current build and does not load one about
  // to be overwritten.
  oldest->valid = false;
  ExchangeBuild(oldest);
  // Build writes over the arrays; if it fails halfway, the old key must not vouch for them. The
  // marks then stay set and the next Update builds again.
  builtValid_ = false;
  const HRESULT h = Build();
  if (Succeeded(h)) {
    builtKey_ = key;
    builtValid_ = true;
    ++builds_;
  }
  return h;
}

// Splits the area inside the margins into three columns and three rows, then writes one quad for
// each copy of each visible part.
HRESULT CPolyWindow::Build() {
  GsBlendFunc::IBlendFuncBase* functor = GetBlendFunctor(slot_);
  if (!functor) return Refuse(LW_HERE, hr::Fail);
  u32 color = 0;
  functor->MakeVertexColor(&color, red_, green_, blue_, alpha_);
  // One side length serves for both u and v, so the texture is taken as square. The lower bound of
  // 1 avoids a division by zero.
  const float edge = static_cast<float>(std::max<u32>(layout_.texture->Size(), 1));
  const i32 innerX = x_ + layout_.marginLeft, innerY = y_ + layout_.marginTop;
  const Split s = SplitPolyWindowArea(width_ - layout_.marginLeft - layout_.marginRight,
                            height_ - layout_.marginTop - layout_.marginBottom);
  // At x 100, width 200, side margins of 10 and outer parts of 16, the columns start at 110, 126
  // and 274, and the last one ends at 290.
  const i32 colStart[3] = {innerX, innerX + s.col[0], innerX + s.col[0] + s.col[1]};
  const i32 rowStart[3] = {innerY, innerY + s.row[0], innerY + s.row[0] + s.row[1]};
  const Point offset = state_ < offsets_.size() ? offsets_[state_] : Point{};
  // Scales about the pivot, then moves by half a pixel, because Direct3D 9 puts pixel centres at
  // whole coordinates and texels would otherwise be sampled between pixels.
  auto sx = [&](i32 X) { return static_cast<float>(x_) + (static_cast<float>(X - x_) - originX_) * scaleX_ - 0.5f; };
  auto sy = [&](i32 Y) { return static_cast<float>(y_) + (static_cast<float>(Y - y_) - originY_) * scaleY_ - 0.5f; };

  u32 quads = 0;
  for (u32 p = 0; p < polypart::Count; ++p) {
    const PolyWindowPart& part = layout_.parts[p];
    const Size ps = PartSize(p);
    const u32 c = kColumn[p], r = kRow[p];
    const i32 cw = s.col[c], ch = s.row[r];
    // Empty cells are skipped here because PartTileCountX answers 1 for them in wrap mode, which
    // would add a quad without area.
    if (cw <= 0 || ch <= 0 || ps.cx <= 0 || ps.cy <= 0 || (part.mode & polymode::Hidden)) continue;
    const u32 hmode = part.mode & 3, vmode = (part.mode >> 4) & 3;
    const u32 nx = PartTileCountX(part.mode, cw, ps.cx), ny = PartTileCountY(part.mode, ch, ps.cy);
    // A part stretched vertically must have exactly one horizontal copy; a wrap that needs two or
    // more fails the whole build.
    if (vmode == polymode::Stretch && nx != 1) return Refuse(LW_HERE, hr::InvalidArg);
    for (u32 j = 0; j < ny; ++j) {
      const Span v = CopySpan(vmode, rowStart[r], ch, ps.cy, part.srcY + offset.y, j, r == 2);
      for (u32 i = 0; i < nx; ++i) {
        if (quads >= quadCapacity_) return Refuse(LW_HERE, hr::Fail);
        const Span h = CopySpan(hmode, colStart[c], cw, ps.cx, part.srcX + offset.x, i, c == 2);
        SpriteVertex* q = &vertices_[static_cast<size_t>(quads) * 4];
        const float x0 = sx(h.start), x1 = sx(h.end), y0 = sy(v.start), y1 = sy(v.end);
        const float u0 = h.src0 / edge, u1 = h.src1 / edge, v0 = v.src0 / edge, v1 = v.src1 / edge;
        q[0] = SpriteVertex{x0, y0, 0.5f, 1.0f, color, u0, v0};
        q[1] = SpriteVertex{x1, y0, 0.5f, 1.0f, color, u1, v0};
        q[2] = SpriteVertex{x0, y1, 0.5f, 1.0f, color, u0, v1};
        q[3] = SpriteVertex{x1, y1, 0.5f, 1.0f, color, u1, v1};
        u16* ix = &indices_[static_cast<size_t>(quads) * 6];
        const u16 b = static_cast<u16>(quads * 4);
        // Two triangles share the diagonal from the top right to the bottom left corner. The
        // numbers depend only on the quad's place in the array, which lets ExchangeBuild leave the
        // indices alone.
        ix[0] = b, ix[1] = b + 1, ix[2] = b + 2, ix[3] = b + 1, ix[4] = b + 3, ix[5] = b + 2;
        ++quads;
      }
    }
  }
  vertexCount_ = quads * 4;
  triangleCount_ = quads * 2;
  if (mask_) {
    const float m = static_cast<float>(std::max<u32>(mask_->Size(), 1));
    const float l = static_cast<float>(maskRect_.left), t = static_cast<float>(maskRect_.top);
    const float w = static_cast<float>(maskRect_.right - maskRect_.left);
    const float hgt = static_cast<float>(maskRect_.bottom - maskRect_.top);
    for (u32 k = 0; k < vertexCount_; ++k) {
      const SpriteVertex& pv = vertices_[k];
      // The second coordinates follow the screen position, not the window, so a moving window
      // slides over a picture that stays still. For a mask rectangle half the screen's size, the
      // 0.25 cancels the half-pixel shift: the left edge at x -0.5 gives -0.25 + 0.25 = 0, the
      // rectangle's left side.
      const float u1 = pv.x * w / (m * kPolyWindowScreenWidth) + (l + 0.25f) / m;
      const float v1 = pv.y * hgt / (m * kPolyWindowScreenHeight) + (t + 0.25f) / m;
      masked_[k] = MaskedSpriteVertex{pv.x, pv.y, pv.z, pv.rhw, static_cast<u32>(maskAlpha_) << 24 | 0xFFFFFFu, pv.u, pv.v, u1, v1};
    }
  }
  // Only AllocateBuffers clears kMarkArrays.
  marks_ &= kMarkArrays;
  return hr::Ok;
}

// ---- drawing ------------------------------------------------------------------------------

HRESULT CPolyWindow::Draw(CGraphics* graphics, const Rect* viewport) {
  if (!graphics) return Refuse(LW_HERE, hr::InvalidArg);
  HRESULT h = Update();
  if (Failed(h)) return h;
  if (triangleCount_ == 0) return hr::Ok;
  Device* d = graphics->GetDevice();
  Texture* texture = layout_.texture->DeviceTexture();
  if (!d || !texture) return Refuse(LW_HERE, hr::NotReady);
  if (viewport) {
    Viewport vp;
    vp.x = static_cast<u32>(viewport->left), vp.y = static_cast<u32>(viewport->top);
    vp.width = static_cast<u32>(viewport->right - viewport->left);
    vp.height = static_cast<u32>(viewport->bottom - viewport->top);
    if (Failed(h = d->SetViewport(vp))) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  GsBlendFunc::IBlendFuncBase* functor = GetBlendFunctor(slot_);
  if (!functor) return Refuse(LW_HERE, hr::Fail);
  // A mask that has no device texture at the moment is left out, and the window is still drawn.
  if (mask_ && mask_->DeviceTexture()) {
    // The mask alpha is read at each draw; changing it alone rebuilds nothing.
    const u32 diffuse = static_cast<u32>(maskAlpha_) << 24 | 0xFFFFFFu;
    for (u32 k = 0; k < vertexCount_; ++k) masked_[k].diffuse = diffuse;
    graphics->RestoreDefaultStates();
    graphics->RestoreSamplerFilters(0);
    graphics->RestoreSamplerFilters(1);
    d->SetVertexShader(nullptr);
    d->SetFVF(kMaskedSpriteFvf);
    d->SetTexture(0, texture);
    d->SetTexture(1, mask_->DeviceTexture());
    // The mask pass uses the normal blend with maskAlpha_, whatever slot the window itself is set
    // to.
    GsBlendFunc::IBlendFuncBase* normal = GetBlendFunctor(blendslot::Normal);
    normal->SetRenderStates(d, maskAlpha_);
    normal->SetTextureStageStates(d, 0);
    SetMaskStageStates(d);
    SetFlatRenderStates(d);
    h = d->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, vertexCount_, triangleCount_, indices_.data(),
                                  masked_.data(), sizeof(MaskedSpriteVertex));
    // Stage 1 is switched off before the result is checked, so a failed draw does not leave the
    // mask bound for the pass below or for later drawing.
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, TSS::ColorOp, top::Disable);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  // The states are set again from the defaults because the mask pass changed them.
  graphics->RestoreDefaultStates();
  graphics->RestoreSamplerFilters(0);
  d->SetVertexShader(nullptr);
  d->SetFVF(kSpriteFvf);
  d->SetTexture(0, texture);
  functor->SetRenderStates(d, alpha_);
  functor->SetTextureStageStates(d, 0);
  SetFlatRenderStates(d);
  h = d->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, vertexCount_, triangleCount_, indices_.data(),
                                vertices_.data(), sizeof(SpriteVertex));
  d->SetTexture(0, nullptr);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}
