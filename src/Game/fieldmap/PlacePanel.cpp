/*
 * Animates and draws a row of face buttons whose position, size, offset, opacity and scale move
 * together from one look to the next. Setup must come first, then AddButton, then Show or SetLook,
 * which aim the value pairs and choose a state. Each Update runs the handler of the current state,
 * and the stepping handlers advance the shared progress_, interpolate the pairs and lay out the
 * buttons. Draw uses the button positions, opacity and scale that the last step left behind.
 */
#include "Game/fieldmap/PlacePanel.h"

#include <algorithm>
#include <type_traits>

#include "Common/DirectGraphics/Graphics.h"
#include "Lib/app/Trace.h"

namespace {

using namespace fmpanel;

constexpr Rect kPlacePanelScreen{0, 0, 1280, 720};
constexpr u32 kPlacePanelWhite = 0xFFFFFFFFu;

HRESULT PlacePanelRefused(const SourcePos* where, HRESULT h) { return TraceLogHr(h, where, kTraceError, u"error"); }

// The product is widened to 64 bits before the division. From 0 to -69 at progress 50 this gives
// -3450 / 100 = -34, truncated towards zero.
i32 Lerp(i32 start, i32 target, u32 progress) {
  return start + static_cast<i32>(static_cast<i64>(target - start) * static_cast<i64>(progress) / 100);
}

}  // namespace

// A u16 pair goes through the signed Lerp, so a falling value works: opacity from 255 to 0 at
// progress 40 is 255 - 102 = 153.
template <class T>
void FieldMapValuePair<T>::Interpolate(u32 progress) {
  if constexpr (std::is_floating_point_v<T>) {
    current = start + (target - start) * static_cast<T>(progress) / static_cast<T>(100);
  } else {
    current = static_cast<T>(Lerp(start, target, progress));
  }
}

// A point has no arithmetic of its own, so each coordinate is interpolated separately.
template <>
void FieldMapValuePair<FieldMapPoint>::Interpolate(u32 progress) {
  current = {Lerp(start.x, target.x, progress), Lerp(start.y, target.y, progress)};
}

// The template body is visible only in this source file, so the types used elsewhere must be
// instantiated here or they will not link.
template struct FieldMapValuePair<u16>;
template struct FieldMapValuePair<float>;

// stateIndex_ indexes this table and the handlers store literal indices, so the order is fixed.
// Show runs 1, 2, 3 and rests at 7; the quiet chain runs 4, 5, 6 and rests at 0; SetLook runs 8
// and rests at 7.
const CFieldMapPlaceInfoDraw::StateProc CFieldMapPlaceInfoDraw::kStateProcs[fmpanel::kStates] = {
    &CFieldMapPlaceInfoDraw::StateIdle,       &CFieldMapPlaceInfoDraw::StateStart,
    &CFieldMapPlaceInfoDraw::StateShowStep,   &CFieldMapPlaceInfoDraw::StateShown,
    &CFieldMapPlaceInfoDraw::StateStartQuiet, &CFieldMapPlaceInfoDraw::StateQuietStep,
    &CFieldMapPlaceInfoDraw::StateQuietDone,  &CFieldMapPlaceInfoDraw::StateIdle,
    &CFieldMapPlaceInfoDraw::StateLookStep,
};

CFieldMapPlaceInfoDraw::~CFieldMapPlaceInfoDraw() { Reset(); }

void CFieldMapPlaceInfoDraw::ClearMotion() {
  position_ = {};
  size_ = {};
  offset_ = {};
  alpha_ = {};
  scale_ = {};
  progress_ = 0;
}

// Items must be destroyed while control_ is still known. The button entries themselves stay in the
// row with a null item, which is why other methods test the item before using it.
void CFieldMapPlaceInfoDraw::Reset() {
  ClearMotion();
  look_ = kLookHidden;
  stateIndex_ = 0;
  moving_ = 0;
  sprite_.Release();
  for (auto& b : buttons_) {
    if (b->item && control_) control_->DestroyItem(b->item);
    b->item = nullptr;
  }
  sheet_ = nullptr;
  control_ = nullptr;
  parentItem_ = nullptr;
}

HRESULT CFieldMapPlaceInfoDraw::Setup(const IFieldMapFaceSheet* sheet, const FieldMapPoint* place,
                                      const FieldMapPoint* centre, const FieldMapPoint* cell,
                                      GsUIF::CControl* control, GsUIF::CItem* parentItem) {
  // Arguments are checked before Reset, so a refused call leaves the previous set-up untouched.
  if (!sheet || !place || !centre || !cell || !control || !parentItem) return PlacePanelRefused(LW_HERE, hr::InvalidArg);
  Reset();
  // A panel set up again starts without the buttons of its last set-up,
  // whose items are gone.
  buttons_.clear();
  sheet_ = sheet;
  place_ = *place;
  centre_ = *centre;
  cell_ = *cell;
  control_ = control;
  parentItem_ = parentItem;
  openedWidth_ = focusedWidth_ = normalWidth_ = 0;
  if (HRESULT h = sprite_.Create(fmpanel::kSprites); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  look_ = kLookHidden;
  return hr::Ok;
}

HRESULT CFieldMapPlaceInfoDraw::AddButton(const FieldMapEvent* event, const FieldMapPoint* face, u16 id) {
  if (!event || !face) return PlacePanelRefused(LW_HERE, hr::InvalidArg);
  // control_ is null before Setup and after Reset, and without it no item can be created.
  if (!control_) return PlacePanelRefused(LW_HERE, static_cast<HRESULT>(0x8000000Au));
  auto b = std::make_unique<FieldMapFaceButton>();
  b->panel = this;
  b->event = *event;
  b->faceX = face->x;
  b->faceY = face->y;
  // The item keeps this raw address as its owner word. Each button is allocated separately, so the
  // address stays valid when the vector grows.
  FieldMapFaceButton* button = b.get();
  buttons_.push_back(std::move(b));
  GsUIF::ItemLayout l;
  l.id = id;
  l.flags = kButtonItemFlags;
  l.navUp = l.navLeft = kNavPrevious;
  l.navDown = l.navRight = kNavNext;
  l.owner10 = reinterpret_cast<uintptr_t>(button);
  if (HRESULT h = control_->CreateItem(&button->item, parentItem_, u"Button", &l, nullptr); Failed(h)) {
    button->item = nullptr;
    LogHResultError(LW_HERE, h);
    return h;
  }
  ComputeWidths();
  return hr::Ok;
}

// With cells 100 wide, one button gives a row of 104: opened is 110 + 168 = 278 because the
// minimum applies, and focused is 144. Two buttons give a row of 208, so 376 and 248.
void CFieldMapPlaceInfoDraw::ComputeWidths() {
  const i32 n = static_cast<i32>(buttons_.size());
  const i32 row = n * cell_.x + n * kGap;
  openedWidth_ = std::max(kOpenedMinimum, row) + kOpenedFrame;
  focusedWidth_ = std::max(row + kFocusedFrame, normalWidth_);
}

HRESULT CFieldMapPlaceInfoDraw::Show(u32 look) {
  ClearMotion();
  // With the look marked hidden, SetLook does not answer hr::False for a visible look that was
  // already in force.
  look_ = kLookHidden;
  if (HRESULT h = SetLook(look); Failed(h)) return h;
  // Only the position jumps to its target; otherwise the panel would slide in from 0, 0 while it
  // grows.
  position_.Snap();
  moving_ = 1;
  // Replaces the state 8 that SetLook has just chosen.
  stateIndex_ = 1;
  return hr::Ok;
}

HRESULT CFieldMapPlaceInfoDraw::SetLook(u32 look) {
  if (look > kLookHidden) return PlacePanelRefused(LW_HERE, hr::InvalidArg);
  if (look == look_) return hr::False;
  // Aiming each pair at its own current value restarts it from what is on screen, even in
  // mid-transition, and holds it still unless a target is set below. Hiding therefore changes only
  // the opacity.
  position_.Aim(position_.current);
  size_.Aim(size_.current);
  offset_.Aim(offset_.current);
  alpha_.Aim(alpha_.current);
  scale_.Aim(scale_.current);
  switch (look) {
    case kLookNormal:
      position_.target = place_;
      size_.target = {normalWidth_, kNormalHeight};
      break;
    case kLookFocused:
      position_.target = place_;
      size_.target = {focusedWidth_, kFocusedHeight};
      break;
    case kLookOpened:
      // Only x is centred: centre x 640 with an opened width of 278 puts the left edge at 501.
      position_.target = {centre_.x - openedWidth_ / 2, centre_.y};
      size_.target = {openedWidth_, kFocusedHeight};
      break;
    default:
      break;
  }
  if (look == kLookHidden) {
    alpha_.target = 0;
  } else {
    alpha_.target = 255;
    scale_.target = 1.0f;
    offset_.target = {};
    SetButtonNavigation(kNavPrevious, kNavNext);
  }
  look_ = look;
  progress_ = 0;
  stateIndex_ = 8;
  moving_ = 1;
  return hr::Ok;
}

void CFieldMapPlaceInfoDraw::SetButtonNavigation(u32 previous, u32 next) {
  for (auto& b : buttons_) {
    if (!b->item) continue;
    b->item->SetLayoutParam0(previous);
    b->item->SetLayoutParam1(next);
    b->item->SetLayoutParam2(previous);
    b->item->SetLayoutParam3(next);
  }
}

// Changes the index alone. States 1 and 4 restart progress_, while entering 2, 5 or 8 directly
// continues from its present value.
HRESULT CFieldMapPlaceInfoDraw::SetState(u32 index) {
  if (index >= fmpanel::kStates) return PlacePanelRefused(LW_HERE, hr::InvalidArg);
  stateIndex_ = index;
  return hr::Ok;
}

void CFieldMapPlaceInfoDraw::InterpolateAll(u32 progress) {
  position_.Interpolate(progress);
  size_.Interpolate(progress);
  offset_.Interpolate(progress);
  alpha_.Interpolate(progress);
  scale_.Interpolate(progress);
}

void CFieldMapPlaceInfoDraw::LayoutButtons() {
  i32 x = position_.current.x + offset_.current.x;
  const i32 y = position_.current.y + offset_.current.y;
  const float s = scale_.current;
  for (auto& b : buttons_) {
    const i32 w = static_cast<i32>(static_cast<float>(cell_.x) * s);
    const i32 h = static_cast<i32>(static_cast<float>(cell_.y) * s);
    b->drawnX = x;
    b->drawnY = y;
    b->drawnWidth = w;
    b->drawnHeight = h;
    if (b->item) {
      // The item reaches 2 pixels beyond the face on both sides, so neighbours meet across the
      // unscaled gap of 4. A face 50 wide at x covers x - 2 to x + 52, where the next item begins.
      b->item->SetPosition(x - 2, y);
      b->item->SetSize(w + 4, h);
    }
    x += w + kGap;
  }
}

// A transition lasts 100 ms, so elapsed milliseconds serve directly as the percentage. Steps of 16
// ms reach 96 after six updates; the seventh gives 112, is capped at 100 and snaps to the exact
// targets.
bool CFieldMapPlaceInfoDraw::StepTransition(u32 ms, bool finalLayout) {
  progress_ += ms;
  if (progress_ > 99) {
    progress_ = 100;
    position_.Snap();
    size_.Snap();
    offset_.Snap();
    alpha_.Snap();
    scale_.Snap();
    if (finalLayout) LayoutButtons();
    return true;
  }
  InterpolateAll(progress_);
  LayoutButtons();
  return false;
}

HRESULT CFieldMapPlaceInfoDraw::Update(u32 elapsedMs) {
  if (stateIndex_ >= fmpanel::kStates) return PlacePanelRefused(LW_HERE, hr::Fail);
  const StateProc proc = kStateProcs[stateIndex_];
  const HRESULT h = (this->*proc)(elapsedMs);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CFieldMapPlaceInfoDraw::StateIdle(u32) { return hr::Ok; }

// The elapsed time of this Update is not counted; the transition begins with the next one.
HRESULT CFieldMapPlaceInfoDraw::StateStart(u32) {
  moving_ = 1;
  progress_ = 0;
  stateIndex_ = 2;
  return hr::Ok;
}

HRESULT CFieldMapPlaceInfoDraw::StateShowStep(u32 ms) {
  if (StepTransition(ms, true)) stateIndex_ = 3;
  return hr::Ok;
}

// Moving() turns false one Update after the last step here, whereas StateLookStep clears it in the
// same call.
HRESULT CFieldMapPlaceInfoDraw::StateShown(u32) {
  moving_ = 0;
  stateIndex_ = 7;
  return hr::Ok;
}

// Only SetState(4) leads here. This chain leaves out the button layout on its final step.
HRESULT CFieldMapPlaceInfoDraw::StateStartQuiet(u32) {
  moving_ = 1;
  progress_ = 0;
  stateIndex_ = 5;
  return hr::Ok;
}

HRESULT CFieldMapPlaceInfoDraw::StateQuietStep(u32 ms) {
  if (StepTransition(ms, false)) stateIndex_ = 6;
  return hr::Ok;
}

HRESULT CFieldMapPlaceInfoDraw::StateQuietDone(u32) {
  moving_ = 0;
  stateIndex_ = 0;
  return hr::Ok;
}

HRESULT CFieldMapPlaceInfoDraw::StateLookStep(u32 ms) {
  if (StepTransition(ms, true)) {
    moving_ = 0;
    stateIndex_ = 7;
  }
  return hr::Ok;
}

// ---- drawing ----

HRESULT CFieldMapPlaceInfoDraw::DrawPass(u32 blend, bool highlightOnly, u16 highlight) {
  CGraphics& g = TheGraphics();
  g.RestoreSamplerFilters(0);
  if (HRESULT h = sprite_.SetBlendMode(blend); Failed(h)) return h;
  // The highlight fades with the panel: highlight 128 at opacity 128 gives 16384 / 255 = 64.
  const u16 alpha = highlightOnly ? static_cast<u16>(u32{highlight} * alpha_.current / 255) : alpha_.current;
  CVTexture* bound = nullptr;
  HRESULT first = hr::Ok;
  // A batch holds one texture, so it must go out before the texture changes. Faces on textures A,
  // A, B, A take three batches. A failed draw is remembered, but the remaining faces are still
  // drawn.
  auto flush = [&] {
    if (sprite_.GetCount() == 0) return;
    if (HRESULT h = sprite_.Draw(&g, &kPlacePanelScreen); Failed(h) && Succeeded(first)) first = h;
    sprite_.Clear();
  };
  sprite_.Clear();
  for (const auto& b : buttons_) {
    if (highlightOnly && b->state == 0) continue;
    i32 top = 0;
    CVTexture* texture = sheet_ ? sheet_->Locate(b->faceY, &top) : nullptr;
    if (!texture) continue;
    // Faces of one band go out in one batch.
    if (texture != bound) {
      flush();
      sprite_.SetTexture(texture);
      bound = texture;
    }
    const Rect src{b->faceX, top, b->faceX + cell_.x, top + cell_.y};
    const float s = scale_.current;
    if (HRESULT h = sprite_.Add(b->drawnX, b->drawnY, &src, 0, 0, s, s, 0, kPlacePanelWhite, alpha); Failed(h)) {
      if (Succeeded(first)) first = h;
    }
  }
  flush();
  return first;
}

HRESULT CFieldMapPlaceInfoDraw::Draw(u16 highlight) {
  // The additive highlight must follow the normal faces to brighten them. Failures of either pass
  // are logged and not returned.
  const HRESULT a = DrawPass(blendslot::Normal, false, highlight);
  const HRESULT b = DrawPass(blendslot::Add, true, highlight);
  if (Failed(a)) LogHResultError(LW_HERE, a);
  if (Failed(b)) LogHResultError(LW_HERE, b);
  return hr::Ok;
}

bool CFieldMapPlaceInfoDraw::FocusButton(u32 n) {
  if (n >= buttons_.size() || !buttons_[n]->item) return false;
  buttons_[n]->item->SetFocus(false);
  return true;
}

// Buttons without an item are skipped, the first match wins when ids repeat, and index is written
// only on success.
bool CFieldMapPlaceInfoDraw::FindButton(u16 id, u32* index) const {
  for (u32 i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->item && buttons_[i]->item->GetId() == id) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

void CFieldMapPlaceInfoDraw::EnableButtons(bool on) {
  for (auto& b : buttons_) {
    if (b->item) b->item->Enable(on);
  }
}
