/*
 * Runs one item as a group of options of which at most one is selected, as a machine of five
 * states. Handle takes the item's messages, finds the option under the pointer and calls the
 * pointer, wheel or input handler that SetState installed for the current state. The handlers move
 * the cursor, turn a click or the decide key into a selection and pick the next state, while
 * SendNotice tells the parent. Pointer option, cursor and selection are separate indices, with -1
 * for none. Init has to succeed first, since it supplies the item and the option rectangles.
 */
#include "Common/UserInterface/UIFRadio.h"

#include <cstdlib>

namespace GsUIF {

// The three tables are indexed by State, so their entries follow the order of the enum. A new
// state needs an entry in each table and a new upper bound in SetState.
const CRadioButtonForm::PointerHandler CRadioButtonForm::kPointerHandlers[5] = {
    &CRadioButtonForm::PointerIgnore, &CRadioButtonForm::PointerFree, &CRadioButtonForm::PointerFree,
    &CRadioButtonForm::PointerPressedOn, &CRadioButtonForm::PointerPressedOff};
// The wheel moves the cursor only while no click is in progress: a release selects cursor_, so a
// move during the press would change what gets selected.
const CRadioButtonForm::WheelHandler CRadioButtonForm::kWheelHandlers[5] = {
    &CRadioButtonForm::WheelIgnore, &CRadioButtonForm::WheelMove, &CRadioButtonForm::WheelMove,
    &CRadioButtonForm::WheelIgnore, &CRadioButtonForm::WheelIgnore};
const CRadioButtonForm::InputHandler CRadioButtonForm::kInputHandlers[5] = {
    &CRadioButtonForm::InputIdle, &CRadioButtonForm::InputNoCursor, &CRadioButtonForm::InputCursor,
    &CRadioButtonForm::InputPressedOn, &CRadioButtonForm::InputPressedOff};

bool CRadioButtonForm::Init(CItem* item, void* data) {
  const auto* d = static_cast<const RadioCreateData*>(data);
  if (!item || !d || d->count < 2) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (!d->records) {
    TraceLog(LW_HERE, kTraceError, u"no imp.");
    return false;
  }
  item_ = item;
  options32_ = d->options;
  options_.resize(d->count);
  const i32 ax = item->AbsoluteX(), ay = item->AbsoluteY();
  for (u32 i = 0; i < d->count; ++i) {
    const RadioOptionRecord& r = d->records[i];
    options_[i].flags = r.flags;
    // Records are relative to the item and hit tests use screen coordinates, so the item must have
    // its absolute position by now. An item at (100, 50) with a record of x 10, y 5, width 20,
    // height 16 gives {110, 55, 130, 71}.
    options_[i].rect = Rect{ax + r.x, ay + r.y, ax + r.x + r.width, ay + r.y + r.height};
  }
  return SetState(Idle);
}

// Keeps state_ and the three handler pointers in step. The state is checked before it indexes the
// tables, and a refused one leaves the old state whole.
bool CRadioButtonForm::SetState(u32 state) {
  if (state > PressedOff) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  state_ = state;
  pointerHandler_ = kPointerHandlers[state];
  wheelHandler_ = kWheelHandlers[state];
  inputHandler_ = kInputHandlers[state];
  return true;
}

// Right and bottom edges are exclusive, so options that touch never share a pixel. Where enabled
// options overlap, the lowest index wins.
i32 CRadioButtonForm::HitOption(i32 x, i32 y) const {
  for (size_t i = 0; i < options_.size(); ++i) {
    const Option& o = options_[i];
    if (o.flags & kRadioOptionDisabled) continue;
    if (x >= o.rect.left && x < o.rect.right && y >= o.rect.top && y < o.rect.bottom) return static_cast<i32>(i);
  }
  return -1;
}

bool CRadioButtonForm::GetOptionRect(i32 option, Rect* out) const {
  if (!Valid(option) || !out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *out = options_[option].rect;
  return true;
}

// An index out of range answers false, the same as an enabled option; only the trace tells them
// apart.
bool CRadioButtonForm::IsOptionDisabled(i32 option) const {
  if (!Valid(option)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return (options_[option].flags & kRadioOptionDisabled) != 0;
}

// The common step: the cursor moves to `option` (-1 or out of range: none).
void CRadioButtonForm::MoveCursorTo(i32 option, u8 byPointer) {
  // Keeps a pointer that moves about inside one option from repeating the notices.
  if (option == cursor_) return;
  // The old option is signed off before the new one is announced, and cursor_ still holds the old
  // index while both notices run.
  if (Valid(cursor_)) SendNotice(item_, notice::OptionUncursor, static_cast<uintptr_t>(cursor_), byPointer);
  if (Valid(option)) {
    SendNotice(item_, notice::OptionCursor, static_cast<uintptr_t>(option), byPointer);
    cursor_ = option;
  } else {
    cursor_ = -1;
  }
  SetState(Valid(cursor_) ? Cursor : NoCursor);
}

// Searches for the next enabled option with wrap-around; without a cursor it starts at the first
// option going forward and at the last going back. With four options, option 0 disabled and the
// cursor on 3, forward tries 0, then settles on 1. False means that every option is disabled or
// none exists.
bool CRadioButtonForm::MoveCursor(bool forward) {
  const i32 n = static_cast<i32>(options_.size());
  if (n == 0) return false;
  i32 candidate = cursor_;
  i32 found = -1;
  // From a valid cursor the n-th try is the cursor's own option, so a lone enabled option finds
  // itself.
  for (i32 tries = 0; tries < n; ++tries) {
    if (!Valid(candidate)) {
      candidate = forward ? 0 : n - 1;
    } else {
      candidate = forward ? (candidate + 1) % n : (n + candidate - 1) % n;
    }
    if ((options_[candidate].flags & kRadioOptionDisabled) == 0) {
      found = candidate;
      break;
    }
  }
  if (found < 0) return false;
  if (found != cursor_) {
    if (Valid(cursor_)) SendNotice(item_, notice::OptionUncursor, static_cast<uintptr_t>(cursor_), 0);
    SendNotice(item_, notice::OptionCursor, static_cast<uintptr_t>(found), 0);
    cursor_ = found;
  }
  SendNotice(item_, notice::OptionCursor, static_cast<uintptr_t>(cursor_), 0);
  return true;
}

// The up/down pair is looked at first and ends the call, so left/right counts only without it. If
// both keys of a pair are set, the backward one wins.
bool CRadioButtonForm::KeyMove(u32 repeat) {
  if ((options32_ & radioopt::UpDownKeys) && (repeat & (action::Up | action::Down)))
    return MoveCursor((repeat & action::Up) == 0);
  if ((options32_ & radioopt::LeftRightKeys) && (repeat & (action::Left | action::Right)))
    return MoveCursor((repeat & action::Left) == 0);
  return false;
}

// An option out of range clears the cursor. `silent` keeps the state as it is and puts 0 instead
// of 1 in the notices, but does not suppress them; `notify` matters only when the option already
// is the cursor.
bool CRadioButtonForm::SetCursor(i32 option, bool notify, bool silent) {
  if (option == cursor_) {
    if (Valid(cursor_) && notify && !silent) {
      SendNotice(item_, notice::OptionCursor, static_cast<uintptr_t>(option), 1);
      SetState(Cursor);
    }
    return true;
  }
  const u8 byPointer = silent ? 0 : 1;
  if (Valid(cursor_)) SendNotice(item_, notice::OptionUncursor, static_cast<uintptr_t>(cursor_), byPointer);
  if (Valid(option)) {
    SendNotice(item_, notice::OptionCursor, static_cast<uintptr_t>(option), byPointer);
    cursor_ = option;
  } else {
    cursor_ = -1;
  }
  if (!silent) SetState(Valid(cursor_) ? Cursor : NoCursor);
  return true;
}

// True means the message is dealt with. `answer` is written for the hit test alone and must point
// to something there.
bool CRadioButtonForm::Handle(u32 message, void* param, i32* answer) {
  switch (message) {
    case kMsgPointer: {
      const auto* p = static_cast<const PointerParam*>(param);
      if (!p) return true;
      // Stored in every state, because the release handlers get no position and compare this
      // option with the cursor.
      pointerOption_ = HitOption(p->x, p->y);
      pointer_ = Point{p->x, p->y};
      (this->*pointerHandler_)(pointerOption_);
      return true;
    }
    case kMsgWheel: {
      const auto* w = static_cast<const WheelParam*>(param);
      return w && (this->*wheelHandler_)(*w);
    }
    case kMsgInput: {
      const auto* in = static_cast<const InputWords*>(param);
      if (!in) return false;
      // The parent sees the input words first; a nonzero answer takes them over and the state's
      // handler does not run.
      if (SendNotice(item_, notice::Input, in->held, in->pressed, in->repeat, in->released) != 0) return true;
      return (this->*inputHandler_)(*in);
    }
    case kMsgFocusGot: {
      const auto* p = static_cast<const FocusGotParam*>(param);
      pointerOption_ = -1;
      cursor_ = -1;
      SetState(NoCursor);
      if (p && p->byPointer) {
        SendNotice(item_, notice::FocusByPointer);
      } else {
        SendNotice(item_, notice::FocusByKey);
        // Keyboard focus has no pointer to supply a cursor, so it begins on the selection or else
        // on option 0, which exists because Init demands two options.
        cursor_ = Valid(selected_) ? selected_ : 0;
        SetState(Cursor);
      }
      return true;
    }
    case kMsgFocusLost:
      // Sent before cursor_ is cleared, as it names the option. The selection outlives the loss of
      // focus.
      if (Valid(cursor_)) SendNotice(item_, notice::OptionUncursor, static_cast<uintptr_t>(cursor_), 1);
      pointerOption_ = -1;
      cursor_ = -1;
      SetState(NoCursor);
      SendNotice(item_, notice::FocusLost);
      return true;
    case kMsgHitTest: {
      if ((options32_ & radioopt::HitOptionsOnly) == 0) return false;
      const auto* p = static_cast<const HitPoint*>(param);
      *answer = 0;
      if (!p) return true;
      // Disabled options count here, unlike in HitOption, so the item is still hit over them.
      for (const Option& o : options_)
        if (p->x >= o.rect.left && p->x < o.rect.right && p->y >= o.rect.top && p->y < o.rect.bottom) *answer = 1;
      return true;
    }
    default:
      return false;
  }
}

void CRadioButtonForm::PointerIgnore(i32) {}

void CRadioButtonForm::PointerFree(i32 option) { MoveCursorTo(option, 1); }

// During a press cursor_ stays on the pressed option and only the state changes, which lets
// PointerPressedOff recognise the pointer's return.
void CRadioButtonForm::PointerPressedOn(i32 option) {
  if (option != cursor_) {
    SendNotice(item_, notice::OptionLeft, static_cast<uintptr_t>(cursor_), 1);
    SetState(PressedOff);
  }
}

void CRadioButtonForm::PointerPressedOff(i32 option) {
  if (option == cursor_) {
    SendNotice(item_, notice::OptionPressed, static_cast<uintptr_t>(cursor_), 1);
    SetState(PressedOn);
  }
}

bool CRadioButtonForm::WheelIgnore(const WheelParam&) { return false; }

bool CRadioButtonForm::WheelMove(const WheelParam& w) {
  if ((options32_ & radioopt::Wheel) == 0 || w.notches == 0) return false;
  bool moved = false;
  // MoveCursor stands left of the || so that it runs for every notch. Positive notches go back: 2
  // is two steps backward, -3 three steps forward.
  for (i32 i = 0; i < std::abs(w.notches); ++i) moved = MoveCursor(w.notches < 0) || moved;
  return moved;
}

bool CRadioButtonForm::InputIdle(const InputWords&) { return true; }

bool CRadioButtonForm::InputNoCursor(const InputWords& in) { return KeyMove(in.repeat); }

bool CRadioButtonForm::InputCursor(const InputWords& in) {
  // Direction keys come first, so a click in the same message is passed over when the cursor
  // moved.
  if (KeyMove(in.repeat)) return true;
  if (!Valid(cursor_)) return false;
  if (in.pressed & action::LeftClick) {
    SendNotice(item_, notice::OptionPressed, static_cast<uintptr_t>(cursor_), 1);
    // A click selects only on release. The capture taken here is given back by the two pressed
    // handlers.
    item_->CaptureInput();
    SetState(PressedOn);
    return true;
  }
  if ((in.pressed & action::Decide) && cursor_ != selected_) {
    selected_ = cursor_;
    SendNotice(item_, notice::OptionSelectedByKey, static_cast<uintptr_t>(cursor_), 0);
  }
  return false;
}

// The release completes the click. selected_ is updated before the notice, and clicking the option
// already selected sends no selection notice.
bool CRadioButtonForm::InputPressedOn(const InputWords& in) {
  if (in.held & action::LeftClick) return true;
  if (cursor_ != selected_) {
    selected_ = cursor_;
    SendNotice(item_, notice::OptionSelectedByPointer, static_cast<uintptr_t>(cursor_), 1);
  }
  item_->ReleaseCapture();
  item_->InvalidateControl();
  if (pointerOption_ == cursor_) {
    if (Valid(cursor_)) {
      SendNotice(item_, notice::OptionCursor, static_cast<uintptr_t>(cursor_), 1);
      SetState(Cursor);
    }
  } else {
    // Reached when the cursor was not under the pointer at the click: with the cursor keyed to 2
    // and the pointer resting on 0, the release selects 2 and then moves the cursor to 0.
    MoveCursorTo(pointerOption_, 1);
  }
  return true;
}

// A release away from the pressed option cancels the click: selected_ keeps its value and the
// cursor goes to the option under the pointer, or to none.
bool CRadioButtonForm::InputPressedOff(const InputWords& in) {
  if (in.held & action::LeftClick) return true;
  SendNotice(item_, notice::OptionUncursor, static_cast<uintptr_t>(cursor_), 1);
  item_->ReleaseCapture();
  item_->InvalidateControl();
  if (pointerOption_ != cursor_) MoveCursorTo(pointerOption_, 1);
  return true;
}

i32 RadioItemProc(CItem* item, u32 message, void* param, void* userData) {
  return FormItemProc<CRadioButtonForm>(item, message, param, userData);
}

}  // namespace GsUIF

