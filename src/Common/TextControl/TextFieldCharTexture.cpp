/*
 * Packs character images into shared textures and keeps the attached fields in step with them. A
 * texture exists twice: strips are written into a system copy, and Upload brings that to the video
 * copy used for drawing. The buffer's Update empties the shelves and has each attached field
 * repack itself; strips get their places through Allocate, which tries the textures in order.
 * Uploading waits until all fields are packed. The generation counter tells fields that vertices
 * built earlier may no longer match the atlas.
 */
#include "Common/TextControl/TextFieldCharTexture.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Lib/app/ChannelMask.h"
#include "Lib/app/Trace.h"
#include "platform/gfx/Device.h"

namespace {

HRESULT TextFieldCharTextureTraced(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Writes `colour` with the alpha map's alpha into locked pixels of a format.
void BlitAlphaToPixels(u8* dst, i32 dstPitch, const PixelFormatDesc& f, COLORREF colour, const u8* src, i32 srcPitch,
                       u32 width, u32 height) {
  // The common 32-bit layout is written a whole pixel at a time; other formats take the slower
  // path below.
  if (f.bytesPerPixel == 4 && f.alphaMask == 0xFF000000u && f.redMask == 0x00FF0000u && f.greenMask == 0x0000FF00u &&
      f.blueMask == 0x000000FFu) {
    const u32 rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    for (u32 y = 0; y < height; ++y) {
      // Pitches are signed and multiplied as ptrdiff_t, so a map stored bottom-up works too,
      // provided src points at its top row.
      const u8* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
      u32* d = reinterpret_cast<u32*>(dst + static_cast<ptrdiff_t>(y) * dstPitch);
      for (u32 x = 0; x < width; ++x) d[x] = static_cast<u32>(s[x]) << 24 | rgb;
    }
    return;
  }
  const u32 masks[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
  u8 shift[4], low[4];
  for (int i = 0; i < 4; ++i) GetMaskShiftWidth(masks[i], static_cast<i32>(f.bytesPerPixel), &shift[i], &low[i], nullptr);
  const u32 r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
  // The right shift drops the bits a channel has no room for, the left shift moves the rest into
  // place. With shifts of 4 and 12 and the mask 0xF000, 0xAB becomes 0xA000.
  const u32 rgb = ((r >> shift[0]) << low[0] & masks[0]) | ((g >> shift[1]) << low[1] & masks[1]) |
                  ((b >> shift[2]) << low[2] & masks[2]);
  for (u32 y = 0; y < height; ++y) {
    const u8* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
    u8* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    for (u32 x = 0; x < width; ++x, d += f.bytesPerPixel) {
      const u32 p = rgb | ((static_cast<u32>(s[x]) >> shift[3]) << low[3] & masks[3]);
      // Bytes are written lowest first, which serves any pixel size without an aligned write.
      for (u32 k = 0; k < f.bytesPerPixel; ++k) d[k] = static_cast<u8>(p >> (8 * k));
    }
  }
}

}  // namespace

HRESULT WriteAlphaToTexture(CSTexture* texture, u32 x, u32 y, COLORREF colour, const u8* bits, i32 pitch, u32 width,
                            u32 height) {
  if (!texture) return TextFieldCharTextureTraced(LW_HERE, hr::InvalidArg);
  if (!texture->DeviceTexture()) return TextFieldCharTextureTraced(LW_HERE, hr::Fail);
  // An empty map is a success, but only after the texture itself has been checked.
  if (!width || !height) return hr::Ok;
  PixelFormatDesc f;
  if (!PixelFormatMasks(texture->Format(), &f)) return TextFieldCharTextureTraced(LW_HERE, hr::Fail);
  // Right and bottom are exclusive. The lock returns a pointer to the rectangle's own top left
  // pixel, so the blit below needs no offset.
  const Rect r{static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(x + width), static_cast<i32>(y + height)};
  // Level 0's surface is locked directly: the atlas writes on the main
  // thread only, and a strip is a few hundred bytes.
  plat::gfx::Ref<plat::gfx::Surface> surface;
  if (HRESULT h = texture->DeviceTexture()->GetSurfaceLevel(0, surface.Out()); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  plat::gfx::LockedRect locked;
  if (HRESULT h = surface->LockRect(&locked, &r, 0); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  BlitAlphaToPixels(static_cast<u8*>(locked.bits), locked.pitch, f, colour, bits, pitch, width, height);
  if (HRESULT h = surface->UnlockRect(); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

// ---- one atlas texture ----

CTextFieldCharTexture::CTextFieldCharTexture() = default;

CTextFieldCharTexture::~CTextFieldCharTexture() { Release(); }

// The video texture goes back to the graphics object that made it, so that object must still exist
// here. It goes before the system texture attached to it.
void CTextFieldCharTexture::Release() {
  if (video_ && graphics_) graphics_->ReleaseVideoTexture(video_);
  video_ = nullptr;
  system_.reset();
  size_ = 0;
  ResetShelves();
}

// Can be called again, since it releases first. The size is set last: after a failure it is still
// 0 and no strip with a width fits.
HRESULT CTextFieldCharTexture::Create(CGraphics* graphics, u32 size) {
  if (!graphics || size == 0) return TextFieldCharTextureTraced(LW_HERE, hr::InvalidArg);
  Release();
  graphics_ = graphics;
  system_ = std::make_unique<CSTexture>();
  if (HRESULT h = CTexture::CreateSystemTexture(system_.get(), graphics, size, 0); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (HRESULT h = graphics->CreateVideoTexture(&video_, size, 1, system_->Format(), false, nullptr); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (HRESULT h = video_->AttachSystemTexture(system_.get()); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  size_ = size;
  ResetShelves();
  return hr::Ok;
}

// Tries the current shelf, then a new one below it, without changing anything. With size 512, x_
// at 500 and the shelf from 0 to 20, a strip 30 wide finds 12 pixels left and goes to (0, 20).
// Room left on earlier shelves is not looked at again.
bool CTextFieldCharTexture::FindPosition(u32 w, u32 h, u32* x, u32* y) const {
  u32 cx = x_, cy = shelfTop_;
  // The first test keeps the unsigned subtraction from wrapping round.
  if (size_ < x_ || size_ - x_ < w) {
    if (size_ < w) return false;
    cx = 0;
    cy = shelfBottom_;
  }
  if (cy > size_ || size_ - cy < h) return false;
  if (x) *x = cx;
  if (y) *y = cy;
  return true;
}

HRESULT CTextFieldCharTexture::AddStrip(const CharPieces* p, u32* outX, u32* outY) {
  if (!p) return TextFieldCharTextureTraced(LW_HERE, hr::InvalidArg);
  u32 cx = 0, cy = 0;
  // hr::False counts as a success code, so a caller has to compare with hr::Ok to know that the
  // strip was placed.
  if (!FindPosition(p->stripWidth, p->stripHeight, &cx, &cy)) return TextFieldCharTextureTraced(LW_HERE, hr::False);
  x_ = cx;
  shelfTop_ = cy;
  for (u32 i = 0; i < p->surfaceCount; ++i) {
    const CAlphaSurface* s = p->surfaces[i];
    // The map is stored as white with its alpha; the renderer puts the character's colours into
    // the vertices, so one strip serves whatever colour is drawn.
    if (HRESULT h = WriteAlphaToTexture(system_.get(), x_, shelfTop_, 0xFFFFFF, s->GetTopRow(), s->Pitch(), s->Width(),
                                        s->Height());
        Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    // Surfaces stand side by side from cx on, where the renderer finds a piece again by adding its
    // stripX.
    x_ += s->Width();
  }
  // The tallest strip sets the shelf's height: strips of 16 and 24 on a shelf at 0 make the next
  // one start at 24.
  shelfBottom_ = std::max(shelfBottom_, shelfTop_ + p->stripHeight);
  if (outX) *outX = cx;
  if (outY) *outY = cy;
  return hr::Ok;
}

bool CTextFieldCharTexture::FitsImage(const CTextCharaImage* image) const {
  CharPieces p;
  return image && image->GetPieces(&p) && Fits(p.stripWidth, p.stripHeight);
}

HRESULT CTextFieldCharTexture::PlaceImage(const CTextCharaImage* image, u32* x, u32* y) {
  CharPieces p;
  if (!image || !image->GetPieces(&p)) return TextFieldCharTextureTraced(LW_HERE, hr::InvalidArg);
  return AddStrip(&p, x, y);
}

HRESULT CTextFieldCharTexture::Upload() {
  if (!video_) return TextFieldCharTextureTraced(LW_HERE, hr::NotReady);
  const HRESULT h = video_->UpdateFromSystemTexture(false);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// ---- the atlas ----

CTextFieldCharTextureBuffer::~CTextFieldCharTextureBuffer() { DestroyTextures(); }

// Fields attached before are detached by the call to DestroyTextures and must be attached again.
// sizes must hold count entries.
HRESULT CTextFieldCharTextureBuffer::Create(CGraphics* graphics, u32 count, const u32* sizes) {
  if (!graphics || count == 0 || !sizes) return TextFieldCharTextureTraced(LW_HERE, hr::InvalidArg);
  DestroyTextures();
  for (u32 i = 0; i < count; ++i) {
    textures_.push_back(std::make_unique<CTextFieldCharTexture>());
    if (HRESULT h = textures_.back()->Create(graphics, sizes[i]); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  dirty_ = true;
  updating_ = false;
  created_ = true;
  ++generation_;
  return hr::Ok;
}

// Detach removes the field from the list, which ends the loop, and clears its pointer to this
// buffer, so no field keeps a pointer to a buffer being destroyed.
void CTextFieldCharTextureBuffer::DestroyTextures() {
  while (!fields_.empty()) Detach(fields_.back());
  textures_.clear();
  current_ = 0;
  created_ = false;
  ++generation_;
}

// A field belongs to one buffer at a time: a second attach here answers hr::False and adds no
// duplicate, and one attached elsewhere must be detached first. The buffer does not own the field.
HRESULT CTextFieldCharTextureBuffer::Attach(CTextField* field) {
  if (!field) return hr::InvalidArg;
  if (field->buffer_ && field->buffer_ != this) return TextFieldCharTextureTraced(LW_HERE, hr::Fail);
  if (field->buffer_ == this) return hr::False;
  fields_.push_back(field);
  field->buffer_ = this;
  dirty_ = true;
  ++generation_;
  return hr::Ok;
}

HRESULT CTextFieldCharTextureBuffer::Detach(CTextField* field) {
  if (!field || !field->buffer_) return hr::Ok;
  if (field->buffer_ != this) return TextFieldCharTextureTraced(LW_HERE, hr::InvalidArg);
  fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
  field->buffer_ = nullptr;
  // The space of the removed field is regained when the next Update packs the others again.
  dirty_ = true;
  ++generation_;
  return hr::Ok;
}

// Only the packing positions are reset; old pixels stay until new strips cover them. Slots given
// out before no longer hold a reserved place.
void CTextFieldCharTextureBuffer::ResetPacking() {
  for (auto& t : textures_) t->ResetShelves();
  current_ = 0;
}

u32 CTextFieldCharTextureBuffer::FindTextureWithRoom(u32 w, u32 h) const {
  // The search starts at the last texture used, so earlier ones are not tried again until the
  // packing is reset. The number of textures as a result means no room.
  for (u32 i = current_; i < textures_.size(); ++i)
    if (textures_[i]->Fits(w, h)) return i;
  return static_cast<u32>(textures_.size());
}

HRESULT CTextFieldCharTextureBuffer::Allocate(const CharPieces* p, u32* texture, u32* x, u32* y) {
  if (!p || !texture || !x || !y) return TextFieldCharTextureTraced(LW_HERE, hr::InvalidArg);
  const u32 i = FindTextureWithRoom(p->stripWidth, p->stripHeight);
  if (i >= textures_.size()) return TextFieldCharTextureTraced(LW_HERE, kHrAtlasFull);
  // The comparison is with hr::Ok so that hr::False, nothing placed, also ends here and becomes
  // kHrAtlasFull.
  if (HRESULT h = textures_[i]->AddStrip(p, x, y); h != hr::Ok) {
    LogHResultError(LW_HERE, h);
    return Failed(h) ? h : kHrAtlasFull;
  }
  *texture = i;
  current_ = i;
  return hr::Ok;
}

HRESULT CTextFieldCharTextureBuffer::Update() {
  // A call made while packing is under way does nothing, so the pass cannot start over inside
  // itself.
  if (updating_) return hr::Ok;
  if (!dirty_) return hr::False;
  // A failed pack puts every character back where it was and leaves the
  // buffer dirty but not stuck: the next update packs again from empty.
  std::vector<CharTextureSlot> saved;
  // Visits the slots in a fixed order, on which the restore relies: the n-th saved slot goes back
  // to the n-th character.
  auto eachSlot = [this](auto op) {
    for (CTextField* f : fields_) {
      for (u32 i = 0; i < f->CharCount(); ++i) op(f->CharAt(i)->slot);
      for (u32 i = 0; i < f->RubyCount(); ++i) op(f->RubyAt(i)->slot);
    }
  };
  eachSlot([&](CharTextureSlot& s) { saved.push_back(s); });
  ResetPacking();
  updating_ = true;
  // Raised before packing, so vertices built earlier count as outdated even if the pass fails.
  ++generation_;
  for (CTextField* f : fields_) {
    // Nothing has been uploaded at this point, so after a failure the restored slots still agree
    // with what the video textures hold.
    if (HRESULT h = f->Repack(true); Failed(h)) {
      size_t k = 0;
      eachSlot([&](CharTextureSlot& s) { s = saved[k++]; });
      updating_ = false;
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  for (auto& t : textures_) {
    if (HRESULT h = t->Upload(); Failed(h)) {
      updating_ = false;
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  // Cleared only once all uploads have succeeded; an earlier return leaves the flag set and the
  // next Update tries again.
  dirty_ = false;
  updating_ = false;
  return hr::Ok;
}

CVTexture* CTextFieldCharTextureBuffer::GetTexture(u32 index) const {
  if (index >= textures_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return textures_[index]->VideoTexture();
}

namespace {
// Stops at the first failure, leaving later textures untouched. Entries without a video texture
// are passed over.
template <class Op>
HRESULT ForEachVideo(const std::vector<std::unique_ptr<CTextFieldCharTexture>>& textures, Op op) {
  if (textures.empty()) return TextFieldCharTextureTraced(LW_HERE, hr::NotReady);
  for (auto& t : textures) {
    if (!t->VideoTexture()) continue;
    if (HRESULT h = op(t->VideoTexture()); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}
}  // namespace

// Like the two methods below, raises the generation whatever the outcome, but leaves the packing
// and the dirty flag alone, so the slots stay as they are.
HRESULT CTextFieldCharTextureBuffer::ReleaseTextures() {
  ++generation_;
  return ForEachVideo(textures_, [](CVTexture* v) { return v->RequestEvict(); });
}
HRESULT CTextFieldCharTextureBuffer::RestoreTextures() {
  ++generation_;
  return ForEachVideo(textures_, [](CVTexture* v) { return v->Restore(); });
}
HRESULT CTextFieldCharTextureBuffer::EvictTextures() {
  ++generation_;
  return ForEachVideo(textures_, [](CVTexture* v) { return v->Evict(); });
}
