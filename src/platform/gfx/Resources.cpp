// Reference counting and the resource objects: surfaces, textures, vertex
// buffers and state blocks.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gfx/Device.h"

namespace plat::gfx {

// Callers get the new count back, and Release returns the count left. A count that reaches zero
// deletes the object, so an AddRef must come before the last Release.
u32 Object::AddRef() { return ++refs_; }

// The new count is held in a local because refs_ dies with the object. After a return of 0 the
// caller must not use the pointer again.
u32 Object::Release() {
  const u32 n = --refs_;
  if (n == 0) delete this;
  return n;
}

Resource::Resource(Device* device, ObjectKind kind, Pool p, bool tracked)
    : device_(device), kind_(kind), pool_(p), tracked_(tracked) {}

// Unregistering needs both a tracked resource and a device pointer that is still set. Otherwise
// the device is left alone.
Resource::~Resource() {
  if (tracked_ && device_) device_->Unregister(this);
}

// ---- Surface ----

Surface::Surface(Device* device, ObjectKind kind, Pool p, bool tracked) : Resource(device, kind, p, tracked) {}

// A texture level has no life of its own: while container_ is set, its references are counted on
// the texture, so holding one level keeps the whole texture alive. Without a container the surface
// counts for itself. Release must make the same choice, or the two counts would drift apart.
u32 Surface::AddRef() { return container_ ? container_->AddRef() : Object::AddRef(); }

u32 Surface::Release() { return container_ ? container_->Release() : Object::Release(); }

void Surface::Unshare() {
  // As a copy that runs out of memory does: the other holder's pixels must
  // not change behind its back.
  if (!pixels_->Unshare()) throw std::bad_alloc();
}

// A locked surface is refused because the caller still holds a pointer into the pixels that would
// be replaced. When Renew fails, the method returns before the second Touch.
HRESULT Surface::DiscardPixels() {
  if (locked_) return gerr::InvalidCall;
  // What a kept frame still has to draw lands first, on the old pixels.
  Touch();
  if (!pixels_->Renew()) return hr::OutOfMemory;
  Touch();
  return hr::Ok;
}

HRESULT Surface::GetDesc(SurfaceDesc* out) const {
  if (!out) return gerr::InvalidCall;
  *out = desc_;
  return hr::Ok;
}

// One lock at a time: the lock fields and out are filled only after every check has passed, so a
// refused call leaves them as they were. UnlockRect later relies on the write flag and rectangle
// stored here.
HRESULT Surface::LockRect(LockedRect* out, const Rect* r, u32 flags) {
  if (!out) return gerr::InvalidCall;
  if (!lockable_ || locked_) return gerr::InvalidCall;
  if (!OwnerDevice()) return gerr::InvalidCall;
  // Loss of the device blocks only the default pool; surfaces of other pools can still be locked
  // meanwhile.
  if (GetPool() == pool::Default && OwnerDevice()->IsLost()) return gerr::DeviceLost;
  // Whatever is read or written here, a frame being kept is drawn first.
  OwnerDevice()->FlushFrameRecord();
  Rect whole{0, 0, static_cast<i32>(desc_.width), static_cast<i32>(desc_.height)};
  Rect rr = r ? *r : whole;
  // Checked although the original platform did not: an outside rectangle
  // would read or write past the pixels.
  if (rr.left < 0 || rr.top < 0 || rr.right > whole.right || rr.bottom > whole.bottom || rr.left >= rr.right ||
      rr.top >= rr.bottom)
    return gerr::InvalidCall;
  // A lock counts as a write unless ReadOnly is given. This picks the buffer access here and,
  // through lockedForWrite_, decides whether UnlockRect reports a change.
  const bool write = (flags & lockflag::ReadOnly) == 0;
  PixelBuffer& p = write ? WritePixels() : *pixels_;
  // A write from the top-left corner into a new surface is a picture being
  // loaded: what lies below it stays untouched.
  if (write && rr.left == 0 && rr.top == 0) p.NoteFirstWriteEnds(static_cast<u32>(rr.bottom));
  // The pitch is that of the whole buffer even for a partial lock, while bits points at the
  // rectangle's top-left pixel. Row n of the rectangle therefore starts n * pitch bytes after
  // bits.
  out->pitch = p.Pitch();
  out->bits = p.At(static_cast<u32>(rr.left), static_cast<u32>(rr.top));
  locked_ = true;
  lockedForWrite_ = write;
  lockedRect_ = rr;
  return hr::Ok;
}

HRESULT Surface::UnlockRect() {
  if (!locked_) return gerr::InvalidCall;
  locked_ = false;
  if (lockedForWrite_) Touch();
  // Only level 0 feeds the texture's dirty rectangle, which is kept in level 0 coordinates. Writes
  // to smaller levels touch the surface but leave that rectangle alone.
  if (container_ && lockedForWrite_ && level_ == 0) container_->UnionDirty(lockedRect_);
  return hr::Ok;
}

// The caller receives a reference of its own and has to release it.
HRESULT Surface::GetDevice(Device** out) {
  if (!out || !OwnerDevice()) return gerr::InvalidCall;
  OwnerDevice()->AddRef();
  *out = OwnerDevice();
  return hr::Ok;
}

HRESULT Surface::GetDC(void** dc) {
  if (dc) *dc = nullptr;
  return hr::NotImpl;
}

HRESULT Surface::ReleaseDC(void*) { return hr::NotImpl; }

// ---- Texture ----

Texture::Texture(Device* device, Pool p) : Resource(device, ObjectKind::Texture, p, true) {}

// The back pointers are cleared before the levels are dropped. Otherwise a level's Release would
// be forwarded to the texture that is being destroyed.
Texture::~Texture() {
  // Levels point back here; they go with the texture.
  for (auto& l : levels_) l->container_ = nullptr;
  levels_.clear();
}

void Texture::Orphan() {
  Resource::Orphan();
  for (auto& l : levels_) l->Orphan();
}

// With automatic mipmaps only the top level is shown to callers, however many exist.
// GetSurfaceLevel, LockRect and UnlockRect take their bound from here, so they refuse the
// generated levels.
u32 Texture::GetLevelCount() const {
  if (usage_ & usage::AutoGenMipMap) return 1;
  return static_cast<u32>(levels_.size());
}

HRESULT Texture::GetLevelDesc(u32 level, SurfaceDesc* out) const {
  if (!out || level >= levels_.size()) return gerr::InvalidCall;
  *out = levels_[level]->desc_;
  return hr::Ok;
}

HRESULT Texture::GetSurfaceLevel(u32 level, Surface** out) {
  if (!out || level >= GetLevelCount()) return gerr::InvalidCall;
  // Through Surface::AddRef this reference lands on the texture, which owns the level.
  levels_[level]->AddRef();
  *out = levels_[level].get();
  return hr::Ok;
}

HRESULT Texture::LockRect(u32 level, LockedRect* out, const Rect* r, u32 flags) {
  if (level >= GetLevelCount()) return gerr::InvalidCall;
  return levels_[level]->LockRect(out, r, flags);
}

HRESULT Texture::UnlockRect(u32 level) {
  if (level >= GetLevelCount()) return gerr::InvalidCall;
  return levels_[level]->UnlockRect();
}

HRESULT Texture::DiscardPixels() {
  // All levels are checked for locks before the first is discarded, so a locked level cannot leave
  // the texture partly renewed.
  for (const auto& level : levels_)
    if (level->IsLocked()) return gerr::InvalidCall;
  for (const auto& level : levels_)
    if (HRESULT h = level->DiscardPixels(); Failed(h)) return h;
  return hr::Ok;
}

HRESULT Texture::AddDirtyRect(const Rect* r) {
  if (levels_.empty()) return gerr::InvalidCall;
  const Rect whole{0, 0, static_cast<i32>(levels_[0]->desc_.width), static_cast<i32>(levels_[0]->desc_.height)};
  if (!r) {
    UnionDirty(whole);
    return hr::Ok;
  }
  // The rectangle is clipped to level 0, and one that ends up empty is accepted without effect. On
  // a 64x64 texture, (-8, -8, 16, 16) becomes (0, 0, 16, 16), while one starting at x = 64 marks
  // nothing.
  Rect c{std::max(r->left, 0), std::max(r->top, 0), std::min(r->right, whole.right), std::min(r->bottom, whole.bottom)};
  if (c.left < c.right && c.top < c.bottom) UnionDirty(c);
  return hr::Ok;
}

// One bounding box stands for all changes, so it can cover clean pixels: (0, 0, 8, 8) joined with
// (32, 32, 40, 40) gives (0, 0, 40, 40). The first rectangle is taken as it is, since dirty_ means
// nothing before hasDirty_ is set.
void Texture::UnionDirty(const Rect& r) {
  if (!hasDirty_) {
    dirty_ = r;
    hasDirty_ = true;
    return;
  }
  dirty_.left = std::min(dirty_.left, r.left);
  dirty_.top = std::min(dirty_.top, r.top);
  dirty_.right = std::max(dirty_.right, r.right);
  dirty_.bottom = std::max(dirty_.bottom, r.bottom);
}

// A 2x2 box filter, rounding to nearest, for each level from the one above.
void Texture::RegenerateMips() {
  for (size_t i = 1; i < levels_.size(); ++i) {
    const PixelBuffer& up = levels_[i - 1]->Pixels();
    PixelBuffer& dn = levels_[i]->WritePixels();
    for (u32 y = 0; y < dn.Height(); ++y)
      for (u32 x = 0; x < dn.Width(); ++x) {
        // The clamp matters once a side above has shrunk to 1. Going from 4x1 to 2x1, y0 and y1
        // are both 0, so the single row counts twice and the average stays right.
        const u32 x0 = std::min(2 * x, up.Width() - 1), x1 = std::min(2 * x + 1, up.Width() - 1);
        const u32 y0 = std::min(2 * y, up.Height() - 1), y1 = std::min(2 * y + 1, up.Height() - 1);
        const Argb p[4] = {up.Read(x0, y0), up.Read(x1, y0), up.Read(x0, y1), up.Read(x1, y1)};
        Argb out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          // Starting at 2 rounds the division by 4: channel values 1, 1, 2, 2 sum to 6, and (6 +
          // 2) >> 2 is 2. The largest case, 1022 >> 2 = 255, still fits its byte, so no channel
          // spills into the next.
          u32 s = 2;
          for (Argb q : p) s += (q >> sh) & 0xFF;
          out |= (s >> 2) << sh;
        }
        dn.Write(x, y, out);
      }
  }
}

// ---- VertexBuffer ----

VertexBuffer::VertexBuffer(Device* device, Pool p, u32 bytes, u32 fvfCode)
    : Resource(device, ObjectKind::VertexBuffer, p, true), data_(bytes, 0), fvf_(fvfCode) {}

HRESULT VertexBuffer::Lock(u32 offset, u32 size, void** bits, u32) {
  if (!bits || offset > data_.size()) return gerr::InvalidCall;
  // The offset is known to be in range by now, so the subtraction cannot wrap, as offset + size
  // could. In a buffer of 100 bytes, offset 90 takes size 10 but not 11. Size 0 skips the test.
  if (size != 0 && size > data_.size() - offset) return gerr::InvalidCall;
  *bits = data_.data() + offset;
  return hr::Ok;
}

HRESULT VertexBuffer::Unlock() { return hr::Ok; }

// ---- StateBlock ----

StateBlock::StateBlock(Device* device) : Resource(device, ObjectKind::StateBlock, pool::Default, true) {}

HRESULT StateBlock::Capture() {
  if (!OwnerDevice()) return gerr::InvalidCall;
  state_ = OwnerDevice()->state_;
  return hr::Ok;
}

// The captured state replaces the device's whole state_, and StateChanged must follow so the
// device takes notice of values that did not come through its setters.
HRESULT StateBlock::Apply() {
  Device* d = OwnerDevice();
  if (!d) return gerr::InvalidCall;
  d->state_ = state_;
  d->StateChanged();
  return hr::Ok;
}

}  // namespace plat::gfx
