/*
 * Keeps one on-screen picture with its position, scale, turn, blend and clipping, loads it through
 * a worker, lets modules animate and paint over it, and draws it from a task. The move proc calls
 * Update, which starts or polls the load, builds baseTexture_ and runs the modules. The draw proc
 * calls Draw, which has Compose copy the base into the tiled canvas_ after a change and then puts
 * it on screen. props_ holds the saved settings, values_ the modules' additions, and runtime_ the
 * flags that tell both procs what is still to do. The record methods near the end store props_,
 * the name and the modules.
 */
#include "Common/AdvObject/Object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/DIBDraw.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/Utilitys/WagUtility.h"
#include "Common/ExitError.h"
#include "Common/FaultNotice.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "platform/ui/MessageBox.h"

namespace AdvObject {
namespace {

// For failures found here: traces the caller's place and hands the code back, so a refusal fits in
// one return statement. ObjectPass is its counterpart for codes that came from a deeper call.
HRESULT ObjectRefuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

bool RefuseFalse(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return false;
}

HRESULT ObjectPass(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// A picture number is bank * kImageBankUnit + index. The division gives the bank, and
// LoadAdvObjectImage takes the index from the remainder.
u32 BankOf(u32 number) { return number / kImageBankUnit; }

// A scaled or turned draw filters one texel beyond the picture's edges. In
// the shared texture those texels hold whatever picture was assembled there
// before, so they are made transparent: the edge fades out instead of taking
// on another picture's colour.
//
// The picture is assembled one texel in from the texture's top and left
// edges where it fits. At the corner the texture is sampled with wrapping,
// so with the picture at the corner the filter read the texture's last row
// and column: the last row alone brought 2 MB of the texture's far end into
// memory, to read texels that are transparent anyway. With the inset it
// reads the cleared row and column beside the picture, which hold the same.
Point AssemblyInset(i32 width, i32 height, i32 side) {
  // Both sides need a free texel, hence the + 2. A picture 1280 wide in a texture of side 2048
  // needs 1282 and starts at 1; in a texture of side 1280 it starts at 0. Width and height are
  // decided separately.
  return {width + 2 <= side ? 1 : 0, height + 2 <= side ? 1 : 0};
}
// Clears a frame one texel wide around the picture at `at`, as four strips that overlap at the
// corners. It has to run after the tiles are assembled, since assembling could write over the
// strips again.
void ClearBorder(plat::gfx::Device* device, CTexture* composite, Point at, i32 width, i32 height) {
  plat::gfx::Texture* t = composite->DeviceTexture();
  if (device == nullptr || t == nullptr) return;
  plat::gfx::Ref<plat::gfx::Surface> level;
  if (t->GetSurfaceLevel(0, level.Out()) < 0) return;
  const i32 side = static_cast<i32>(composite->Size());
  // The frame is held inside the texture. A picture at 0 has no texel to its left, so x0 equals
  // at.x and the left strip comes out empty; the test in the loop skips it.
  const i32 x0 = at.x > 0 ? at.x - 1 : 0, y0 = at.y > 0 ? at.y - 1 : 0;
  const i32 x1 = std::min(at.x + width + 1, side), y1 = std::min(at.y + height + 1, side);
  const Rect right{at.x + width, y0, x1, y1};
  const Rect below{x0, at.y + height, x1, y1};
  const Rect left{x0, y0, at.x, y1};
  const Rect above{x0, y0, x1, at.y};
  for (const Rect& r : {right, below, left, above})
    if (r.left < r.right && r.top < r.bottom) device->ColorFill(level.Get(), &r, 0);
}
// Numbers in these banks name no file: BuildBaseImage makes a blank base of the object's own width
// and height for them, which the modules can paint on.
bool IsEmptyBank(u32 bank) { return bank == kBankEmpty || bank == kBankEmptyAlt; }

// The byte blocks of the 97 property bytes, in record order.
template <class P>
void PropertyBlocks(P& p, ByteBlock* b) {
  auto v = [](auto& field) { return ByteBlock{const_cast<void*>(static_cast<const void*>(&field)), sizeof(field)}; };
  // This order is the byte layout of the saved record, and writing and reading both go through it.
  // Moving, adding or resizing a field makes existing records unreadable.
  ByteBlock list[] = {v(p.id),        v(p.displayFlags), v(p.x),         v(p.y),         v(p.originX),
                      v(p.originY),   v(p.anchorX),      v(p.anchorY),   v(p.drawOrder), v(p.width),
                      v(p.height),    v(p.clipLeft),     v(p.clipTop),   v(p.clipRight), v(p.clipBottom),
                      v(p.image),     v(p.imageOption),  v(p.reserved0), v(p.reserved1), v(p.reserved2),
                      v(p.reserved3), v(p.scaleX),       v(p.scaleY),    v(p.rotation),  v(p.opacity),
                      v(p.blend),     v(p.color)};
  std::copy(std::begin(list), std::end(list), b);
}
// Has to equal the length of the list in PropertyBlocks: the copy there writes that many entries
// into arrays of this size.
constexpr u32 kPropertyFieldCount = 27;

}  // namespace

CObject::CObject() { ResetProperties(); }

// The load is cancelled before anything it was given goes away, and the modules are destroyed
// while manager_ is still set. The object leaves its manager last.
CObject::~CObject() {
  ReleaseResources();
  DeleteAllModules();
  if (manager_ != nullptr) manager_->Unlink(this);
}

// Puts the look of the object back to its defaults but keeps what identifies and orders it: the
// id, the display flags, the draw order and the reserved fields. Alignment, visibility and
// clipping live in the display flags and so survive.
void CObject::ResetProperties() {
  ObjectProperties fresh;
  fresh.id = props_.id;
  fresh.displayFlags = props_.displayFlags;
  fresh.drawOrder = props_.drawOrder;
  fresh.reserved0 = props_.reserved0;
  fresh.reserved1 = props_.reserved1;
  fresh.reserved2 = props_.reserved2;
  fresh.reserved3 = props_.reserved3;
  props_ = fresh;
  // Drops the other runtime flags and asks for the picture again, so that ApplyImage acts even
  // when the number equals lastImage_.
  runtime_ = kRtReapplyImage;
  jobId_ = -1;
  values_ = ModuleValues{};
}

// ---- Properties ----

bool CObject::SetPosition(i32 x, i32 y) {
  props_.x = x;
  props_.y = y;
  return true;
}
bool CObject::SetPosition(const Point* p) { return p ? SetPosition(p->x, p->y) : RefuseFalse(LW_HERE); }
bool CObject::GetPosition(Point* out) const {
  if (!out) return RefuseFalse(LW_HERE);
  *out = {props_.x, props_.y};
  return true;
}
bool CObject::SetScale(float x, float y) {
  props_.scaleX = x;
  props_.scaleY = y;
  return true;
}
bool CObject::SetScale(const float* pair) { return pair ? SetScale(pair[0], pair[1]) : RefuseFalse(LW_HERE); }
bool CObject::GetScale(float* pair) const {
  if (!pair) return RefuseFalse(LW_HERE);
  pair[0] = props_.scaleX;
  pair[1] = props_.scaleY;
  return true;
}
// Zero is a valid size, a negative one is refused with nothing changed. The dirty area has to
// follow the size, and it is marked whole because its old rectangles were meant for the old size.
// BuildBaseImage calls this to give the object the size of its loaded picture.
bool CObject::SetSize(i32 w, i32 h) {
  if (w < 0 || h < 0) return RefuseFalse(LW_HERE);
  props_.width = w;
  props_.height = h;
  dirtyArea_.SetSize(w, h);
  dirtyArea_.AddRect(nullptr);
  return true;
}
bool CObject::SetSize(const Point* p) { return p ? SetSize(p->x, p->y) : RefuseFalse(LW_HERE); }
bool CObject::GetSize(Point* out) const {
  if (!out) return RefuseFalse(LW_HERE);
  *out = {props_.width, props_.height};
  return true;
}
bool CObject::SetOrigin(i32 x, i32 y) {
  props_.originX = x;
  props_.originY = y;
  return true;
}
bool CObject::SetOrigin(const Point* p) { return p ? SetOrigin(p->x, p->y) : RefuseFalse(LW_HERE); }
bool CObject::GetOrigin(Point* out) const {
  if (!out) return RefuseFalse(LW_HERE);
  *out = {props_.originX, props_.originY};
  return true;
}
bool CObject::SetAnchorOffset(i32 x, i32 y) {
  props_.anchorX = x;
  props_.anchorY = y;
  return true;
}
bool CObject::SetAnchorOffset(const Point* p) { return p ? SetAnchorOffset(p->x, p->y) : RefuseFalse(LW_HERE); }
bool CObject::GetAnchorOffset(Point* out) const {
  if (!out) return RefuseFalse(LW_HERE);
  *out = {props_.anchorX, props_.anchorY};
  return true;
}

// False means that the value was already set, not that something failed, so it is not traced. A
// new value marks the whole picture for composing.
bool CObject::SetImageOption(u32 value) {
  if (value == props_.imageOption) return false;
  props_.imageOption = value;
  runtime_ |= kRtPixelsChanged;
  dirtyArea_.AddRect(nullptr);
  return true;
}

// Values outside the range are pulled to its ends, so 300 is kept as 255. SetModuleOpacity
// differs: it refuses what is out of range.
void CObject::SetOpacity(i16 opacity) { props_.opacity = std::clamp<i16>(opacity, 0, 255); }

// The valid modes are 0 to 20; a refused mode leaves the old one in place.
bool CObject::SetBlendMode(u8 mode) {
  if (mode >= 21) return RefuseFalse(LW_HERE);
  props_.blend = mode;
  return true;
}

// The flag is the lasting state and the task only mirrors it. An object without a task keeps the
// flag, and Restore hands it to the task later.
void CObject::SetVisible(bool visible) {
  if (visible) {
    props_.displayFlags |= kDisplayVisible;
  } else {
    props_.displayFlags &= ~kDisplayVisible;
  }
  if (task_ != nullptr) TaskSetVisible(task_, visible);
}

// Reversed edges switch clipping off: (0, 0, -1, -1) clears the flag, though the numbers are
// stored. Equal edges keep it on with an empty area, for which ClipToDisplay leaves nothing.
void CObject::SetClipRect(i32 left, i32 top, i32 right, i32 bottom) {
  props_.clipLeft = left;
  props_.clipTop = top;
  props_.clipRight = right;
  props_.clipBottom = bottom;
  if (right >= left && bottom >= top) {
    props_.displayFlags |= kDisplayClip;
  } else {
    props_.displayFlags &= ~kDisplayClip;
  }
}

// Null switches clipping off and leaves the stored edges as they were.
void CObject::SetClipRect(const Rect* r) {
  if (r == nullptr) {
    props_.displayFlags &= ~kDisplayClip;
    return;
  }
  SetClipRect(r->left, r->top, r->right, r->bottom);
}

// Both trims are set anew, so passing false removes an earlier one. Draw acts on them by leaving
// out one pixel at both ends of that direction.
void CObject::SetEdgeTrim(bool horizontal, bool vertical) {
  props_.displayFlags &= ~(kDisplayTrimH | kDisplayTrimV);
  if (horizontal) props_.displayFlags |= kDisplayTrimH;
  if (vertical) props_.displayFlags |= kDisplayTrimV;
}

// Cuts the rectangle to the object's clip and tells whether an area is left. With a clip from 150
// to 200, a rectangle from 0 to 100 gives left 150 and right 100, so it is collapsed to zero size
// at its own top-left corner. Without a clip it is not changed, even when it is empty.
bool CObject::ClipToDisplay(Rect* rect) const {
  if (rect == nullptr) return false;
  if (!IsClipOn()) return rect->right > rect->left && rect->bottom > rect->top;
  Rect c = GetClipRect();
  Rect r{std::max(rect->left, c.left), std::max(rect->top, c.top), std::min(rect->right, c.right),
         std::min(rect->bottom, c.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) {
    rect->right = rect->left;
    rect->bottom = rect->top;
    return false;
  }
  *rect = r;
  return true;
}

// Draws the frame, diagonals and axes of the object from props_ and values_ alone, so it works
// without a loaded picture. The geometry has to stay in step with Draw: turn and scale work about
// the anchor, which lies at the object's position.
bool CObject::DrawOutline(CDIBSurface* surface) const {
  if (surface == nullptr) return RefuseFalse(LW_HERE);
  // Both scales are percentages, so 100 * 100 / 10000 gives a factor of 1. Rotation counts tenths
  // of a degree: 900 / 3600 is a quarter turn.
  const float sx = values_.scaleX * props_.scaleX / 10000.0f, sy = values_.scaleY * props_.scaleY / 10000.0f;
  const float angle = (values_.rotation + props_.rotation) / 3600.0f * 6.2831855f;
  const float c = std::cos(angle), s = std::sin(angle);
  const i32 x = values_.offsetX + props_.x, y = values_.offsetY + props_.y;
  const Point anchor = GetAnchor();
  // A point of the picture (from its top-left corner) on the screen.
  auto at = [&](i32 px, i32 py) {
    const float rx = static_cast<float>(px - anchor.x) * sx, ry = static_cast<float>(py - anchor.y) * sy;
    return Point{x + static_cast<i32>(rx * c - ry * s), y + static_cast<i32>(rx * s + ry * c)};
  };
  const i32 w = props_.width, h = props_.height;
  // Listed going round the picture from the top left, so that neighbours in the array share an
  // edge, with the last joining the first, and 0-2 and 1-3 are the diagonals.
  const Point corners[4] = {at(0, 0), at(w, 0), at(w, h), at(0, h)};
  constexpr u32 kRed = 0x0000FF, kYellow = 0x00FFFF, kBlue = 0xFF0000, kGreen = 0x00FF00;  // COLORREFs
  auto dotted = [&](Point a, Point b, u32 colour) { DrawDIBDottedLine(surface, a.x, a.y, b.x, b.y, colour); };
  auto solid = [&](Point a, Point b, u32 colour) { DrawDIBLine(surface, a.x, a.y, b.x, b.y, colour); };
  for (int i = 0; i < 4; ++i) dotted(corners[i], corners[(i + 1) % 4], kRed);
  dotted(corners[0], corners[2], kRed);
  dotted(corners[1], corners[3], kRed);
  // Starts from a corner rather than from zero; otherwise the box would also take in the screen's
  // origin.
  Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
  }
  // The yellow lines run level and upright through the anchor's position across the box around the
  // turned picture. The blue and green ones turn with the picture, towards its right and bottom
  // edges.
  dotted({box.left, y}, {box.right, y}, kYellow);
  dotted({x, box.top}, {x, box.bottom}, kYellow);
  solid({x, y}, at(w, anchor.y), kBlue);
  solid({x, y}, at(anchor.x, h), kGreen);
  return true;
}

// Finds the object by its id. A missing manager and an unknown id are refused alike.
bool DrawAdvObjectOutline(CDIBSurface* surface, CManager* manager, u32 id) {
  const CObject* object = manager != nullptr ? manager->FindObject(id) : nullptr;
  if (object == nullptr) return RefuseFalse(LW_HERE);
  return object->DrawOutline(surface);
}

// ---- Module contributions ----

bool CObject::SetModuleOffset(i32 x, i32 y) {
  // values_ is added to props_ when drawing and is not saved. Update sets it back to its defaults
  // before the modules run, so a contribution lasts until the next Update unless it is set again.
  values_.offsetX = x;
  values_.offsetY = y;
  return true;
}
bool CObject::SetModuleOffset(const Point* p) { return p ? SetModuleOffset(p->x, p->y) : RefuseFalse(LW_HERE); }
bool CObject::GetModuleOffset(Point* out) const {
  if (!out) return RefuseFalse(LW_HERE);
  *out = {values_.offsetX, values_.offsetY};
  return true;
}
bool CObject::SetModuleScale(float x, float y) {
  values_.scaleX = x;
  values_.scaleY = y;
  return true;
}
bool CObject::SetModuleScale(const float* pair) {
  return pair ? SetModuleScale(pair[0], pair[1]) : RefuseFalse(LW_HERE);
}
bool CObject::GetModuleScale(float* pair) const {
  if (!pair) return RefuseFalse(LW_HERE);
  pair[0] = values_.scaleX;
  pair[1] = values_.scaleY;
  return true;
}
bool CObject::SetModuleAnchorOffset(i32 x, i32 y) {
  values_.anchorX = x;
  values_.anchorY = y;
  return true;
}
bool CObject::SetModuleAnchorOffset(const Point* p) {
  return p ? SetModuleAnchorOffset(p->x, p->y) : RefuseFalse(LW_HERE);
}
bool CObject::GetModuleAnchorOffset(Point* out) const {
  if (!out) return RefuseFalse(LW_HERE);
  *out = {values_.anchorX, values_.anchorY};
  return true;
}
// The range is one wider than the opacity scale at both ends. Draw clamps the sum to 0..255, so
// -256 makes the object fully transparent and 256 fully opaque whatever its own opacity is.
bool CObject::SetModuleOpacity(i16 addend) {
  if (addend < -256 || addend > 256) return RefuseFalse(LW_HERE);
  values_.opacity = addend;
  return true;
}

// ---- Modules ----

// After the last module whose key is not above the new one.
void CObject::InsertSorted(std::vector<CModule*>& list, CModule* module, u32 (CModule::*key)() const) {
  // The binary search needs the list sorted by the same key, so a module's slot and orders must
  // not change while it is in the lists.
  u32 k = (module->*key)();
  auto at = std::upper_bound(list.begin(), list.end(), k, [&](u32 v, CModule* m) { return v < (m->*key)(); });
  list.insert(at, module);
}

// Refuses null, a slot that is taken and a module that is already here, before anything is
// changed. On a null answer the module still belongs to the caller, as in ReadModules, which then
// destroys it.
CModule* CObject::AddModule(u32 slot, CModule* module) {
  if (module == nullptr || FindModule(slot) != nullptr ||
      std::find(bySlot_.begin(), bySlot_.end(), module) != bySlot_.end()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // The slot comes first because the sorted insertion into bySlot_ reads it back from the module.
  module->SetSlot(slot);
  InsertSorted(bySlot_, module, &CModule::GetSlot);
  InsertSorted(byApply_, module, &CModule::GetApplyOrder);
  InsertSorted(byUpdate_, module, &CModule::GetUpdateOrder);
  module->SetOwner(this);
  return module;
}

CModule* CObject::FindModule(u32 slot) const {
  for (CModule* m : bySlot_) {
    if (m->GetSlot() == slot) return m;
  }
  return nullptr;
}

// Takes the module out without destroying it: afterwards it has no owner and the caller is
// responsible for it. The area it changed is marked first, so that the next Compose restores those
// pixels from the base without it.
bool CObject::RemoveModule(CModule* module) {
  if (module == nullptr) return false;
  auto it = std::find(bySlot_.begin(), bySlot_.end(), module);
  if (it == bySlot_.end()) return false;
  Rect r{};
  int answer = module->GetDirtyRect(&r);
  if (answer == kDirtyRectChanged) {
    MarkDirty(&r);
  } else if (answer == kDirtyRectWhole) {
    MarkDirty(nullptr);
  }
  // Has to run while the module is still in the lists. It also moves the rectangle that MarkDirty
  // left with the manager into dirtyArea_.
  CollectDirty();
  bySlot_.erase(it);
  std::erase(byApply_, module);
  std::erase(byUpdate_, module);
  module->SetOwner(nullptr);
  return true;
}

// Here the module is destroyed after it has lost its owner, unlike in DeleteAllModules. A null or
// foreign module is refused by RemoveModule and is not destroyed.
bool CObject::DeleteModule(CModule* module) {
  if (!RemoveModule(module)) return false;
  module->Destroy();
  return true;
}

bool CObject::DeleteModuleBySlot(u32 slot) {
  CModule* m = FindModule(slot);
  return m != nullptr && DeleteModule(m);
}

// The three lists are emptied before the first Destroy, and the loop runs over a local list, so
// calls back into the object during it find no modules and cannot disturb the loop.
void CObject::DeleteAllModules() {
  bySlot_.clear();
  byApply_.clear();
  std::vector<CModule*> modules;
  modules.swap(byUpdate_);
  // Each module is destroyed while it still knows its object, so that a
  // running motion leaves its end values behind.
  for (CModule* m : modules) m->Destroy();
}

// ---- Dirty state ----

void CObject::MarkDirty(const Rect* rect) {
  // Null marks the whole picture at once. A rectangle is only parked in the manager's scratch list
  // and reaches dirtyArea_ with the next CollectDirty.
  runtime_ |= kRtPixelsChanged;
  if (rect == nullptr) {
    dirtyArea_.AddRect(nullptr);
  } else if (manager_ != nullptr) {
    manager_->AddScratchRect(*rect);
  }
}

bool CObject::FlushDirty() {
  if (IsDirty()) CollectDirty();
  return true;
}

// Forgets pending changes without composing them, so the canvas stays as it is.
void CObject::ResetDirty() {
  runtime_ &= ~(kRtPixelsChanged | kRtComposeWhole);
  dirtyArea_.Reset();
}

// Gathers the changed area from two sources, the manager's scratch rectangles and the modules' own
// answers, and leaves the result in dirtyList_ for Compose. Calling it again adds to dirtyArea_;
// Compose and ResetDirty are what empty it.
void CObject::CollectDirty() {
  if (manager_ != nullptr) {
    for (const Rect& r : manager_->ScratchRects()) dirtyArea_.AddRect(&r);
  }
  for (CModule* m : byUpdate_) {
    // Such modules are not asked for their area at all.
    if (m->GetAttributes() & kModuleAttrNoDirtyRect) continue;
    Rect r{};
    int answer = m->GetDirtyRect(&r);
    if (answer == kDirtyRectChanged) {
      dirtyArea_.AddRect(&r);
    } else if (answer == kDirtyRectWhole) {
      dirtyArea_.AddRect(nullptr);
    }
  }
  dirtyList_.bounds = dirtyArea_.Extent();
  // The list points into dirtyRects_ and owns nothing, so it must be reset whenever that vector is
  // cleared or resized, as ReleaseResources does.
  dirtyList_.rects = dirtyRects_.empty() ? nullptr : dirtyRects_.data();
  dirtyList_.count = dirtyRects_.empty() ? 0 : dirtyArea_.GetRects(dirtyRects_.data());
  // Tells Draw that the list is current. Without this flag Draw takes the whole picture as
  // changed.
  runtime_ |= kRtDirtyCollected;
}

// ---- Set-up and release ----

HRESULT CObject::PrepareWorkAreas(u32 count) {
  // Starting with a release lets this be called again with another count. On a failure the object
  // is left with its work areas released.
  ReleaseResources();
  if (!dirtyArea_.BeginUse(count, count)) return ObjectRefuse(LW_HERE, hr::Fail);
  dirtyArea_.SetSize(props_.width, props_.height);
  // As many entries as the dirty area was opened with, because GetRects writes its rectangles
  // straight into this array.
  dirtyRects_.assign(count, Rect{});
  shownMosaic_.Create(1, 1024, 1024);
  loadingMosaic_.Create(1, 1024, 1024);
  return hr::Ok;
}

// Also used by the destructor. The load is cancelled first, since the job was handed
// loadedTexture_ and loadingMosaic_. baseTexture_ is not touched here.
void CObject::ReleaseResources() {
  CancelImageLoad();
  canvas_.Release();
  dirtyArea_.EndUse();
  dirtyRects_.clear();
  dirtyList_ = DirtyList{};
  shownMosaic_.Destroy();
  loadingMosaic_.Destroy();
}

// ---- Image ----

bool CObject::SetImage(u32 number, bool hold) {
  // Only records the number; the load starts in the next Update, through ApplyImage. Setting the
  // same number again neither reloads the picture nor changes the hold flag.
  if (number != props_.image) {
    props_.image = number;
    if (hold) {
      runtime_ |= kRtHold;
    } else {
      runtime_ &= ~kRtHold;
    }
    runtime_ = (runtime_ & ~kRtLoaded) | kRtPixelsChanged;
    dirtyArea_.AddRect(nullptr);
    // With the old job still noted, ApplyImage would return early and LoadImage would finish the
    // old picture under the new number.
    CancelImageLoad();
  }
  // A blank picture is rebuilt even when its number stays the same, since its base depends on the
  // object's width and height, which may have changed.
  if (IsEmptyBank(BankOf(number))) runtime_ |= kRtReapplyImage;
  return true;
}

// Starts the load when the number differs from the one last applied or a reapply is asked for. It
// costs little otherwise, so Update can call it each frame. While a job runs it does nothing.
Result CObject::ApplyImage() {
  if (jobId_ >= 0) return hr::Ok;
  if (props_.image == lastImage_ && (runtime_ & kRtReapplyImage) == 0) return hr::Ok;
  // The request is marked as handled before the load is tried, so a failing picture is not tried
  // again on the next frame.
  runtime_ &= ~kRtReapplyImage;
  lastImage_ = props_.image;
  // The number is unsigned; one with its top bit set means no picture.
  if (static_cast<i32>(props_.image) < 0) {
    baseTexture_.Release();
    baseSize_ = {};
    return hr::Ok;
  }
  if (const Result r =
          LoadAdvObjectImage(this, &loadedTexture_, &loadingMosaic_, loadedSize_, nullptr, props_.image, &jobId_);
      Failed(r))
    return ImageFailed(r);
  // No job was queued: the number names a blank picture, or the loader finished at once. The base
  // is then built right here instead of in LoadImage.
  if (jobId_ < 0) {
    const HRESULT h = BuildBaseImage();
    if (h < 0) return ObjectPass(LW_HERE, h);
  }
  return hr::Ok;
}

// Empties the texture and areas first, then starts the load that fits the number's bank. Blank
// banks succeed with nothing loaded and without touching jobId, so the caller must set it to -1
// beforehand; ApplyImage gets there only with -1. Banks above 6 are invalid, and the rest other
// than background and bustup are not implemented.
Result LoadAdvObjectImage(CObject* object, CSTexture* texture, COxMosaicArea* areas, u32* sizeOut, Point* centerOut,
                          u32 number, i32* jobId) {
  if (texture == nullptr || areas == nullptr || object == nullptr) return ObjectRefuse(LW_HERE, hr::InvalidArg);
  u32 bank = BankOf(number);
  texture->Release();
  areas->ReleaseAreas();
  if (centerOut != nullptr) *centerOut = {};
  if (bank > 6) return ObjectRefuse(LW_HERE, hr::InvalidArg);
  if (IsEmptyBank(bank)) return hr::Ok;
  if (bank != kBankBackground && bank != kBankBustup) return ObjectRefuse(LW_HERE, hr::NotImpl);
  u32 index = number % kImageBankUnit;
  if (centerOut != nullptr) {
    char16_t name[kWagNameUnits];
    u32 inFile = 0;
    if (bank == kBankBackground) {
      FormatBgWagName(name, &inFile, index);
    } else {
      FormatBustupWagName(name, &inFile, index);
    }
    i32 center[2] = {0, 0};
    // A centre that cannot be read is no error: centerOut keeps the zeros set above.
    if (Succeeded(GetWagImageCenter(center, name, inFile, nullptr, 0))) *centerOut = {center[0], center[1]};
  }
  u32 job = kNoThreadJob;
  // The object reads its picture only inside the picture (into its base and
  // from there into its canvas): the texture is fitted to it where the
  // device allows.
  // The worker that decodes the picture also backs the memory of the
  // canvas tiles the object makes of it (CreateCanvas), which the frame that
  // shows the picture would otherwise fault in page by page.
  const u32 tiles = CDividedTexture::kDefaultTileSide;
  const Result r = bank == kBankBackground ? LoadBgWagToTexture(texture, index, true, sizeOut, areas, &job, true, tiles)
                                           : LoadBustupWagToTexture(texture, index, true, sizeOut, areas, &job, true, tiles);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  // The object marks "no job" with -1, while the worker's own mark is kNoThreadJob.
  if (jobId != nullptr) *jobId = job == kNoThreadJob ? -1 : static_cast<i32>(job);
  return hr::Ok;
}

// A picture the worker could not read fails with the set it read.
Result CObject::LoadImage(bool wait) {
  // Follows the job started by ApplyImage to its end. With wait it blocks until the job is done;
  // without, it asks for the state and returns hr::Ok while the job is pending, to be called again
  // next frame.
  if (jobId_ >= 0) {
    u32 id = static_cast<u32>(jobId_);
    if (wait) {
      u32 e = g_ThreadWorker.WaitJob(id);
      if (e != 0) return ObjectPass(LW_HERE, ThreadWorkerErrorToHresult(e));
    }
    u32 result = 0;
    i32 detail = 0;
    Result failure;
    u32 e = g_ThreadWorker.GetJobState(id, &result, &detail, &failure);
    if (e != 0) return ObjectPass(LW_HERE, ThreadWorkerErrorToHresult(e));
    if (result == kJobSucceeded) {
      runtime_ |= kRtLoaded;
      jobId_ = -1;
    } else if (result == kJobPending) {
      return hr::Ok;
    } else if (result == kJobFailed) {
      jobId_ = -1;
      // The worker's Result is preferred because it can carry the fault that ImageFailed looks at;
      // the bare code serves when there is none.
      return ImageFailed(Failed(failure) ? failure : Result(static_cast<HRESULT>(detail)));
    } else {
      jobId_ = -1;
      return ObjectPass(LW_HERE, ThreadWorkerErrorToHresult(result));
    }
  }
  // A held picture stays in loadedTexture_ and the old one stays on screen until IsImageReady is
  // called from elsewhere.
  if (runtime_ & kRtHold) return hr::Ok;
  HRESULT h = IsImageReady();
  if (h < 0) return ObjectPass(LW_HERE, h);
  return hr::Ok;
}

// Besides answering, it builds the base from a loaded picture, whether held or not. hr::False
// means that no loaded picture is waiting.
HRESULT CObject::IsImageReady() {
  if ((runtime_ & kRtLoaded) == 0) return hr::False;
  HRESULT h = BuildBaseImage();
  if (h < 0) return ObjectPass(LW_HERE, h);
  return hr::Ok;
}

// Decides whether a failed picture stops the program. A background with a fault is reported once
// and dropped, and the object goes on without a picture. Other failures are returned, pass through
// Update and end as a fatal error in AdvObjectMoveProc.
Result CObject::ImageFailed(const Result& failure) {
  if (BankOf(props_.image) != kBankBackground || failure.Fault() == nullptr) return LogResultError(LW_HERE, failure);
  TellFaultOnce(kBackgroundNotice, failure);
  DropImage();
  return hr::Ok;
}

void CObject::DropImage() {
  // No picture, its load cancelled and the object marked changed, as the
  // script would set it; the failed picture's base goes at once.
  SetImage(kNoImage, false);
  // With this the next ApplyImage finds nothing new to apply.
  lastImage_ = kNoImage;
  baseTexture_.Release();
  baseSize_ = {};
}

void CObject::CancelImageLoad() {
  if (jobId_ >= 0) {
    g_ThreadWorker.CancelJob(static_cast<u32>(jobId_));
    g_ThreadWorker.Resume();
    jobId_ = -1;
    TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
  }
  // Done even without a job: a finished picture that is on hold, or not yet built, is kept in
  // these two as well.
  loadedTexture_.Release();
  loadingMosaic_.ReleaseAreas();
}

// Turns the current number into baseTexture_, baseSize_ and a new canvas. There are three cases: a
// blank base of the object's size, no picture, which makes no canvas, and a loaded picture, whose
// size the object takes over. The modules paint on the canvas, so the base stays unpainted for
// later composing.
HRESULT CObject::BuildBaseImage() {
  CGraphics* graphics = manager_ != nullptr ? manager_->GetGraphics() : nullptr;
  u32 bank = BankOf(props_.image);
  if (IsEmptyBank(bank)) {
    loadedTexture_.Release();
    loadingMosaic_.ReleaseAreas();
    loadedSize_[0] = loadedSize_[1] = 0;
    // One square has to hold both directions: 800x600 gives 1024. The 1 keeps the side above zero
    // for an object without a size.
    u32 side = NextPowerOfTwo(static_cast<u32>(std::max({props_.width, props_.height, 1})));
    HRESULT h = graphics ? CTexture::CreateSystemTexture(&baseTexture_, graphics, side, graphics->ResolveTextureFormat(0))
                         : kHrNoManager;
    if (h < 0) {
      LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", u"空のサーフェイスを作成できませんでした。");
      return ObjectPass(LW_HERE, h);
    }
    baseSize_ = {props_.width, props_.height};
  } else if (static_cast<i32>(props_.image) < 0) {
    runtime_ = (runtime_ & ~(kRtHold | kRtLoaded)) | kRtComposeWhole;
    return hr::Ok;
  } else {
    // Copied from only inside the picture: fitted to it where the device
    // takes any side (a 1280x720 background holds 1281 squared pixels, not
    // 2048 squared).
    const u32 side = graphics ? TextureSideFor(std::max(loadedSize_[0], 1u), std::max(loadedSize_[1], 1u),
                                               graphics->TakesAnySideOfTexture())
                              : 0;
    const D3DFORMAT format = graphics ? graphics->ResolveTextureFormat(0) : 0;
    if (graphics && loadedTexture_.DeviceTexture() && loadedTexture_.Size() == side &&
        loadedTexture_.Format() == format && loadedTexture_.GetLevelCount() == 1) {
      // The picture was decoded into a fresh texture of the base's side and
      // format, empty outside the picture as a new base would be: the base
      // becomes that texture instead of a copy of it, which would touch every
      // page of the picture once more on the main thread.
      if (HRESULT h = baseTexture_.TakeTexture(&loadedTexture_); h < 0) return ObjectPass(LW_HERE, h);
    } else {
      HRESULT h = graphics ? CTexture::CreateSystemTexture(&baseTexture_, graphics, side, format) : kHrNoManager;
      if (h < 0) return ObjectPass(LW_HERE, h);
      Rect src{0, 0, static_cast<i32>(loadedSize_[0]), static_cast<i32>(loadedSize_[1])};
      h = CopyTextureToTexture(baseTexture_.DeviceTexture(), 0, 0, loadedTexture_.DeviceTexture(), &src);
      if (h < 0) return ObjectPass(LW_HERE, h);
    }
    // The mosaic areas change together with the picture, so during a load the old picture keeps
    // its own.
    shownMosaic_.CopyFrom(&loadingMosaic_, nullptr);
    baseSize_ = {static_cast<i32>(loadedSize_[0]), static_cast<i32>(loadedSize_[1])};
    loadedTexture_.Release();
    loadingMosaic_.ReleaseAreas();
    loadedSize_[0] = loadedSize_[1] = 0;
    // Also marks the whole picture as dirty, and has to come before the canvas is made and drawn.
    if (!SetSize(baseSize_.cx, baseSize_.cy)) return ObjectRefuse(LW_HERE, hr::Fail);
  }
  HRESULT h = CreateCanvas();
  if (h < 0) return ObjectPass(LW_HERE, h);
  runtime_ = (runtime_ & ~(kRtHold | kRtLoaded)) | kRtComposeWhole;
  return hr::Ok;
}

// Replaces the canvas with tiles that fit baseSize_, which must already be set. An empty base
// leaves the canvas released, and that counts as success.
HRESULT CObject::CreateCanvas() {
  canvas_.Release();
  if (manager_ == nullptr) return ObjectRefuse(LW_HERE, kHrNoManager);
  runtime_ &= ~kRtUndrawable;
  if (baseSize_.cx <= 0 || baseSize_.cy <= 0) return hr::Ok;  // nothing to tile
  const u32 tile = CDividedTexture::TileSideFor(static_cast<u32>(baseSize_.cx), static_cast<u32>(baseSize_.cy));
  HRESULT h = canvas_.Create(baseSize_.cx, baseSize_.cy, manager_->GetCompositeTexture(), tile);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    // This one code does not fail the update: the object is marked undrawable, Draw skips it, and
    // the next CreateCanvas clears the mark and tries again.
    if (h == static_cast<HRESULT>(0x8876017Cu)) {
      runtime_ |= kRtUndrawable;
      return hr::Ok;
    }
    return h;
  }
  return hr::Ok;
}

// The size is written even when null is returned. It is the size of the picture, which may be
// smaller than the texture that holds it.
CTexture* CObject::GetBaseTexture(Size* sizeOut) {
  if (sizeOut != nullptr) *sizeOut = baseSize_;
  return baseTexture_.DeviceTexture() != nullptr ? &baseTexture_ : nullptr;
}

HRESULT CObject::EvictCanvas() {
  HRESULT h = canvas_.EvictAll();
  return h < 0 ? ObjectPass(LW_HERE, h) : h;
}
HRESULT CObject::RestoreCanvas() {
  HRESULT h = canvas_.RestoreAll();
  return h < 0 ? ObjectPass(LW_HERE, h) : h;
}
HRESULT CObject::RequestEvictCanvas() {
  HRESULT h = canvas_.RequestEvictAll();
  return h < 0 ? ObjectPass(LW_HERE, h) : h;
}

// The number is tested first because shownMosaic_ keeps the old picture's areas when the object is
// set to no picture.
bool CObject::HasMosaicAreas() const {
  return static_cast<i32>(props_.image) >= 0 && shownMosaic_.IsCreated() && shownMosaic_.GetAreaCount() != 0;
}

// ---- Frame ----

Result CObject::Update(u32 elapsed) {
  // One frame of logic: the picture first, then the modules, then the collecting of what they
  // changed. The order matters, since finishing a load can change the object's size, which the
  // manager and the modules are given afterwards.
  if (const Result r = ApplyImage(); Failed(r)) return r;
  if (const Result r = LoadImage(false); Failed(r)) return r;
  // The modules build their contributions from the defaults each time. The old values are kept
  // only to see below whether the sum differs and the object needs drawing again.
  ModuleValues before = values_;
  values_ = ModuleValues{};
  if (manager_ != nullptr) manager_->BeginObjectUpdate(props_.width, props_.height);
  // A newly built base shares no pixels with the canvas, so rectangles are not enough.
  if (runtime_ & kRtComposeWhole) dirtyArea_.AddRect(nullptr);
  // A module may delete itself; walk a copy of the order.
  std::vector<CModule*> order = byUpdate_;
  for (CModule* m : order) {
    if (m->GetOwner() != this) continue;
    m->Update(elapsed);
    if (m->IsFinished()) DeleteModuleBySlot(m->GetSlot());
  }
  if (!(values_ == before)) runtime_ |= kRtChanged;
  if (IsDirty()) CollectDirty();
  return 1;
}

// Copies the base into the canvas, lets the modules paint over it and sends the result to video
// memory. With a list of rectangles only those parts are restored and sent. While a load is
// running it returns at once and the earlier canvas stays on screen.
void CObject::Compose() {
  if (jobId_ >= 0) return;
  Rect image{0, 0, baseSize_.cx, baseSize_.cy};
  // Null stands for the whole picture, here and in the modules' Apply.
  const DirtyList* dirty = dirtyArea_.IsWhole() ? nullptr : &dirtyList_;
  if (dirty == nullptr) {
    HRESULT h = canvas_.CopyFromTexture(0, 0, &baseTexture_, &image);
    if (h < 0) {
      LogHResultError(LW_HERE, h);
      return;
    }
  } else {
    for (u32 i = 0; i < dirty->count; ++i) {
      Rect r = dirty->rects[i];
      // Marked rectangles may reach outside the base. In an 800x600 one, (-10, 590, 50, 700)
      // becomes (0, 590, 50, 600); what lies wholly outside is skipped.
      r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, image.right), std::min(r.bottom, image.bottom)};
      if (r.right <= r.left || r.bottom <= r.top) continue;
      canvas_.CopyFromTexture(r.left, r.top, &baseTexture_, &r);
      // The modules change pixels only inside these rectangles, so only
      // they go to video memory.
      canvas_.AddDirtyRect(&r);
    }
  }
  // Follows the apply order, so a module with a higher order works on the pixels that the lower
  // ones left.
  for (CModule* m : byApply_) m->Apply(&canvas_, nullptr, &image, dirty);
  HRESULT h = canvas_.UpdateFromSystemTextures(dirty == nullptr);
  if (h < 0) LogHResultError(LW_HERE, h);
  runtime_ &= ~(kRtPixelsChanged | kRtComposeWhole);
  dirtyArea_.Reset();
}

// Finds the point of the picture that lies at the object's position, by alignment alone. For a
// width of 800, centre gives 400, right gives 800 and custom gives originX.
Point CObject::GetAlignOffset() const {
  Point p;
  switch (props_.displayFlags & kAlignHMask) {
    case kAlignCenterH: p.x = props_.width >> 1; break;
    case kAlignRight: p.x = props_.width; break;
    case kAlignCustomH: p.x = props_.originX; break;
    default: break;
  }
  switch (props_.displayFlags & kAlignVMask) {
    case kAlignCenterV: p.y = props_.height >> 1; break;
    case kAlignBottom: p.y = props_.height; break;
    case kAlignCustomV: p.y = props_.originY; break;
    default: break;
  }
  return p;
}

// Adds the object's and the modules' offsets to the alignment point. With 400 from centring,
// anchorX 10 and a module's -5 the result is 405, so an unscaled picture starts 405 pixels left of
// its position.
Point CObject::GetAnchor() const {
  Point a = GetAlignOffset();
  return {a.x + props_.anchorX + values_.anchorX, a.y + props_.anchorY + values_.anchorY};
}

// Composes pending changes and draws the canvas, tile by tile when unscaled and unturned,
// otherwise through the shared composite texture. An object with no picture, or one that is
// undrawable, counts as drawn; false is returned when a picture is set but has no base yet.
bool CObject::Draw(CGraphics* graphics) {
  if (runtime_ & kRtUndrawable) return true;
  // The result is still a percentage: 100 and 50 give 50. The sprite call further down divides by
  // 100 once more to get a factor.
  float scaleX = values_.scaleX * props_.scaleX / 100.0f;
  float scaleY = values_.scaleY * props_.scaleY / 100.0f;
  float rotation = values_.rotation + props_.rotation;
  i32 x = values_.offsetX + props_.x;
  i32 y = values_.offsetY + props_.y;
  u16 opacity = static_cast<u16>(std::clamp(values_.opacity + props_.opacity, 0, 255));
  Point anchor = GetAnchor();
  i32 left = x - anchor.x, top = y - anchor.y;
  graphics->SetMipFilter(0, true);
  Rect clip = GetClipRect();
  const Rect* viewport = IsClipOn() ? &clip : nullptr;
  if (static_cast<i32>(props_.image) < 0) {
    // Traced once per change rather than every frame.
    if (lastTrace_ != u"noimage") TraceLog(LW_HERE, kTraceError, u"error");
    lastTrace_ = u"noimage";
    runtime_ &= ~(kRtPixelsChanged | kRtDirtyCollected | kRtChanged);
    return true;
  }
  if (baseTexture_.DeviceTexture() == nullptr) {
    if (lastTrace_ != u"notloaded") {
      LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"AdvObject", u"画像がロードされていません。: %s",
                    name_.c_str());
      TraceLog(LW_HERE, kTraceError, u"error");
    }
    lastTrace_ = u"notloaded";
    return false;
  }
  if (lastTrace_ == u"noimage" || lastTrace_ == u"notloaded") lastTrace_.clear();
  if (IsDirty()) {
    // The change came after the last collecting, or no collecting took place, so the rectangles
    // cannot be relied on and the whole picture is composed.
    if ((runtime_ & kRtDirtyCollected) == 0) {
      dirtyArea_.SetSize(props_.width, props_.height);
      dirtyArea_.AddRect(nullptr);
      CollectDirty();
    }
    Compose();
  }
  Rect src{0, 0, props_.width, props_.height};
  // Leaves out the outer columns while the rest stays in place. With a width of 100 and an anchor
  // of 50 the source becomes 1 to 99, the left edge moves by 1 and the anchor becomes 49. The
  // vertical trim works the same way.
  if (props_.displayFlags & kDisplayTrimH) {
    src.left += 1;
    src.right -= 1;
    left += 1;
    anchor.x -= 1;
  }
  if (props_.displayFlags & kDisplayTrimV) {
    src.top += 1;
    src.bottom -= 1;
    top += 1;
    anchor.y -= 1;
  }
  CTexture* composite = manager_ != nullptr ? manager_->GetCompositeTexture() : nullptr;
  // The sprite layer refuses some blend modes and traces it; an object keeps
  // its mode from frame to frame, so the refusal is asked for (and traced)
  // again only when the mode changes.
  // (Compared in place: a string made for it on every draw of every object
  // cost more than the comparison.)
  const char16_t blendMark = static_cast<char16_t>(props_.blend);
  // A refused mode is remembered as "blend" plus one character holding the mode, six characters in
  // all.
  const bool refused = lastTrace_.size() == 6 && lastTrace_.compare(0, 5, u"blend") == 0 && lastTrace_[5] == blendMark;
  HRESULT drawn = hr::Ok;
  // A canvas that holds nothing yet (a new animation's, until its first
  // picture loads) shows nothing under the blends whose alpha test drops
  // transparent texels: it is not drawn, so that neither its fresh tiles nor
  // the shared texture a scaled draw assembles it in are touched (backing
  // them took the frame that made a screen-sized animation about 900 page
  // faults, and the next one, its first scaled draw, three large pages).
  const bool showsNothing = canvas_.HoldsNothing() && props_.blend <= blendslot::Multi;
  if (composite != nullptr) {
    // The small tolerance takes up rounding from the float products, so that a picture meant to be
    // at 100 percent does not go the slower way.
    bool plain = scaleX >= 99.99999f && scaleX <= 100.00001f && scaleY >= 99.99999f && scaleY <= 100.00001f &&
                 rotation >= -0.00001f && rotation <= 0.00001f;
    if (plain) {
      // Unscaled and unturned, each tile lands on whole pixels by itself, so
      // the tiles are drawn where they lie without assembling them first.
      if (!refused && !showsNothing)
        drawn = canvas_.DrawUntransformed(graphics->GetDevice(), viewport, left, top, src, props_.color, opacity,
                                          props_.blend);
      AppendMosaicAreasOffset(TaskGetMosaicArea(), &shownMosaic_, viewport, left, top);
    } else {
      float angle = rotation / 3600.0f * 6.2831855f;
      if (!refused && !showsNothing) {
        const i32 side = static_cast<i32>(composite->Size());
        // The canvas has the size of the base, which can differ from the object's size; the larger
        // of the two has to fit beside the inset.
        const Point at = AssemblyInset(std::max(props_.width, baseSize_.cx), std::max(props_.height, baseSize_.cy),
                                       side);
        canvas_.DrawToTexture(composite, at.x, at.y);
        ClearBorder(graphics->GetDevice(), composite, at, props_.width, props_.height);
        // The trimmed source moves by the same inset as the assembled picture. The anchor does
        // not, as it counts from the picture's own corner.
        const Rect placed{src.left + at.x, src.top + at.y, src.right + at.x, src.bottom + at.y};
        drawn = DrawTextureSpriteEx(graphics->GetDevice(), viewport, x, y, composite->DeviceTexture(), &placed,
                                    composite->Size(), static_cast<float>(anchor.x), static_cast<float>(anchor.y),
                                    scaleX / 100.0f, scaleY / 100.0f, angle, props_.color, opacity, props_.blend, 0);
      }
      // The mosaic areas are handed over even when the sprite itself is not drawn, with the same
      // anchor, scale and angle, so that they cover the same place.
      AppendMosaicAreasTransformed(TaskGetMosaicArea(), &shownMosaic_, viewport, x, y, static_cast<float>(anchor.x),
                                   static_cast<float>(anchor.y), scaleX / 100.0f, scaleY / 100.0f, angle);
    }
  }
  if (!refused) {
    // These two codes are taken as a refusal of the blend mode. Other results clear the mark, so
    // the draw is tried again next frame.
    if (drawn == hr::NotImpl || drawn == hr::InvalidArg) {
      lastTrace_ = u"blend" + std::u16string(1, blendMark);
    } else {
      lastTrace_.clear();
    }
  }
  runtime_ &= ~(kRtPixelsChanged | kRtDirtyCollected | kRtChanged);
  return true;
}

// ---- Task and lifetime ----

HRESULT CObject::CreateTask(u32 drawPriority, u32 movePriority, const char16_t* name) {
  // An object has one task at most. A second call only renames it; the priorities passed with it
  // are not used.
  if (task_ != nullptr) {
    task_->SetName(name);
    return hr::Ok;
  }
  // The task is given the address of task_ as its cell. The cell is part of the object, so
  // AdvObjectReleaseProc has to detach it before the object is deleted.
  task_ = CreateTaskInCell(&task_, 0, name);
  if (task_ == nullptr) return ObjectRefuse(LW_HERE, hr::OutOfMemory);
  task_->SetWork(this);
  task_->SetReleaseProc(AdvObjectReleaseProc);
  task_->SetMainProc(AdvObjectMoveProc, nullptr);
  task_->SetDrawProc(AdvObjectDrawProc, nullptr);
  task_->SetMovePriority(movePriority);
  task_->SetDrawPriority(drawPriority);
  return hr::Ok;
}

bool CObject::EndTask() {
  if (task_ == nullptr) return false;
  TaskEnd(task_);
  return true;
}

void CObject::SetCallback(ObjectCallback function, uintptr_t user) {
  callback_ = function;
  callbackUser_ = user;
}

void CObject::CallCallback(u32 event) {
  if (callback_ != nullptr) callback_(this, event, callbackUser_);
}

// Brings the object back to life from its properties, for instance after ReadRecord and
// ReadModules. The reapply flag is needed because lastImage_ may match the number just read. The
// load is waited for, so that the modules do not start while the picture is still being decoded.
Result CObject::Restore() {
  if (task_ != nullptr) TaskSetVisible(task_, IsVisible());
  runtime_ |= kRtReapplyImage;
  if (const Result r = ApplyImage(); Failed(r)) return r;
  if (const Result r = LoadImage(true); Failed(r)) return r;
  for (CModule* m : bySlot_) {
    const HRESULT h = m->Start();
    if (h < 0) return ObjectPass(LW_HERE, h);
  }
  runtime_ |= kRtChanged;
  if (IsDirty()) CollectDirty();
  return hr::Ok;
}

// An object can be saved when its record can describe it. A callback is not part of the record, so
// having one rules saving out, as do a picture from bank 0 and a single module marked as not
// saved.
bool CObject::IsSavable() {
  if (props_.displayFlags & kDisplayNotSaved) return false;
  if (callback_ != nullptr) return false;
  if (props_.image != kNoImage && BankOf(props_.image) == 0) return false;
  for (CModule* m : bySlot_) {
    if (m->GetAttributes() & kModuleAttrNotSaved) return false;
  }
  return true;
}

// An Update that fails ends the program's run as a fatal error, so failures the object can live
// with have to be settled inside it, as ImageFailed does for backgrounds.
TaskResult AdvObjectMoveProc(CTaskInfo* task) {
  auto* object = static_cast<CObject*>(task->Work());
  if (object == nullptr) return TASK_CONTINUE;
  const Result h = object->Update(g_FrameTimer.cappedElapsed);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

// An object without a manager or graphics is skipped. A failed BeginScene costs this one drawing
// and is only logged; EndScene is called only after a BeginScene that worked.
TaskResult AdvObjectDrawProc(CTaskInfo* task) {
  auto* object = static_cast<CObject*>(task->Work());
  CManager* manager = object != nullptr ? object->GetManager() : nullptr;
  CGraphics* graphics = manager != nullptr ? manager->GetGraphics() : nullptr;
  if (graphics == nullptr) return TASK_CONTINUE;
  HRESULT h = graphics->BeginScene();
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return TASK_CONTINUE;
  }
  // Objects drawn earlier may have left other states, viewports and filters behind, and Draw
  // relies on the defaults.
  graphics->RestoreDefaultStates();
  graphics->SetFullViewport();
  graphics->RestoreSamplerFilters(0);
  object->Draw(graphics);
  graphics->EndScene();
  return TASK_CONTINUE;
}

// Runs when the task ends and deletes the object if the manager owns it. The manager is fetched
// first, because the object cannot be asked once it is deleted.
TaskResult AdvObjectReleaseProc(CTaskInfo* task) {
  auto* object = static_cast<CObject*>(task->Work());
  CManager* manager = object != nullptr ? object->GetManager() : nullptr;
  // The object lets go of the task before it is deleted, and the work pointer is cleared
  // afterwards, so neither side keeps a pointer to the other.
  if (object != nullptr) object->ForgetTask();
  task->ForgetCell();  // the cell lives in the object
  if (manager != nullptr && manager->DeleteIfOwned(object)) {
    task->SetWork(nullptr);
    return TASK_CONTINUE;
  }
  TraceLog(LW_HERE, kTraceError, u"error");
  return TASK_ERROR;
}

const char16_t* GetHorzAlignName(u32 bits) {
  static const char16_t* const names[] = {u"left", u"center", u"right", u"custom"};
  return names[bits & kAlignHMask];
}

// The vertical bits sit two places above the horizontal ones: a masked value of 8 gives 8 >> 2 =
// 2, "bottom". The names have to stay in the order of the flag values.
const char16_t* GetVertAlignName(u32 bits) {
  static const char16_t* const names[] = {u"top", u"center", u"bottom", u"custom"};
  return names[(bits & kAlignVMask) >> 2];
}

// ---- Saved state ----

u32 CObject::GetStateSize() {
  // Has to match what WriteRecord and WriteModules put out, as callers can size their buffer by
  // it. The module header is the tag, the type and the checksum: 4 + 1 + 2 bytes.
  u32 size = kObjectRecordSize;
  for (CModule* m : bySlot_) size += kModuleHeaderSize + m->GetRecordSize();
  return size;
}

// Writes the fields and then the name in a fixed width. A longer name is cut, a shorter one is
// filled with zeros, and one of exactly that width has no terminator.
HRESULT CObject::WriteProperties(u8** cursor, u32* remaining, u16* crc) {
  ByteBlock blocks[kPropertyFieldCount];
  PropertyBlocks(props_, blocks);
  if (!WriteBlocksWithCrc(blocks, kPropertyFieldCount, cursor, remaining, crc)) return ObjectRefuse(LW_HERE, hr::Fail);
  char16_t name[kObjectNameUnits] = {};
  std::copy_n(name_.begin(), std::min<size_t>(name_.size(), kObjectNameUnits), name);
  if (!WriteBytesWithCrc(cursor, remaining, name, sizeof(name), crc)) return ObjectRefuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

// Reads into copies and takes them over only when everything was read, so a short buffer leaves
// the object as it was.
HRESULT CObject::ReadProperties(const u8** cursor, u32* remaining, u16* crc) {
  ObjectProperties p = props_;
  ByteBlock blocks[kPropertyFieldCount];
  PropertyBlocks(p, blocks);
  char16_t name[kObjectNameUnits] = {};
  if (!ReadBlocksWithCrc(blocks, kPropertyFieldCount, cursor, remaining, crc) ||
      !ReadBytesWithCrc(cursor, remaining, name, sizeof(name), crc)) {
    return ObjectRefuse(LW_HERE, hr::Fail);
  }
  props_ = p;
  // The search stops at the end of the array, since a name of full width is stored without a
  // terminator.
  name_.assign(name, std::find(name, name + kObjectNameUnits, u'\0'));
  return hr::Ok;
}

// The record is the tag, the property bytes, the name, the module count and a checksum over all of
// these. The modules follow it through WriteModules.
HRESULT CObject::WriteRecord(u8** cursor, u32* remaining) {
  u16 crc = 0;
  if (!WriteBytesWithCrc(cursor, remaining, kTagOBJC, 4, &crc)) return ObjectRefuse(LW_HERE, hr::Fail);
  if (*remaining < kObjectPropertyBytes + kObjectNameUnits * 2) return ObjectRefuse(LW_HERE, hr::Fail);
  HRESULT h = WriteProperties(cursor, remaining, &crc);
  if (h < 0) return ObjectPass(LW_HERE, h);
  u32 count = GetModuleCount();
  u8 trailer[2];
  if (!WriteBytesWithCrc(cursor, remaining, &count, 4, &crc)) return ObjectRefuse(LW_HERE, hr::Fail);
  // High byte first: 0x1234 is stored as 0x12, 0x34. In this order a checksum run over the record
  // and its trailer together comes out as 0, which is what ReadRecord tests.
  trailer[0] = static_cast<u8>(crc >> 8);
  trailer[1] = static_cast<u8>(crc);
  if (!WriteBytesWithCrc(cursor, remaining, trailer, 2, nullptr)) return ObjectRefuse(LW_HERE, hr::Fail);
  return hr::Ok;
}

// Checks the length and the checksum of the whole record before any of it is used, so a damaged
// one changes neither the object nor the cursor. The reads after that pass no checksum.
HRESULT CObject::ReadRecord(const u8** cursor, u32* remaining, u32* moduleCount) {
  if (*remaining < kObjectRecordSize) return ObjectRefuse(LW_HERE, kHrBrokenRecord);
  u16 check = 0;
  Crc16(*cursor, kObjectRecordSize, &check);
  if (check != 0) return ObjectRefuse(LW_HERE, kHrBrokenRecord);
  u8 tag[4];
  if (!ReadBytesWithCrc(cursor, remaining, tag, 4, nullptr)) return ObjectRefuse(LW_HERE, hr::Fail);
  if (std::memcmp(tag, kTagOBJC, 4) != 0) return ObjectRefuse(LW_HERE, kHrBrokenRecord);
  HRESULT h = ReadProperties(cursor, remaining, nullptr);
  if (h < 0) return ObjectPass(LW_HERE, h);
  u32 count = 0;
  if (!ReadBytesWithCrc(cursor, remaining, &count, 4, nullptr)) return ObjectRefuse(LW_HERE, hr::Fail);
  u8 skip[2];
  // Steps over the checksum, so that the cursor stands at the first module header.
  if (!ReadBytesWithCrc(cursor, remaining, skip, 2, nullptr)) return ObjectRefuse(LW_HERE, hr::Fail);
  if (moduleCount != nullptr) *moduleCount = count;
  return hr::Ok;
}

// The header has a checksum of its own, so that ReadModules can verify the type before creating a
// module from it. What follows is left to the module. Slot order makes the output independent of
// the order in which modules were added.
HRESULT CObject::WriteModules(u8** cursor, u32* remaining) {
  if (manager_ == nullptr) return ObjectRefuse(LW_HERE, kHrNoManager);
  for (CModule* m : bySlot_) {
    u16 crc = 0;
    u8 type = m->GetType();
    if (!WriteBytesWithCrc(cursor, remaining, kTagOMod, 4, &crc) ||
        !WriteBytesWithCrc(cursor, remaining, &type, 1, &crc)) {
      return ObjectRefuse(LW_HERE, hr::Fail);
    }
    u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
    if (!WriteBytesWithCrc(cursor, remaining, trailer, 2, nullptr)) return ObjectRefuse(LW_HERE, hr::Fail);
    HRESULT h = m->WriteRecord(cursor, remaining);
    if (h < 0) return ObjectPass(LW_HERE, h);
  }
  return hr::Ok;
}

// Replaces the current modules with count stored ones. The old ones are gone even if reading
// fails, and those read before the failure stay attached.
HRESULT CObject::ReadModules(const u8** cursor, u32* remaining, u32 count) {
  DeleteAllModules();
  if (manager_ == nullptr) return ObjectRefuse(LW_HERE, kHrNoManager);
  for (u32 i = 0; i < count; ++i) {
    u16 crc = 0;
    u8 tag[4], type = 0, trailer[2];
    if (!ReadBytesWithCrc(cursor, remaining, tag, 4, &crc)) return ObjectRefuse(LW_HERE, hr::Fail);
    if (std::memcmp(tag, kTagOMod, 4) != 0) return ObjectRefuse(LW_HERE, kHrBrokenData);
    if (!ReadBytesWithCrc(cursor, remaining, &type, 1, &crc)) return ObjectRefuse(LW_HERE, hr::Fail);
    if (type > kModuleMaxType) return ObjectRefuse(LW_HERE, kHrBrokenData);
    if (!ReadBytesWithCrc(cursor, remaining, trailer, 2, &crc)) return ObjectRefuse(LW_HERE, hr::Fail);
    // The stored checksum was run through the same sum, so an intact header leaves 0.
    if (crc != 0) return ObjectRefuse(LW_HERE, kHrBrokenData);
    CModule* m = manager_->CreateModule(type);
    if (m == nullptr) return ObjectRefuse(LW_HERE, hr::Fail);
    HRESULT h = m->ReadRecord(cursor, remaining);
    if (h < 0) {
      // Until AddModule has accepted it, the module belongs to this function and must be destroyed
      // on failure. The slot comes from the module's own record, so two records with the same slot
      // end here as well.
      m->Destroy();
      return ObjectPass(LW_HERE, h);
    }
    if (AddModule(m->GetSlot(), m) == nullptr) {
      m->Destroy();
      return ObjectRefuse(LW_HERE, hr::Fail);
    }
  }
  return hr::Ok;
}

}  // namespace AdvObject
