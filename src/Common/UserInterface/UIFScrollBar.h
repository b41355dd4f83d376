#pragma once
// The scroll bar form of the item class "ScrollBar": one item holds a whole
// bar of five parts (two buttons, the box and the two track margins), a value
// between 0 and a range, and the arithmetic between the value and the box's
// place on the track. Owners draw the bar from the part rectangles and the
// notices; they move the value with SetValue (which sends no notice).
#include "Common/UserInterface/UIFForm.h"

namespace GsUIF {

// Parts, by hit index.
namespace sbpart {
constexpr i32 Up = 0, Down = 1, Box = 2, UpMargin = 3, DownMargin = 4, None = 5;
}
// Options.
namespace sbopt {
constexpr u32 FixedBox = 0x1, Vertical = 0x2, PageLimited = 0x4, Jump = 0x8, Snap = 0x10, NoKeys = 0x20,
              HitPartsOnly = 0x100;
}
constexpr i32 kScrollRangeMax = 30000;
// The pointer may stray this far from the track while dragging the box.
constexpr i32 kScrollDragSlack = 32;

struct ScrollBarCreateData {
  u32 options = 0;
  i32 buttonSize = 0;
  i32 boxSize = 0;
};

// A record owners use to relate values to pixel positions.
struct ScrollBarPixelScale {
  i32 low = 0, high = 0, step = 1, page = 1;
};

const char16_t* ScrollBarPartName(u32 part);
const char16_t* ScrollBarStateName(u32 state);

class CScrollBarForm : public IItemForm {
 public:
  enum State : u32 {
    Suspend = 0,
    Ready = 1,
    Select = 2,
    ButtonHold = 3,
    ButtonLost = 4,
    ScrollBoxHold = 5,
    ScrollBoxLost = 6,
    KeyHold = 7
  };
  // A rectangle relative to the item: x, y, width, height.
  struct PartBox {
    i32 x = 0, y = 0, width = 10, height = 10;
  };

  bool Init(CItem* item, void* data);
  bool SetGeometry(i32 x, i32 y, i32 width, i32 height, i32 buttonSize, i32 trackLength);
  bool SetPartRect(u32 index, const Rect* r);
  bool GetPartRect(u32 index, Rect* out) const;
  bool GetPartScreenRect(u32 index, Rect* out) const;
  void Relayout();
  void SetVertical(bool on);
  void SetFixedBox(bool on);
  void SetPageLimited(bool on);
  bool SetBoxSize(i32 size);
  bool SetRange(i32 range);
  bool SetPageSize(i32 page);
  bool SetValue(i32 value);
  bool AddValue(i32 change, bool pageLimited);
  bool MoveBox(i32 pixels);
  bool SetBoxPosition(i32 offset, bool snap);
  i32 HitPart(i32 x, i32 y) const;
  bool SetState(u32 state);
  bool SetActivePart(i32 part, bool notify, bool silent, bool quiet);
  bool KeyScroll(const InputWords& in, bool firstPress);
  bool Handle(u32 message, void* param, i32* answer);

  u32 GetState() const { return state_; }
  u32 GetOptions() const { return options_; }
  i32 GetRange() const { return range_; }
  i32 GetPage() const { return page_; }
  i32 GetValue() const { return value_; }
  i32 GetTrackLength() const { return trackLength_; }
  i32 GetBoxSize() const { return boxSize_; }
  i32 GetMovableLength() const { return movable_; }
  i32 GetBoxOffset() const { return boxOffset_; }
  i32 GetActivePart() const { return activePart_; }
  i32 GetPointerPart() const { return pointerPart_; }

 private:
  using PointerHandler = void (CScrollBarForm::*)(i32 x, i32 y);
  using WheelHandler = bool (CScrollBarForm::*)(const WheelParam& w);
  using InputHandler = bool (CScrollBarForm::*)(const InputWords& in);
  static const PointerHandler kPointerHandlers[8];
  static const WheelHandler kWheelHandlers[8];
  static const InputHandler kInputHandlers[8];

  static bool IsPart(i32 p) { return p >= 0 && p <= 4; }
  bool Vertical() const { return (options_ & sbopt::Vertical) != 0; }
  // The range the value arithmetic runs in: range - page when page limited.
  i32 EffectiveRange() const;
  void ComputeBoxLayout();
  void ValueFromBox();
  void SnapBoxToValue();
  void UpdatePartRects();
  Rect TrackScreenRect() const;
  void MoveActiveTo(i32 part, u8 byPointer);
  void NotifyValue(i32 before);
  void DragTo(i32 x, i32 y);
  bool StepHeldPart(bool notifyHold);
  void ReleaseHold();
  void AfterRelease();

  void PointerNothing(i32 x, i32 y);
  void PointerFree(i32 x, i32 y);
  void PointerButtonHold(i32 x, i32 y);
  void PointerButtonLost(i32 x, i32 y);
  void PointerBoxHold(i32 x, i32 y);
  void PointerBoxLost(i32 x, i32 y);
  bool WheelNothing(const WheelParam& w);
  bool WheelScroll(const WheelParam& w);
  bool InputSuspend(const InputWords& in);
  bool InputReady(const InputWords& in);
  bool InputSelect(const InputWords& in);
  bool InputButtonHold(const InputWords& in);
  bool InputButtonLost(const InputWords& in);
  bool InputBoxHold(const InputWords& in);
  bool InputBoxLost(const InputWords& in);
  bool InputKeyHold(const InputWords& in);

  CItem* item_ = nullptr;
  u32 options_ = 0;
  i32 pointerPart_ = sbpart::None;
  i32 activePart_ = sbpart::None;
  i32 range_ = 1, page_ = 1, value_ = 0;
  i32 trackLength_ = 0, boxSize_ = 0, movable_ = 0, boxOffset_ = 0;
  i32 fixedBoxSize_ = 0;
  i32 minBoxSize_ = 1;
  PartBox rel_[3];  // near button ("Down"), far button ("Up"), track
  Rect screen_[5];
  Point pointer_, grab_;
  i32 savedOffset_ = 0;
  bool heldDecide_ = false;  // the decide bit of the input being handled
  u32 state_ = Suspend;
  PointerHandler pointerHandler_ = &CScrollBarForm::PointerNothing;
  WheelHandler wheelHandler_ = &CScrollBarForm::WheelNothing;
  InputHandler inputHandler_ = &CScrollBarForm::InputSuspend;
};

bool ScrollBarSetRangeFromPixels(CScrollBarForm* form, const ScrollBarPixelScale* scale);
bool ScrollBarSetPosFromPixel(CScrollBarForm* form, const ScrollBarPixelScale* scale, i32 pixel);
i32 ScrollBarGetPixelFromPos(const CScrollBarForm* form, const ScrollBarPixelScale* scale);

i32 ScrollBarItemProc(CItem* item, u32 message, void* param, void* userData);

}  // namespace GsUIF
