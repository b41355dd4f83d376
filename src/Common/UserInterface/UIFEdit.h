#pragma once
// The edit form of the item class "Edit": it keeps no text. While its item
// has the focus, a click or the decide key starts editing: the main window's
// input method is switched on and a caret as high as the item is shown at
// its position (the text itself goes through the text engine's input-method
// handling). A click, decide or cancel ends editing again, as does losing
// the focus.
#include "Common/UserInterface/UIFForm.h"

namespace GsUIF {

class CEditBoxForm : public IItemForm {
 public:
  enum State : u32 { Unbound = 0, NotFocused = 1, Focused = 2, Editing = 3 };

  ~CEditBoxForm() override;
  bool Init(CItem* item, void* data = nullptr);
  bool SetState(u32 state);
  bool Handle(u32 message, void* param, i32* answer);
  u32 GetState() const { return state_; }
  Point LastPointer() const { return pointer_; }

 private:
  using PointerHandler = bool (CEditBoxForm::*)(const PointerParam& p);
  using InputHandler = bool (CEditBoxForm::*)(const InputWords& in);
  static const PointerHandler kPointerHandlers[4];
  static const InputHandler kInputHandlers[4];
  bool PointerAny(const PointerParam& p);
  bool InputUnbound(const InputWords& in);
  bool InputNotFocused(const InputWords& in);
  bool InputFocused(const InputWords& in);
  bool InputEditing(const InputWords& in);
  void EndEditing();

  CItem* item_ = nullptr;
  u32 state_ = Unbound;
  PointerHandler pointerHandler_ = &CEditBoxForm::PointerAny;
  InputHandler inputHandler_ = &CEditBoxForm::InputUnbound;
  Point pointer_;
  bool caretShown_ = false;
};

i32 EditItemProc(CItem* item, u32 message, void* param, void* userData);

}  // namespace GsUIF
