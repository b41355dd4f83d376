#pragma once
// The radio form of the item class "Radio": one item holds a row of options,
// each a screen rectangle that may be disabled. A cursor option follows the
// pointer, the direction keys and (optionally) the wheel; a click released on
// the cursor option or the decide key selects it.
#include <vector>

#include "Common/UserInterface/UIFForm.h"

namespace GsUIF {

// Options of a radio item.
namespace radioopt {
constexpr u32 UpDownKeys = 0x1, LeftRightKeys = 0x2, Wheel = 0x4, HitOptionsOnly = 0x10;
}
constexpr u32 kRadioOptionDisabled = 0x1;

// One option as it is given at creation: x and y relative to the item.
struct RadioOptionRecord {
  u32 flags = 0;
  i16 x = 0, y = 0, width = 0, height = 0;
};
struct RadioCreateData {
  u32 options = 0;
  u16 count = 0;
  const RadioOptionRecord* records = nullptr;
};

class CRadioButtonForm : public IItemForm {
 public:
  enum State : u32 { Idle = 0, NoCursor = 1, Cursor = 2, PressedOn = 3, PressedOff = 4 };

  bool Init(CItem* item, void* data);
  bool SetState(u32 state);
  i32 HitOption(i32 x, i32 y) const;
  bool MoveCursor(bool forward);
  bool KeyMove(u32 repeat);
  bool SetCursor(i32 option, bool notify, bool silent);
  bool GetOptionRect(i32 option, Rect* out) const;
  bool IsOptionDisabled(i32 option) const;
  bool Handle(u32 message, void* param, i32* answer);

  u32 GetState() const { return state_; }
  i32 CursorOption() const { return cursor_; }
  i32 SelectedOption() const { return selected_; }
  i32 PointerOption() const { return pointerOption_; }

 private:
  struct Option {
    u32 flags;
    Rect rect;
  };
  using PointerHandler = void (CRadioButtonForm::*)(i32 option);
  using WheelHandler = bool (CRadioButtonForm::*)(const WheelParam& w);
  using InputHandler = bool (CRadioButtonForm::*)(const InputWords& in);
  static const PointerHandler kPointerHandlers[5];
  static const WheelHandler kWheelHandlers[5];
  static const InputHandler kInputHandlers[5];

  bool Valid(i32 option) const { return option >= 0 && option < static_cast<i32>(options_.size()); }
  void MoveCursorTo(i32 option, u8 byPointer);
  void PointerIgnore(i32 option);
  void PointerFree(i32 option);
  void PointerPressedOn(i32 option);
  void PointerPressedOff(i32 option);
  bool WheelIgnore(const WheelParam& w);
  bool WheelMove(const WheelParam& w);
  bool InputIdle(const InputWords& in);
  bool InputNoCursor(const InputWords& in);
  bool InputCursor(const InputWords& in);
  bool InputPressedOn(const InputWords& in);
  bool InputPressedOff(const InputWords& in);

  CItem* item_ = nullptr;
  u32 options32_ = 0;
  std::vector<Option> options_;
  i32 pointerOption_ = -1;
  i32 cursor_ = -1;
  i32 selected_ = -1;
  Point pointer_;
  u32 state_ = Idle;
  PointerHandler pointerHandler_ = &CRadioButtonForm::PointerIgnore;
  WheelHandler wheelHandler_ = &CRadioButtonForm::WheelIgnore;
  InputHandler inputHandler_ = &CRadioButtonForm::InputIdle;
};

i32 RadioItemProc(CItem* item, u32 message, void* param, void* userData);

}  // namespace GsUIF
