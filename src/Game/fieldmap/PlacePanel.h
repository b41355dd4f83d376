#pragma once
// The panel of one place on the field map: a row of face buttons, one per
// event shown at the place, drawn from the map's face sheet. A panel moves
// between four looks (normal, focused, opened, hidden) with a 100 ms
// transition of its position, size, offset, opacity and scale.
//
//   CFieldMapPlaceInfoDraw panel;
//   panel.Setup(&sheet, {x, y}, {400, 250}, {626, 326}, &GsUIF::g_UIFControl, root);
//   panel.AddButton(&event, {faceX, faceY}, 128);
//   panel.Show(kLookNormal);
//   ... each frame: panel.Update(ms); panel.Draw(highlight);
//
// The face sheet is addressed in one coordinate space (cells of 626 x 326
// from y 64 down); where its rows are stored is the sheet's business.
#include <memory>
#include <vector>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/UserInterface/UIFControl.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "platform/base/Types.h"

class CVTexture;
class CFieldMapPlaceInfoDraw;

// Where a row of the face sheet is stored: the texture that holds sheet row
// `sheetY` and that row's y in the texture (null when the row has none).
class IFieldMapFaceSheet {
 public:
  virtual ~IFieldMapFaceSheet() = default;
  virtual CVTexture* Locate(i32 sheetY, i32* textureY) const = 0;
};

namespace fmpanel {
constexpr u32 kLookNormal = 0, kLookFocused = 1, kLookOpened = 2, kLookHidden = 3;
constexpr u32 kStates = 9;
constexpr u32 kTransitionMs = 100;
constexpr i32 kGap = 4;  // between two faces, and around the row
constexpr i32 kNormalHeight = 23, kFocusedHeight = 69;
constexpr i32 kOpenedMinimum = 110, kOpenedFrame = 168, kFocusedFrame = 40;
constexpr u32 kSprites = 100;
// Navigation words of a button item: previous and next sibling.
constexpr u32 kNavPrevious = 0x20001, kNavNext = 0x20000;
constexpr u32 kButtonItemFlags = 5;
}  // namespace fmpanel

// A value that moves from a start to a target; current follows by progress.
template <class T>
struct FieldMapValuePair {
  T start{}, target{}, current{};
  void Set(T from, T to) { start = from, target = to, current = from; }
  void Aim(T to) { start = current, target = to; }
  void Snap() { start = current = target; }
  // progress 0..100; integers truncated towards zero.
  void Interpolate(u32 progress);
};

struct FieldMapPoint {
  i32 x = 0, y = 0;
  bool operator==(const FieldMapPoint&) const = default;
};

template <>
void FieldMapValuePair<FieldMapPoint>::Interpolate(u32 progress);

struct FieldMapFaceButton {
  CFieldMapPlaceInfoDraw* panel = nullptr;
  FieldMapEvent event;  // a copy: the state's lists may change under a running map
  i32 faceX = 0, faceY = 0;
  GsUIF::CItem* item = nullptr;
  u32 state = 0;  // 0 normal, 1 focused, 2 pressed
  i32 drawnX = 0, drawnY = 0;
  i32 drawnWidth = 0, drawnHeight = 0;
};

class CFieldMapPlaceInfoDraw {
 public:
  CFieldMapPlaceInfoDraw() = default;
  virtual ~CFieldMapPlaceInfoDraw();
  CFieldMapPlaceInfoDraw(const CFieldMapPlaceInfoDraw&) = delete;
  CFieldMapPlaceInfoDraw& operator=(const CFieldMapPlaceInfoDraw&) = delete;

  // Any null argument: E_INVALIDARG. Resets, stores everything, makes the
  // sprite batch; the panel starts hidden.
  HRESULT Setup(const IFieldMapFaceSheet* sheet, const FieldMapPoint* place, const FieldMapPoint* centre,
                const FieldMapPoint* cell, GsUIF::CControl* control, GsUIF::CItem* parentItem);
  // Clears the motion, hides, releases the batch and destroys every button's
  // item; forgets the sheet, the control and the parent item.
  void Reset();
  // A button for `event` drawn from sheet cell `face`, with a button item of
  // id `id` under the parent item; the item's owner word holds the button.
  HRESULT AddButton(const FieldMapEvent* event, const FieldMapPoint* face, u16 id);
  // Grows the row into `look` from nothing, already in place.
  HRESULT Show(u32 look);
  // Starts the transition to `look`; 1 (and nothing else) for the look in force.
  HRESULT SetLook(u32 look);
  HRESULT Update(u32 elapsedMs);
  // The faces, then the highlight of the focused or pressed ones.
  HRESULT Draw(u16 highlight);
  bool FocusButton(u32 n);
  bool FindButton(u16 id, u32* index) const;
  void EnableButtons(bool on);

  // ---- setters and interpolators nothing in the map calls ----
  void SetPositionPair(FieldMapPoint from, FieldMapPoint to) { position_.Set(from, to); }
  void SetSizePair(FieldMapPoint from, FieldMapPoint to) { size_.Set(from, to); }
  void SetOffsetPair(FieldMapPoint from, FieldMapPoint to) { offset_.Set(from, to); }
  void SetAlphaPair(u16 from, u16 to) { alpha_.Set(from, to); }
  void SetScalePair(float from, float to) { scale_.Set(from, to); }
  void InterpolateAll(u32 progress);
  // Navigation words of every button item (previous, next).
  void SetButtonNavigation(u32 previous, u32 next);
  // E_INVALIDARG past the last state.
  HRESULT SetState(u32 index);

  // ---- read by the map and the tests ----
  u32 ButtonCount() const { return static_cast<u32>(buttons_.size()); }
  FieldMapFaceButton* Button(u32 i) { return i < buttons_.size() ? buttons_[i].get() : nullptr; }
  const FieldMapFaceButton* Button(u32 i) const { return i < buttons_.size() ? buttons_[i].get() : nullptr; }
  u32 Look() const { return look_; }
  u32 State() const { return stateIndex_; }
  bool Moving() const { return moving_ != 0; }
  u32 Progress() const { return progress_; }
  const FieldMapValuePair<FieldMapPoint>& Position() const { return position_; }
  const FieldMapValuePair<FieldMapPoint>& Size() const { return size_; }
  const FieldMapValuePair<u16>& Alpha() const { return alpha_; }
  const FieldMapValuePair<float>& Scale() const { return scale_; }
  i32 OpenedWidth() const { return openedWidth_; }
  i32 FocusedWidth() const { return focusedWidth_; }
  i32 NormalWidth() const { return normalWidth_; }
  u16 placeIndex = 0;

 private:
  using StateProc = HRESULT (CFieldMapPlaceInfoDraw::*)(u32 ms);
  static const StateProc kStateProcs[fmpanel::kStates];

  void ClearMotion();
  void ComputeWidths();
  void LayoutButtons();
  // Adds progress; true once the transition has reached its targets.
  bool StepTransition(u32 ms, bool finalLayout);
  HRESULT DrawPass(u32 blend, bool highlightOnly, u16 highlight);

  HRESULT StateIdle(u32 ms);
  HRESULT StateStart(u32 ms);
  HRESULT StateShowStep(u32 ms);
  HRESULT StateShown(u32 ms);
  HRESULT StateStartQuiet(u32 ms);
  HRESULT StateQuietStep(u32 ms);
  HRESULT StateQuietDone(u32 ms);
  HRESULT StateLookStep(u32 ms);

  const IFieldMapFaceSheet* sheet_ = nullptr;
  GsUIF::CControl* control_ = nullptr;
  GsUIF::CItem* parentItem_ = nullptr;
  FieldMapPoint place_, centre_, cell_;
  std::vector<std::unique_ptr<FieldMapFaceButton>> buttons_;
  u32 stateIndex_ = 0;
  u8 moving_ = 0;
  FieldMapValuePair<FieldMapPoint> position_, size_, offset_;
  FieldMapValuePair<u16> alpha_;
  FieldMapValuePair<float> scale_;
  i32 openedWidth_ = 0, focusedWidth_ = 0, normalWidth_ = 0;
  u32 progress_ = 0;
  u32 look_ = fmpanel::kLookHidden;
  CGsSprite sprite_;
};
