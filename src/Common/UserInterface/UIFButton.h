#pragma once
// The button form of the item class "Button": a click pressed and released
// over the button reports notices 4 (pressed) and 11 (clicked), the decide
// key notice 12, the cancel key notice 16; a click released away from it
// reports 4, 6 and the loss of the focus (7). With the hold-press option the
// button presses as soon as the held click comes over it, so sweeping the
// pointer presses each button it enters; with the right-button option the
// right click counts like the left.
#include "Common/UserInterface/UIFForm.h"

namespace GsUIF {

// Creation data of a button: two bytes.
struct ButtonCreateData {
  u8 holdPress = 0;
  u8 rightButton = 0;
};

class CButtonForm : public IItemForm {
 public:
  enum State : u32 { Idle = 0, Focused = 1, Pressed = 2, PressedOutside = 3 };

  bool Init(CItem* item, void* data);
  bool SetState(u32 state);
  bool OnInput(const InputWords* in, i32* answer);
  bool OnPointer(const PointerParam* p);
  bool OnFocusGot(const FocusGotParam* p);
  bool OnFocusLost(CItem* next);
  bool Handle(u32 message, void* param, i32* answer);

  u32 GetState() const { return state_; }
  u32 ClickMask() const { return rightButton_ ? action::LeftClick | action::RightClick : action::LeftClick; }

 private:
  using InputHandler = bool (CButtonForm::*)(const InputWords& in);
  static const InputHandler kInputHandlers[4];
  bool InputIdle(const InputWords& in);
  bool InputFocused(const InputWords& in);
  bool InputPressed(const InputWords& in);
  bool InputPressedOutside(const InputWords& in);

  CItem* item_ = nullptr;
  u8 holdPress_ = 0;
  u8 rightButton_ = 0;
  u32 state_ = Idle;
  InputHandler input_ = &CButtonForm::InputIdle;
};

i32 ButtonItemProc(CItem* item, u32 message, void* param, void* userData);

}  // namespace GsUIF
