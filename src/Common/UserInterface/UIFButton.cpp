/*
 * Turns input, pointer and focus messages into button notices through a state machine of four
 * states. Handle sorts the messages; pointer and focus messages change the state directly, while
 * input goes to the handler that SetState chose for the current state. Gaining the focus leads
 * from Idle to Focused, a click to Pressed, and losing the focus leads back to Idle from any
 * state.
 */
#include "Common/UserInterface/UIFButton.h"

namespace GsUIF {

// Indexed by State, so the order must match the enum: Idle, Focused, Pressed, PressedOutside.
const CButtonForm::InputHandler CButtonForm::kInputHandlers[4] = {
    &CButtonForm::InputIdle, &CButtonForm::InputFocused, &CButtonForm::InputPressed,
    &CButtonForm::InputPressedOutside};

bool CButtonForm::Init(CItem* item, void* data) {
  if (!item) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  item_ = item;
  const auto* d = static_cast<const ButtonCreateData*>(data);
  holdPress_ = d ? d->holdPress : 0;
  rightButton_ = d ? d->rightButton : 0;
  return SetState(Idle);
}

bool CButtonForm::SetState(u32 state) {
  if (state > PressedOutside) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  state_ = state;
  // State and handler change together here; writing state_ alone would leave the old handler
  // answering input.
  input_ = kInputHandlers[state];
  return true;
}

bool CButtonForm::Handle(u32 message, void* param, i32* answer) {
  switch (message) {
    case kMsgInput:
      return OnInput(static_cast<const InputWords*>(param), answer);
    case kMsgPointer:
      return OnPointer(static_cast<const PointerParam*>(param));
    case kMsgFocusGot:
      return OnFocusGot(static_cast<const FocusGotParam*>(param));
    case kMsgFocusLost:
      return OnFocusLost(static_cast<CItem*>(param));
    default:
      return false;
  }
}

bool CButtonForm::OnInput(const InputWords* in, i32* answer) {
  if (answer) *answer = 0;
  if (!in) return false;
  // The receiver of the notice sees the raw words first. A nonzero answer uses them up, and the
  // button's own handling is skipped.
  if (SendNotice(item_, notice::Input, in->held, in->pressed, in->repeat, in->released) != 0) return true;
  return (this->*input_)(*in);
}

bool CButtonForm::OnPointer(const PointerParam* p) {
  if (!p) return true;
  // Leaving and re-entering only matter during a press. Coming back sends Pressed again, so one
  // click can report it more than once.
  if (state_ == Pressed && p->inside == 0) {
    SetState(PressedOutside);
    SendNotice(item_, notice::PressedLeft);
  } else if (state_ == PressedOutside && p->inside != 0) {
    SetState(Pressed);
    SendNotice(item_, notice::Pressed);
  }
  return true;
}

bool CButtonForm::OnFocusGot(const FocusGotParam* p) {
  SetState(Focused);
  SendNotice(item_, p && p->byPointer ? notice::FocusByPointer : notice::FocusByKey);
  return true;
}

bool CButtonForm::OnFocusLost(CItem*) {
  SetState(Idle);
  SendNotice(item_, notice::FocusLost);
  return true;
}

bool CButtonForm::InputIdle(const InputWords&) { return false; }

bool CButtonForm::InputFocused(const InputWords& in) {
  const u32 click = ClickMask();
  // Decide is tested before cancel and cancel before the click, so when several arrive in one
  // frame only the first takes effect.
  if (in.pressed & action::Decide) {
    if (item_->IsDisabled()) return false;
    SendNotice(item_, notice::Decided);
    return true;
  }
  if (in.pressed & action::Cancel) {
    // The focus is given up only when the receiver answers the cancel notice with nonzero.
    if (SendNotice(item_, notice::Cancelled) != 0) item_->ClearFocus();
    return true;
  }
  if ((in.pressed & click) && !holdPress_) {
    if (item_->IsDisabled()) return false;
    SendNotice(item_, notice::Pressed);
    SetState(Pressed);
    // The capture keeps the focus here while the pointer wanders off, which is what lets OnPointer
    // see inside become 0.
    item_->CaptureInput();
    return true;
  }
  // Tests held, not pressed, and takes no capture: the focus can then move to the next button
  // under the pointer, which presses in its turn.
  if ((in.held & click) && holdPress_) {
    if (item_->IsDisabled()) return false;
    SendNotice(item_, notice::Pressed);
    SetState(Pressed);
    return true;
  }
  return false;
}

bool CButtonForm::InputPressed(const InputWords& in) {
  const u32 click = ClickMask();
  if (in.held & click) {
    if (in.repeat & click) SendNotice(item_, notice::Repeat);
    return true;
  }
  // The click is no longer held, so this is the release over the button.
  SendNotice(item_, notice::Clicked);
  SetState(Focused);
  item_->ReleaseCapture();
  item_->InvalidateControl();
  return true;
}

bool CButtonForm::InputPressedOutside(const InputWords& in) {
  // A release outside sends no Clicked notice; the press ends by giving up the focus.
  if ((in.held & ClickMask()) == 0) {
    item_->ClearFocus();
    item_->InvalidateControl();
  }
  return true;
}

i32 ButtonItemProc(CItem* item, u32 message, void* param, void* userData) {
  return FormItemProc<CButtonForm>(item, message, param, userData);
}

}  // namespace GsUIF
