#pragma once
// A scripted input driver for the item toolkit: it plays mouse moves and
// clicks, keys, the wheel and a pad into the program's real input state
// (an injected keyboard, a fake joystick in pad slot 0, a fake clock for key
// repeat and idle time) and runs the control's frame dispatch through the
// task controller's bridge, one frame per call.
//
//   UiDriver d(&control);
//   d.MoveTo(100, 40); d.Frame();            // the pointer focus moves
//   d.Click(100, 40);                        // press frame, release frame
//   d.Key(plat::vk::kDown);                  // a key pressed for one frame
//   d.Pad(PadInput::Down);                   // the pad's stick down for one frame
#include <functional>
#include <memory>

#include "Common/UserInterface/UIFTaskInput.h"
#include "Lib/app/InputPlus.h"
#include "Lib/dx/JoyStick.h"
#include "platform/base/Keyboard.h"
#include "platform/pads/Joystick.h"
#include "platform/posix/Clock.h"

namespace uitest {

enum class PadInput { Up, Down, Left, Right, Decide, Cancel };

class UiDriver {
 public:
  static constexpr u32 kFrameMs = 16;

  explicit UiDriver(GsUIF::CControl* control, CInputPlus* input = &g_InputPlus)
      : input_(input), bridge_(control, input, &CursorNotMoving), clock_(&fake_) {
    plat::SetKeyboardSource(&keys_);
    input_->ClearKeyAssign();
    input_->ClearAllPadDevices();
    input_->SetClientSize(1280, 720);
    input_->SetKeyRepeat(400, 200);
    const struct {
      u32 action;
      u8 device, code;
    } binds[] = {
        {0x1, 0, plat::vk::kLButton}, {0x2, 0, plat::vk::kRButton}, {0x4, 0, plat::vk::kMButton},
        {0x8, 0, plat::vk::kUp},      {0x10, 0, plat::vk::kDown},   {0x20, 0, plat::vk::kLeft},
        {0x40, 0, plat::vk::kRight},  {0x80, 0, plat::vk::kReturn}, {0x100, 0, plat::vk::kEscape},
        // Pad 1: the stick's Y axis down (input 2) and up (3), X right (0) and left (1); buttons from 32.
        {0x8, 1, 3}, {0x10, 1, 2}, {0x20, 1, 1}, {0x40, 1, 0}, {0x80, 1, 32}, {0x100, 1, 33},
    };
    for (const auto& b : binds) input_->AddKeyAssignPacked(b.action, 0, b.device, b.code);
    joystickDevice_ = std::make_shared<plat::pads::FakeJoystick>();
    joystick_.Attach(joystickDevice_, false, false);
    input_->SetPadDevice(0, &joystick_);
    input_->SetMousePosition(0);
    Settle();
    // The pointer starts at rest: the first frame re-evaluates nothing.
    input_->UpdateIdleTime();
    fake_.Advance(kFrameMs);
    input_->UpdateIdleTime();
  }
  ~UiDriver() {
    keys_.ReleaseAll();
    pad_ = plat::pads::JoyState{};
    joystickDevice_->SetState(pad_);
    Settle();
    input_->ClearAllPadDevices();
    input_->ClearKeyAssign();
    plat::SetKeyboardSource(nullptr);
  }
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  GsUIF::CControlTaskInput& Bridge() { return bridge_; }
  // Takes the keyboard back (a headless window made later installs its own).
  void InstallKeyboard() { plat::SetKeyboardSource(&keys_); }
  plat::FakeClock& Clock() { return fake_; }

  // ---- what the next frame sees ----
  void MoveTo(i32 x, i32 y) { x_ = x, y_ = y; }
  void Hold(u32 key, bool down = true) { keys_.SetDown(key, down); }
  void HoldPad(PadInput input, bool down = true) {
    switch (input) {
      case PadInput::Up:
        pad_.y = down ? -4096 : 0;
        break;
      case PadInput::Down:
        pad_.y = down ? 4096 : 0;
        break;
      case PadInput::Left:
        pad_.x = down ? -4096 : 0;
        break;
      case PadInput::Right:
        pad_.x = down ? 4096 : 0;
        break;
      case PadInput::Decide:
        pad_.buttons[0] = down ? 0x80 : 0;
        break;
      case PadInput::Cancel:
        pad_.buttons[1] = down ? 0x80 : 0;
        break;
    }
    joystickDevice_->SetState(pad_);
  }
  void Wheel(i32 notches) { bridge_.SetWheelNotches(notches); }

  // One frame: input state update, then the control's dispatch.
  void Frame(u32 ms = kFrameMs) {
    fake_.Advance(ms);
    input_->UpdateIdleTime();
    input_->SetMousePosition(static_cast<u32>(static_cast<u16>(x_)) | static_cast<u32>(static_cast<u16>(y_)) << 16);
    input_->Update(true, false, ms, true, false);
    if (runner_) {
      runner_();  // a task controller's frame, which dispatches through the bridge
    } else {
      bridge_.ProcessInput();
    }
    bridge_.SetWheelNotches(0);
  }
  void Frames(u32 n, u32 ms = kFrameMs) {
    for (u32 i = 0; i < n; ++i) Frame(ms);
  }

  // ---- short scripts ----
  void Move(i32 x, i32 y) {
    MoveTo(x, y);
    Frame();
  }
  void Press(u32 key) {
    Hold(key, true);
    Frame();
  }
  void Release(u32 key) {
    Hold(key, false);
    Frame();
  }
  void Key(u32 key) {
    Press(key);
    Release(key);
  }
  void Click(i32 x, i32 y, u32 button = plat::vk::kLButton) {
    MoveTo(x, y);
    Press(button);
    Release(button);
  }
  void Pad(PadInput input) {
    HoldPad(input, true);
    Frame();
    HoldPad(input, false);
    Frame();
  }
  void Scroll(i32 notches) {
    Wheel(notches);
    Frame();
  }
  // Replaces the bare dispatch by a whole frame (a task controller's RunFrame).
  void SetFrameRunner(std::function<void()> runner) { runner_ = std::move(runner); }

 private:
  static bool CursorNotMoving() { return false; }
  // Frames with nothing held, so no edge is left over for the next test.
  void Settle() {
    for (int i = 0; i < 2; ++i) {
      input_->Update(true, false, kFrameMs, true, false);
    }
  }

  CInputPlus* input_;
  GsUIF::CControlTaskInput bridge_;
  plat::FakeClock fake_;
  plat::ScopedClock clock_;
  plat::InjectedKeyboard keys_;
  std::shared_ptr<plat::pads::FakeJoystick> joystickDevice_;
  CJoyStick joystick_;
  plat::pads::JoyState pad_;
  i32 x_ = 0, y_ = 0;
  std::function<void()> runner_;
};

}  // namespace uitest
