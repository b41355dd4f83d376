/*
 * Turns pointer, wheel and key input on one item into a whole-number scroll value and keeps the
 * screen rectangles of five parts: two end buttons, the box and the margin on each side of it. The
 * value in scroll units and the box offset in pixels describe the same position; value setters
 * derive the offset, while drags derive the value. Handle passes messages to the handlers SetState
 * installed for the current state, and button, drag and key holds capture input until release. The
 * setters work without notices; the input paths report value changes to the parent. Free functions
 * at the end map a linear pixel scale onto the range.
 */
#include "Common/UserInterface/UIFScrollBar.h"

#include <algorithm>
#include <cmath>

namespace GsUIF {

namespace {
// Indexed by part number, so the order must match the part constants.
constexpr const char16_t* kPartNames[] = {u"Up", u"Down", u"ScrollBox", u"UpMargin", u"DownMatgin"};
constexpr const char16_t* kStateNames[] = {u"Suspend",       u"Ready",         u"Select",  u"ButtonHold",
                                           u"ButtonLost",    u"ScrollBoxHold", u"ScrollBoxLost", u"KeyHold"};

// The lower bound is applied last, so a box longer than its track, which makes `movable` negative,
// gives 0: for v 3 and movable -5, min gives -5 and max gives 0.
i32 ClampOffset(i32 v, i32 movable) { return std::max(0, std::min(v, movable)); }

// Right and bottom edges are exclusive, so the box and its margins, which share edges, never both
// contain a point.
bool Inside(const Rect& r, i32 x, i32 y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A negative number, such as a change of -3, travels in two's complement; the receiver gets it
// back by casting the word to a signed type.
uintptr_t Word(i32 v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }
}  // namespace

// A part of -1 arrives as 0xFFFFFFFF, so the one comparison also covers "no part".
const char16_t* ScrollBarPartName(u32 part) { return part <= 4 ? kPartNames[part] : u"none"; }
const char16_t* ScrollBarStateName(u32 state) { return state <= 7 ? kStateNames[state] : u"unknown"; }

// The three tables are indexed by state, in the order of kStateNames. A new state needs an entry
// in each, a name, and new bounds in SetState and ScrollBarStateName.
const CScrollBarForm::PointerHandler CScrollBarForm::kPointerHandlers[8] = {
    &CScrollBarForm::PointerNothing,    &CScrollBarForm::PointerFree,      &CScrollBarForm::PointerFree,
    &CScrollBarForm::PointerButtonHold, &CScrollBarForm::PointerButtonLost, &CScrollBarForm::PointerBoxHold,
    &CScrollBarForm::PointerBoxLost,    &CScrollBarForm::PointerNothing};
// Only the second and third states, Ready and Select, scroll by wheel, so a running hold or drag
// is not disturbed.
const CScrollBarForm::WheelHandler CScrollBarForm::kWheelHandlers[8] = {
    &CScrollBarForm::WheelNothing, &CScrollBarForm::WheelScroll,  &CScrollBarForm::WheelScroll,
    &CScrollBarForm::WheelNothing, &CScrollBarForm::WheelNothing, &CScrollBarForm::WheelNothing,
    &CScrollBarForm::WheelNothing, &CScrollBarForm::WheelNothing};
const CScrollBarForm::InputHandler CScrollBarForm::kInputHandlers[8] = {
    &CScrollBarForm::InputSuspend,    &CScrollBarForm::InputReady,   &CScrollBarForm::InputSelect,
    &CScrollBarForm::InputButtonHold, &CScrollBarForm::InputButtonLost, &CScrollBarForm::InputBoxHold,
    &CScrollBarForm::InputBoxLost,    &CScrollBarForm::InputKeyHold};

// ---- creation and geometry ---------------------------------------------------------------

bool CScrollBarForm::Init(CItem* item, void* data) {
  const auto* d = static_cast<const ScrollBarCreateData*>(data);
  if (!item || !d || d->buttonSize < 0 || d->boxSize < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Set before the geometry, which depends on the orientation flag.
  options_ = d->options;
  if (!SetGeometry(0, 0, item->Layout().width, item->Layout().height, d->buttonSize, -1)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Comes after SetGeometry because SetBoxSize caps the size at trackLength_, which the layout has
  // only just worked out.
  if (options_ & sbopt::FixedBox) SetBoxSize(d->boxSize);
  item_ = item;
  return true;
}

// A negative buttonSize keeps the present size, and a negative trackLength gives the track
// whatever the buttons leave. Vertical with height 200 and buttons of 16: the track starts at y +
// 16 and is 200 - 32 = 168 long. If the buttons need more than the height, the track length
// becomes 0 instead of negative.
bool CScrollBarForm::SetGeometry(i32 x, i32 y, i32 width, i32 height, i32 buttonSize, i32 trackLength) {
  if (width < 0 || height < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (Vertical()) {
    const i32 e = buttonSize < 0 ? rel_[0].height : buttonSize;
    const i32 f = trackLength < 0 ? std::max(0, height - 2 * e) : trackLength;
    rel_[0] = {x, y, width, e};
    rel_[1] = {x, y + height - e, width, e};
    rel_[2] = {x, y + e, width, f};
  } else {
    const i32 e = buttonSize < 0 ? rel_[0].width : buttonSize;
    const i32 f = trackLength < 0 ? std::max(0, width - 2 * e) : trackLength;
    rel_[0] = {x, y, e, height};
    rel_[1] = {x + width - e, y, e, height};
    rel_[2] = {x + e, y, f, height};
  }
  Relayout();
  return true;
}

// Stores the box only; the screen rectangles follow at the next Relayout. A reversed rectangle is
// stored with zero size.
bool CScrollBarForm::SetPartRect(u32 index, const Rect* r) {
  if (index >= 3 || !r) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  rel_[index] = {r->left, r->top, std::max(0, r->right - r->left), std::max(0, r->bottom - r->top)};
  return true;
}

// Indices here are those of rel_: 0 the top or left button, 1 the bottom or right one, 2 the
// track. They are not the part numbers that GetPartScreenRect takes.
bool CScrollBarForm::GetPartRect(u32 index, Rect* out) const {
  if (index >= 3 || !out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const PartBox& b = rel_[index];
  *out = Rect{b.x, b.y, b.x + b.width, b.y + b.height};
  return true;
}

bool CScrollBarForm::GetPartScreenRect(u32 index, Rect* out) const {
  if (index >= 5 || !out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *out = screen_[index];
  return true;
}

void CScrollBarForm::Relayout() {
  // The box size and offset have to be current before UpdatePartRects places the box and the
  // margins.
  ComputeBoxLayout();
  const i32 ax = item_ ? item_->AbsoluteX() : 0, ay = item_ ? item_->AbsoluteY() : 0;
  auto onScreen = [&](const PartBox& b) { return Rect{ax + b.x, ay + b.y, ax + b.x + b.width, ay + b.y + b.height}; };
  // Parts are named for what they do to the value: the top or left button is Down because it
  // lowers the value, and the bottom or right one is Up.
  screen_[sbpart::Down] = onScreen(rel_[0]);
  screen_[sbpart::Up] = onScreen(rel_[1]);
  UpdatePartRects();
}

// Changes the axis only. The buttons and the track keep their boxes until SetGeometry or
// SetPartRect lays them out anew.
void CScrollBarForm::SetVertical(bool on) {
  options_ = on ? options_ | sbopt::Vertical : options_ & ~sbopt::Vertical;
  Relayout();
}

// The fixed size and the minimum size are stored separately, so switching back finds the earlier
// setting.
void CScrollBarForm::SetFixedBox(bool on) {
  options_ = on ? options_ | sbopt::FixedBox : options_ & ~sbopt::FixedBox;
  Relayout();
}

void CScrollBarForm::SetPageLimited(bool on) {
  options_ = on ? options_ | sbopt::PageLimited : options_ & ~sbopt::PageLimited;
  Relayout();
}

Rect CScrollBarForm::TrackScreenRect() const {
  const i32 ax = item_ ? item_->AbsoluteX() : 0, ay = item_ ? item_->AbsoluteY() : 0;
  const PartBox& t = rel_[2];
  return Rect{ax + t.x, ay + t.y, ax + t.x + t.width, ay + t.y + t.height};
}

// Box and margins divide the track without gaps. A vertical track from 16 to 184 with offset 40
// and box size 30 gives DownMargin 16 to 56, the box 56 to 86 and UpMargin 86 to 184.
void CScrollBarForm::UpdatePartRects() {
  const Rect t = TrackScreenRect();
  const i32 a = t.left, b = t.top, w = t.Width(), h = t.Height(), o = boxOffset_, s = boxSize_;
  if (Vertical()) {
    screen_[sbpart::Box] = Rect{a, b + o, a + w, b + o + s};
    screen_[sbpart::DownMargin] = Rect{a, b, a + w, b + o};
    screen_[sbpart::UpMargin] = Rect{a, b + o + s, a + w, b + h};
  } else {
    screen_[sbpart::Box] = Rect{a + o, b, a + o + s, b + h};
    screen_[sbpart::DownMargin] = Rect{a, b, a + o, b + h};
    screen_[sbpart::UpMargin] = Rect{a + o + s, b, a + w, b + h};
  }
}

// ---- value arithmetic ---------------------------------------------------------------------

i32 CScrollBarForm::EffectiveRange() const { return (options_ & sbopt::PageLimited) ? range_ - page_ : range_; }

// The divisions here rely on range_ being at least 1, which SetRange ensures.
void CScrollBarForm::ComputeBoxLayout() {
  trackLength_ = Vertical() ? rel_[2].height : rel_[2].width;
  if (options_ & sbopt::FixedBox) {
    boxSize_ = fixedBoxSize_;
  } else {
    // The box takes the page's share of the track, in 16.16 fixed point and 64 bits so that the
    // shifted page cannot overflow. Page 10 of range 100 on a track of 168 gives 16.8, cut to 16;
    // the minimum size then applies.
    const i64 fixed = (static_cast<i64>(page_) << 16) * trackLength_ / range_;
    boxSize_ = std::max(static_cast<i32>(fixed >> 16), minBoxSize_);
  }
  movable_ = trackLength_ - boxSize_;
  boxOffset_ = static_cast<i32>(std::floor(static_cast<double>(value_) / range_ * movable_ + 0.5));
}

// Rounds to the nearest unit: effective range 90, movable 152 and offset 51 give 30.2, so 30. A
// box that fills its track has nowhere to move and stands for 0, which also avoids the division.
void CScrollBarForm::ValueFromBox() {
  value_ = movable_ == 0
               ? 0
               : static_cast<i32>(std::floor(static_cast<double>(EffectiveRange()) * boxOffset_ / movable_ + 0.5));
}

// The inverse of ValueFromBox: value 45 of 90 with movable 152 puts the box at 76. SetValue admits
// values up to range_, so under the page limit the value can exceed the effective range; min then
// holds the box at the end of the track.
void CScrollBarForm::SnapBoxToValue() {
  const i32 r = EffectiveRange();
  boxOffset_ = r == 0 ? 0 : static_cast<i32>(std::floor(static_cast<double>(std::min(r, value_)) / r * movable_ + 0.5));
}

// Sets the fixed size or the minimum size, depending on the mode at the time of the call. Both are
// capped at the current track length, and a minimum of 0 or less becomes one pixel.
bool CScrollBarForm::SetBoxSize(i32 size) {
  if (options_ & sbopt::FixedBox) {
    fixedBoxSize_ = size < 0 ? 0 : std::min(size, trackLength_);
  } else {
    minBoxSize_ = size > 0 ? std::min(size, trackLength_) : 1;
  }
  ComputeBoxLayout();
  UpdatePartRects();
  return true;
}

bool CScrollBarForm::SetRange(i32 range) {
  range_ = std::clamp(range, 1, kScrollRangeMax);
  // Page and value are pulled down with the range before the layout uses them, keeping both at or
  // below range_.
  page_ = std::min(page_, range_);
  value_ = std::min(value_, range_);
  ComputeBoxLayout();
  UpdatePartRects();
  return true;
}

// The cap is the present range, so set the range first: asking for 200 at range 100 stores 100,
// and a later, larger range does not bring the 200 back.
bool CScrollBarForm::SetPageSize(i32 page) {
  page_ = page <= 0 ? 1 : std::min(page, range_);
  ComputeBoxLayout();
  UpdatePartRects();
  return true;
}

bool CScrollBarForm::SetValue(i32 value) {
  value_ = std::clamp(value, 0, range_);
  SnapBoxToValue();
  UpdatePartRects();
  return true;
}

// The sum is taken in 64 bits so that a large change cannot overflow. With range 100, page 10 and
// the limit on, 85 + 10 stops at 90; without the limit it reaches 95.
bool CScrollBarForm::AddValue(i32 change, bool pageLimited) {
  const i32 bound = pageLimited ? range_ - page_ : range_;
  const i64 sum = static_cast<i64>(value_) + change;
  value_ = sum < 0 ? 0 : static_cast<i32>(std::min<i64>(sum, bound));
  SnapBoxToValue();
  UpdatePartRects();
  return true;
}

// The box stays on the exact pixel reached, even between two units; only the value is rounded.
bool CScrollBarForm::MoveBox(i32 pixels) {
  boxOffset_ = ClampOffset(boxOffset_ + pixels, movable_);
  ValueFromBox();
  UpdatePartRects();
  return true;
}

bool CScrollBarForm::SetBoxPosition(i32 offset, bool snap) {
  boxOffset_ = ClampOffset(offset, movable_);
  ValueFromBox();
  // Moves the box on to the pixel of the rounded value. With effective range 4 and movable 152,
  // offset 50 becomes value 1 and the box settles at 38.
  if (snap) SnapBoxToValue();
  UpdatePartRects();
  return true;
}

i32 CScrollBarForm::HitPart(i32 x, i32 y) const {
  for (i32 i = 0; i < 5; ++i) {
    if (!Inside(screen_[i], x, y)) continue;
    // In jump mode a margin reports as the box, so pressing it starts a drag instead of a page
    // step.
    if ((options_ & sbopt::Jump) && (i == sbpart::UpMargin || i == sbpart::DownMargin)) return sbpart::Box;
    return i;
  }
  return sbpart::None;
}

// ---- states and notices -------------------------------------------------------------------

bool CScrollBarForm::SetState(u32 state) {
  if (state > KeyHold) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  state_ = state;
  pointerHandler_ = kPointerHandlers[state];
  wheelHandler_ = kWheelHandlers[state];
  inputHandler_ = kInputHandlers[state];
  return true;
}

// `silent` leaves the state alone and puts 0 in the notices' last word; `quiet` drops PartActive,
// though PartInactive still goes out for the old part. `notify` matters only when the part is
// already active. An invalid part clears the active one.
bool CScrollBarForm::SetActivePart(i32 part, bool notify, bool silent, bool quiet) {
  if (part == activePart_) {
    if (IsPart(part) && notify && !silent) {
      if (!quiet) SendNotice(item_, notice::PartActive, Word(part), 1);
      SetState(Select);
    }
    return true;
  }
  const uintptr_t b = silent ? 0 : 1;
  if (IsPart(activePart_)) SendNotice(item_, notice::PartInactive, Word(activePart_), b);
  if (!IsPart(part)) {
    part = sbpart::None;
  } else if (!quiet) {
    SendNotice(item_, notice::PartActive, Word(part), b);
  }
  activePart_ = part;
  if (!silent) SetState(IsPart(activePart_) ? Select : Ready);
  return true;
}

void CScrollBarForm::MoveActiveTo(i32 part, u8 byPointer) {
  if (part == activePart_) return;
  // activePart_ still names the old part while both notices run.
  if (IsPart(activePart_)) SendNotice(item_, notice::PartInactive, Word(activePart_), byPointer);
  if (!IsPart(part)) {
    activePart_ = sbpart::None;
  } else {
    SendNotice(item_, notice::PartActive, Word(part), byPointer);
    activePart_ = part;
  }
  SetState(IsPart(activePart_) ? Select : Ready);
}

// Sends the new value and the signed change. A step against either end changes nothing and so
// sends nothing.
void CScrollBarForm::NotifyValue(i32 before) {
  if (value_ != before) SendNotice(item_, notice::ValueChanged, Word(value_), Word(value_ - before));
}

void CScrollBarForm::DragTo(i32 x, i32 y) {
  // Measured from where the drag began, not from the last move, so rounding does not add up and a
  // box stopped at an end rejoins the pointer. With savedOffset_ 40, grab at 60 and the pointer at
  // 75, the box goes to 55.
  const i32 d = Vertical() ? y - grab_.y : x - grab_.x;
  const i32 offsetBefore = boxOffset_, valueBefore = value_;
  SetBoxPosition(savedOffset_ + d, (options_ & sbopt::Snap) != 0);
  // Tested on the pixel offset, so the notice can carry a change of 0 when the box moved by less
  // than one unit.
  if (boxOffset_ != offsetBefore)
    SendNotice(item_, notice::ValueChanged, Word(value_), Word(value_ - valueBefore));
}

bool CScrollBarForm::KeyScroll(const InputWords& in, bool firstPress) {
  if (options_ & sbopt::NoKeys) return false;
  // Starting a scroll takes a fresh press; auto-repeat counts only once the key hold is running.
  const u32 keys = firstPress ? in.pressed : in.pressed | in.repeat;
  const u32 backKey = Vertical() ? action::Up : action::Left;
  const u32 forwardKey = Vertical() ? action::Down : action::Right;
  i32 step, part;
  if (keys & backKey) {
    step = -1;
    part = sbpart::Down;
  } else if (keys & forwardKey) {
    step = 1;
    part = sbpart::Up;
  } else {
    return false;
  }
  // With the decide key held, a direction key moves by a page instead of one unit.
  if (in.held & action::Decide) step *= page_;
  const bool changed = part != activePart_;
  if (changed) {
    if (IsPart(activePart_)) SendNotice(item_, notice::PartInactive, Word(activePart_), 0);
    activePart_ = part;
  }
  // Announces the hold at its start and when the direction turns, but not on every repeat.
  if (changed || firstPress) SendNotice(item_, notice::PartHeld, Word(part), 0);
  const i32 before = value_;
  AddValue(step, (options_ & sbopt::PageLimited) != 0);
  NotifyValue(before);
  SetState(KeyHold);
  item_->CaptureInput();
  return true;
}

// The step of a held button or margin; false when the active part is the box or none.
bool CScrollBarForm::StepHeldPart(bool notifyHold) {
  const bool limited = (options_ & sbopt::PageLimited) != 0;
  i32 change;
  bool useLimit = limited;
  switch (activePart_) {
    case sbpart::Up:
    case sbpart::Down:
      change = heldDecide_ ? page_ : 1;
      if (activePart_ == sbpart::Down) change = -change;
      break;
    case sbpart::UpMargin:
      change = page_;
      // Margins respect the page limit even when the option is off: at range 100, page 10 and
      // value 85, a margin step stops at 90, whereas the button can go on to 100.
      useLimit = true;
      break;
    case sbpart::DownMargin:
      change = -page_;
      useLimit = true;
      break;
    default:
      return false;
  }
  // Wanted for the first press only; repeats step without announcing the hold again.
  if (notifyHold) SendNotice(item_, notice::PartHeld, Word(activePart_), 1);
  const i32 before = value_;
  AddValue(change, useLimit);
  NotifyValue(before);
  return true;
}

// Chooses the state after a hold by where the pointer is now: another part becomes active, the
// same part is announced as active again, and with neither the bar returns to Ready.
void CScrollBarForm::AfterRelease() {
  if (pointerPart_ != activePart_) {
    MoveActiveTo(pointerPart_, 1);
  } else if (IsPart(activePart_)) {
    SendNotice(item_, notice::PartActive, Word(activePart_), 1);
    SetState(Select);
  } else {
    SetState(Ready);
  }
}

void CScrollBarForm::ReleaseHold() {
  if (pointerPart_ != activePart_ && IsPart(activePart_))
    SendNotice(item_, notice::PartInactive, Word(activePart_), 1);
  // Gives back the capture that InputSelect took when the hold began.
  item_->ReleaseCapture();
  item_->InvalidateControl();
  AfterRelease();
}

bool CScrollBarForm::Handle(u32 message, void* param, i32* answer) {
  switch (message) {
    case kMsgFocusGot: {
      const auto* p = static_cast<const FocusGotParam*>(param);
      pointerPart_ = activePart_ = -1;
      SetState(Ready);
      SendNotice(item_, p && p->byPointer ? notice::FocusByPointer : notice::FocusByKey);
      return true;
    }
    case kMsgFocusLost:
      // Goes out before activePart_ is cleared, since it names that part.
      if (IsPart(activePart_)) SendNotice(item_, notice::PartInactive, Word(activePart_), 1);
      pointerPart_ = activePart_ = -1;
      SetState(Ready);
      SendNotice(item_, notice::FocusLost);
      return true;
    case kMsgPointer: {
      const auto* p = static_cast<const PointerParam*>(param);
      if (!p) return true;
      // Updated in every state, as the hold handlers and AfterRelease compare it with the active
      // part.
      pointerPart_ = HitPart(p->x, p->y);
      pointer_ = Point{p->x, p->y};
      (this->*pointerHandler_)(p->x, p->y);
      return true;
    }
    case kMsgWheel: {
      const auto* w = static_cast<const WheelParam*>(param);
      return w && (this->*wheelHandler_)(*w);
    }
    case kMsgInput: {
      const auto* in = static_cast<const InputWords*>(param);
      if (!in) return false;
      // A nonzero answer from the parent takes the input over: neither heldDecide_ nor the state's
      // handler sees it.
      if (SendNotice(item_, notice::Input, in->held, in->pressed, in->repeat, in->released) != 0) return true;
      // Kept because StepHeldPart does not receive the input words.
      heldDecide_ = (in->held & action::Decide) != 0;
      return (this->*inputHandler_)(*in);
    }
    case kMsgHitTest: {
      if ((options_ & sbopt::HitPartsOnly) == 0) return false;
      const auto* p = static_cast<const HitPoint*>(param);
      *answer = 0;
      if (p)
        for (const Rect& r : screen_)
          if (Inside(r, p->x, p->y)) *answer = 1;
      return true;
    }
    default:
      return false;
  }
}

// ---- pointer handlers ---------------------------------------------------------------------

void CScrollBarForm::PointerNothing(i32, i32) {}

void CScrollBarForm::PointerFree(i32, i32) { MoveActiveTo(pointerPart_, 1); }

// activePart_ stays on the held button or margin, so the pointer's return can be recognised. Until
// then InputButtonLost makes no steps.
void CScrollBarForm::PointerButtonHold(i32, i32) {
  if (pointerPart_ != activePart_) {
    SendNotice(item_, notice::PartLeft, Word(activePart_), 1);
    SetState(ButtonLost);
  }
}

// Resumes the hold without stepping at once; the next repeat does that.
void CScrollBarForm::PointerButtonLost(i32, i32) {
  if (pointerPart_ == activePart_) {
    SendNotice(item_, notice::PartHeld, Word(activePart_), 1);
    SetState(ButtonHold);
  }
}

namespace {
// Widens the track by the slack on all four sides, so a drag survives small strays across the bar
// or past its ends.
bool NearTrack(const Rect& t, i32 x, i32 y) {
  return x >= t.left - kScrollDragSlack && x < t.right + kScrollDragSlack && y >= t.top - kScrollDragSlack &&
         y < t.bottom + kScrollDragSlack;
}
}  // namespace

void CScrollBarForm::PointerBoxHold(i32 x, i32 y) {
  if (NearTrack(TrackScreenRect(), x, y)) {
    DragTo(x, y);
    return;
  }
  // Strayed too far: the box goes back to where the drag began.
  const i32 before = value_;
  // Clamped again because movable_ can have changed since the drag began, for instance if the
  // owner set a new range meanwhile.
  boxOffset_ = ClampOffset(savedOffset_, movable_);
  ValueFromBox();
  UpdatePartRects();
  SendNotice(item_, notice::PartLeft, Word(activePart_), 1);
  SendNotice(item_, notice::ValueChanged, Word(value_), Word(value_ - before));
  SetState(ScrollBoxLost);
}

void CScrollBarForm::PointerBoxLost(i32 x, i32 y) {
  if (!NearTrack(TrackScreenRect(), x, y)) return;
  SendNotice(item_, notice::PartHeld, Word(activePart_), 1);
  // grab_ and savedOffset_ survive the loss, so the box goes straight to the place it would have
  // had without the stray.
  DragTo(x, y);
  SetState(ScrollBoxHold);
}

// ---- wheel handlers -----------------------------------------------------------------------

bool CScrollBarForm::WheelNothing(const WheelParam&) { return false; }

bool CScrollBarForm::WheelScroll(const WheelParam& w) {
  const i32 before = value_;
  // Positive notches scroll back: one notch of 3 lines changes the value by -3. The wheel counts
  // as handled even when the value is already at an end.
  AddValue(-(w.notches * w.lines), (options_ & sbopt::PageLimited) != 0);
  NotifyValue(before);
  return true;
}

// ---- input handlers -----------------------------------------------------------------------

bool CScrollBarForm::InputSuspend(const InputWords&) { return true; }

bool CScrollBarForm::InputReady(const InputWords& in) { return KeyScroll(in, true); }

bool CScrollBarForm::InputSelect(const InputWords& in) {
  if (KeyScroll(in, true)) return true;
  if (!IsPart(activePart_)) {
    SetState(Ready);
    return false;
  }
  // Tests held rather than pressed, so a button that is already down starts the hold as soon as a
  // part becomes active.
  if ((in.held & action::LeftClick) == 0) return false;
  if (activePart_ != sbpart::Box) {
    // The first step comes with the press itself; later ones come from the repeats in
    // InputButtonHold.
    StepHeldPart(true);
    item_->CaptureInput();
    SetState(ButtonHold);
    return true;
  }
  SendNotice(item_, notice::PartHeld, Word(sbpart::Box), 1);
  // Taken before a jump moves the box, because PointerBoxHold returns to this offset when the
  // pointer strays.
  savedOffset_ = boxOffset_;
  if (options_ & sbopt::Jump) {
    const Rect& box = screen_[sbpart::Box];
    // Using the box's centre as the grab point makes DragTo centre the box on the pointer. A box
    // from 56 to 86 has its centre at 71, so a press at 120 moves it by 49.
    grab_ = Point{(box.left + box.right) >> 1, (box.top + box.bottom) >> 1};
    DragTo(pointer_.x, pointer_.y);
  } else {
    grab_ = pointer_;
    const i32 before = value_;
    // Puts the value on the box's pixel, which can shift it when units are finer than pixels: with
    // effective range 1000 and movable 152, value 501 draws at 76 and reads back as 500.
    ValueFromBox();
    SendNotice(item_, notice::ValueChanged, Word(value_), Word(value_ - before));
  }
  item_->CaptureInput();
  SetState(ScrollBoxHold);
  return true;
}

bool CScrollBarForm::InputButtonHold(const InputWords& in) {
  if ((in.held & action::LeftClick) == 0) {
    ReleaseHold();
    return true;
  }
  if (in.repeat & action::LeftClick) StepHeldPart(false);
  return true;
}

bool CScrollBarForm::InputButtonLost(const InputWords& in) {
  if ((in.held & action::LeftClick) == 0) {
    // Releasing away from the part ends the hold without another step.
    SendNotice(item_, notice::PartInactive, Word(activePart_), 1);
    item_->ReleaseCapture();
    item_->InvalidateControl();
    AfterRelease();
  }
  return true;
}

bool CScrollBarForm::InputBoxHold(const InputWords& in) {
  if ((in.held & action::LeftClick) == 0) {
    const i32 before = value_;
    // Adding 0 keeps the value but snaps the box to its pixel, so it no longer rests between two
    // units. The notice that follows reports the end of the drag even with a change of 0.
    AddValue(0, false);
    SendNotice(item_, notice::ValueChanged, Word(value_), Word(value_ - before));
    ReleaseHold();
  }
  return true;
}

bool CScrollBarForm::InputBoxLost(const InputWords& in) {
  // PointerBoxHold has already put box and value back, so the release only has to end the hold.
  if ((in.held & action::LeftClick) == 0) ReleaseHold();
  return true;
}

bool CScrollBarForm::InputKeyHold(const InputWords& in) {
  const u32 axis = Vertical() ? action::Up | action::Down : action::Left | action::Right;
  if ((in.pressed | in.repeat) & axis) {
    KeyScroll(in, false);
    return true;
  }
  // A key that is down but not repeating in this message keeps the hold alive without a step.
  if ((options_ & sbopt::NoKeys) || (in.held & axis)) return true;
  SendNotice(item_, notice::PartInactive, Word(activePart_), 0);
  item_->ReleaseCapture();
  pointerPart_ = -1;
  SetState(Select);
  return true;
}

// ---- pixel scale --------------------------------------------------------------------------

bool ScrollBarSetRangeFromPixels(CScrollBarForm* form, const ScrollBarPixelScale* scale) {
  // A step of 0 is refused because it divides. Both the span and the step may be negative: low
  // 500, high 0 and step -10 give a range of 50, just as 0, 500 and 10 do.
  if (!form || !scale || scale->step == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  form->SetRange((scale->high - scale->low) / scale->step);
  // The page is passed on in steps, not pixels, and is held to the range that SetRange actually
  // stored.
  form->SetPageSize(std::clamp(scale->page, 1, form->GetRange()));
  return true;
}

bool ScrollBarSetPosFromPixel(CScrollBarForm* form, const ScrollBarPixelScale* scale, i32 pixel) {
  if (!form || !scale || scale->step == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // min and max order the limits for scales that run downward. Pixel 237 on a scale from 0 in
  // steps of 10 becomes value 23; the remainder is dropped.
  const i32 p = std::clamp(pixel, std::min(scale->low, scale->high), std::max(scale->low, scale->high));
  return form->SetValue((p - scale->low) / scale->step);
}

i32 ScrollBarGetPixelFromPos(const CScrollBarForm* form, const ScrollBarPixelScale* scale) {
  if (!form || !scale || scale->step == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  const i64 steps = (scale->high - scale->low) / scale->step;
  // Scales by the stored range, which differs from the step count if SetRange had to clamp it; the
  // product is 64-bit so it cannot overflow. Value 23 of 50 on the scale 0 to 500 gives 230, so a
  // pixel comes back rounded to its step.
  return scale->low + static_cast<i32>(scale->step * (steps * form->GetValue() / form->GetRange()));
}

i32 ScrollBarItemProc(CItem* item, u32 message, void* param, void* userData) {
  return FormItemProc<CScrollBarForm>(item, message, param, userData);
}

}  // namespace GsUIF
