#pragma once
// The key-capture box of the key-assignment page: an edit control that takes
// no typing; the next key press (keyboard mode) or pad button (pad modes)
// becomes its key, and the edit shows the key's name. It hooks the control
// and passes on what it does not take to the hook it found there.
//
// The box polls the pads on a 50 ms timer of the control's dialog; that
// dialog's procedure hands the timer to OnTimer.
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Lib/dx/360Controller.h"
#include "platform/ui/Dialog.h"

class CJoyStick;

constexpr int kKeyEditTimerId = 1;
constexpr u32 kKeyEditTimerMs = 50;
// The message that sets the box's key: Msg{User, id = this, ptr = const KeyAssignKey*}.
constexpr int kKeyEditSetKeyMessage = 0x8001;

// Modes, also the page kinds.
constexpr u32 kKeyEditModeKeyboard = 0;
constexpr u32 kKeyEditModeDirectInput = 1;
constexpr u32 kKeyEditModeXInput = 2;

// Modifier mask bits: which held modifiers a captured key carries.
constexpr u32 kKeyEditAllowCtrl = 1, kKeyEditAllowShift = 2, kKeyEditAllowAlt = 4;

// The pad slots the box may watch in DirectInput mode.
constexpr u32 kKeyEditPadCount = 16;

class CKeyEditBox {
 public:
  CKeyEditBox() = default;
  virtual ~CKeyEditBox();
  CKeyEditBox(const CKeyEditBox&) = delete;
  CKeyEditBox& operator=(const CKeyEditBox&) = delete;

  // Hooks control `id` of `dialog` (after letting go of a previous one) and
  // starts the pad timer; `pads` are the 16 pads of DirectInput mode, or null.
  bool Attach(plat::ui::Dialog* dialog, int id, u32 modifierMask, CJoyStick* pads);
  void Detach();
  // Key 0, the mode and pad (-1: any) stored, the edit emptied.
  void SetMode(u32 mode, i32 padIndex);
  // The dialog's timer message: true when it was the box's (the pads were polled).
  bool OnTimer(const plat::ui::Msg& m);

  bool IsAttached() const { return dialog_ != nullptr; }
  const KeyAssignKey& GetKey() const { return key_; }
  u32 GetMode() const { return mode_; }
  i32 GetPadIndex() const { return padIndex_; }

  // Sends the set-key message to a control, as the page does.
  static intptr_t SendSetKey(plat::ui::Dialog* dialog, int id, const KeyAssignKey* key);

 private:
  bool OnMessage(plat::ui::Control& c, const plat::ui::Msg& m, intptr_t* result);
  void OnKeyDown(u32 vk, u32 mods);
  void OnKeyUp(u32 vk);
  void PollPads();
  // Takes a key and shows its name; a keyboard key without a name is refused.
  bool Show(const KeyAssignKey& key);
  bool PassOn(plat::ui::Control& c, const plat::ui::Msg& m, intptr_t* result);

  plat::ui::Dialog* dialog_ = nullptr;
  int id_ = 0;
  plat::ui::ControlHook savedHook_;
  intptr_t savedUserData_ = 0;
  u32 modifierMask_ = 0;
  u32 mode_ = kKeyEditModeKeyboard;
  i32 padIndex_ = -1;
  KeyAssignKey key_;
  bool ctrl_ = false, shift_ = false, alt_ = false;
  CJoyStick* pads_ = nullptr;
  C360Controller controller_;
  bool focused_ = false;
};
