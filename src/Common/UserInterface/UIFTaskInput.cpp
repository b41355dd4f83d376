/*
 * Forwards the task controller's per-frame input call and its lock requests to one control, adding
 * the stored wheel notches and a cursor query made anew on each call.
 */
#include "Common/UserInterface/UIFTaskInput.h"

#include "Common/MainWindow.h"

namespace GsUIF {

CControlTaskInput::CControlTaskInput(CControl* control, const CInputPlus* input, CursorMovingFn cursorMoving)
    : control_(control), input_(input), cursorMoving_(cursorMoving ? cursorMoving : &IsCursorMoving) {}

bool CControlTaskInput::ProcessInput() {
  return control_->ProcessInput(input_, &wheelNotches_, 0, cursorMoving_());
}

void CControlTaskInput::LockInput() { control_->LockInput(nullptr); }

void CControlTaskInput::UnlockInput() { control_->UnlockInput(nullptr); }

}  // namespace GsUIF
