/*
 * Runs the edit form as a small state machine. Focus messages move it between not focused and
 * focused, and a click or decide press moves it in and out of editing. SetState picks the handlers
 * for the new state from two tables, and Handle calls through them, so state and behaviour change
 * together. The caret and the input method are on only between InputFocused and EndEditing.
 */
#include "Common/UserInterface/UIFEdit.h"

#include "Common/MainWindow.h"

namespace GsUIF {

// Both tables are indexed by the State values, so their order must follow that enumeration.
const CEditBoxForm::PointerHandler CEditBoxForm::kPointerHandlers[4] = {
    &CEditBoxForm::PointerAny, &CEditBoxForm::PointerAny, &CEditBoxForm::PointerAny, &CEditBoxForm::PointerAny};
const CEditBoxForm::InputHandler CEditBoxForm::kInputHandlers[4] = {
    &CEditBoxForm::InputUnbound, &CEditBoxForm::InputNotFocused, &CEditBoxForm::InputFocused,
    &CEditBoxForm::InputEditing};

CEditBoxForm::~CEditBoxForm() {
  // An item destroyed while editing leaves no caret and no input method behind.
  if (caretShown_) EndEditing();
}

bool CEditBoxForm::Init(CItem* item, void*) {
  if (!item) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The state stays Unbound until the first focus message.
  item_ = item;
  return true;
}

bool CEditBoxForm::SetState(u32 state) {
  // Editing is the last index of the tables, so a larger value would read past them.
  if (state > Editing) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  state_ = state;
  pointerHandler_ = kPointerHandlers[state];
  inputHandler_ = kInputHandlers[state];
  return true;
}

bool CEditBoxForm::Handle(u32 message, void* param, i32*) {
  switch (message) {
    case kMsgFocusGot: {
      const auto* p = static_cast<const FocusGotParam*>(param);
      // Returning true with the answer left at 0 also means that the focus change is not vetoed.
      SetState(Focused);
      SendNotice(item_, p && p->byPointer ? notice::FocusByPointer : notice::FocusByKey);
      return true;
    }
    case kMsgFocusLost:
      EndEditing();
      SetState(NotFocused);
      SendNotice(item_, notice::FocusLost);
      return true;
    case kMsgPointer: {
      const auto* p = static_cast<const PointerParam*>(param);
      return p ? (this->*pointerHandler_)(*p) : true;
    }
    case kMsgInput: {
      const auto* in = static_cast<const InputWords*>(param);
      if (!in) return false;
      // The parent sees the input first, and a nonzero answer keeps it from the state's handler.
      if (SendNotice(item_, notice::Input, in->held, in->pressed, in->repeat, in->released) != 0) return true;
      return (this->*inputHandler_)(*in);
    }
    default:
      return false;
  }
}

bool CEditBoxForm::PointerAny(const PointerParam& p) {
  pointer_ = Point{p.x, p.y};
  return true;
}

bool CEditBoxForm::InputUnbound(const InputWords&) { return true; }

bool CEditBoxForm::InputNotFocused(const InputWords&) { return false; }

bool CEditBoxForm::InputFocused(const InputWords& in) {
  // Declined input goes on to DefaultItemProc, so direction keys still navigate from a focused
  // edit item.
  if ((in.pressed & (action::LeftClick | action::Decide)) == 0) return false;
  SetState(Editing);
  EnableMainWindowIme(true);
  ShowMainWindowCaret(item_->AbsoluteX(), item_->AbsoluteY(), 2, item_->Layout().height);
  caretShown_ = true;
  item_->CaptureInput();
  return true;
}

// Every input is the editor's while editing. A click, decide or cancel ends
// editing and goes back to the focused state, so the item navigates and
// can be started again.
bool CEditBoxForm::InputEditing(const InputWords& in) {
  if (in.pressed & (action::LeftClick | action::Decide | action::Cancel)) {
    EndEditing();
    item_->ReleaseCapture();
    SetState(Focused);
  }
  // True even for the press that ends editing, so that press does not go on to DefaultItemProc.
  return true;
}

void CEditBoxForm::EndEditing() {
  // Leaves the state and the capture alone; callers settle those themselves.
  DestroyMainWindowCaret();
  EnableMainWindowIme(false);
  caretShown_ = false;
}

i32 EditItemProc(CItem* item, u32 message, void* param, void* userData) {
  return FormItemProc<CEditBoxForm>(item, message, param, userData);
}

}  // namespace GsUIF
