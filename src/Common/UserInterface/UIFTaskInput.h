#pragma once
// What the task controller calls of the item toolkit: once per frame the
// control's input dispatch (with the program's input state, the frame's
// wheel notches and whether the program glides the pointer), and the
// general input lock around each pushed scene.
//
// Start-up makes one bridge over g_UIFControl and g_InputPlus and hands it
// to CTaskController::Initialize; the main loop stores each frame's wheel
// notches in it before the task controller's frame.
#include "Common/TaskSystem/TaskController.h"
#include "Common/UserInterface/UIFControl.h"

class CInputPlus;

namespace GsUIF {

class CControlTaskInput : public ITaskInputControl {
 public:
  using CursorMovingFn = bool (*)();
  // A null cursor query uses the main window's IsCursorMoving.
  CControlTaskInput(CControl* control, const CInputPlus* input, CursorMovingFn cursorMoving = nullptr);

  bool ProcessInput() override;
  void LockInput() override;
  void UnlockInput() override;

  // The signed wheel notches of the coming frame (delta / 120).
  void SetWheelNotches(i32 notches) { wheelNotches_ = notches; }
  i32 WheelNotches() const { return wheelNotches_; }

 private:
  CControl* control_;
  const CInputPlus* input_;
  CursorMovingFn cursorMoving_;
  i32 wheelNotches_ = 0;
};

}  // namespace GsUIF
