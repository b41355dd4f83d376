#pragma once
// The program's input state. Once per frame the main loop hands it the mouse
// position and lets it read the keyboard (virtual-key codes, mouse buttons
// included) and up to 32 pads; it keeps for every key and pad input whether it
// is down, went down, went up or fired a key repeat, and folds all of that
// through the binding table into 64 action bits in four sets (held, pressed,
// trigger = pressed or repeated, released) and 64 analog levels. The rest of
// the program asks about actions, not keys. The key assignment fills the
// binding table (ClearKeyAssign, AddKeyAssign, AddKeyAssignPacked).
//
// The window procedure reports key and button presses that arrive between
// frames (OnKeyDown, OnMouseButtonDown), so a press shorter than a frame
// counts for one frame. Main thread only.
#include <map>

#include "platform/base/Keyboard.h"
#include "platform/base/Types.h"

// A pad device as the pad layer provides it.
class IJoyStick {
 public:
  virtual ~IJoyStick() = default;
  // Fills one pad's 64 inputs (bit 7 down) and their analog values 0..255;
  // false when the pad cannot be read.
  virtual bool Read(u8 held[64], u8 analog[64]) = 0;
};

// Window-message numbers of the mouse buttons, as the window layer reports them.
namespace wm {
constexpr u32 kLButtonDown = 0x0201, kRButtonDown = 0x0204, kMButtonDown = 0x0207;
}  // namespace wm

// A plain keyboard and mouse state.
class CInput {
 public:
  CInput() = default;
  virtual ~CInput() = default;
  // x in the low 16 bits, y in the high 16 bits, both signed.
  virtual void SetMousePosition(u32 packed);
  // Reads the keyboard: state and the keys that went down since the last read.
  void ReadKeyboard();

  u8 KeyState(u32 key) const { return key < 256 ? keyState_[key] : 0; }
  u8 KeyPressed(u32 key) const { return key < 256 ? keyPressed_[key] : 0; }
  i32 MouseX() const { return mouseX_; }
  i32 MouseY() const { return mouseY_; }

 protected:
  u8 keyState_[256] = {};
  u8 keyPressed_[256] = {};
  i32 mouseX_ = 0;
  i32 mouseY_ = 0;
};

class CInputPlus : public CInput {
 public:
  static constexpr u32 kPadSlots = 32;
  static constexpr u32 kPadInputs = 64;
  static constexpr u32 kMaxDevice = 36;  // 0 keyboard, 1..32 pads, 33..36 accepted but bound to nothing
  static constexpr u32 kIdleLimit = 0x10000000;
  static constexpr u32 kElapsedLimit = 1000;

  struct KeyCode {
    u8 device;
    u8 code;
  };

  // Boxes that ended before it was made answered nothing of its input.
  CInputPlus();

  // The key-repeat timing: first repeat after `firstMs`, then every `intervalMs`
  // (400 and 200 as constructed; start-up sets 400 and 33).
  void SetKeyRepeat(u32 firstMs, u32 intervalMs);
  u32 FirstRepeatDelay() const { return firstDelay_; }
  u32 RepeatInterval() const { return interval_; }

  // From the window procedure, between frames.
  void OnKeyDown(u32 key, intptr_t lParam);
  void OnMouseButtonDown(u32 message, uintptr_t wParam, intptr_t lParam);
  // A key the window took for a chord of its own (Alt+Enter's Enter): the
  // game sees it up until the keyboard shows it released, so it is neither
  // pressed nor released for the game.
  void WithholdKey(u32 key);
  // A box (a dialog over the game) took this frame's input as its answer:
  // nothing of this frame's input is left for the game behind it, and every
  // key, button and pad input down now reads as up until it has been
  // released; pressed again it counts anew. A modal loop of the dialog host
  // needs no call: the next Update spends what was down as the loop ended.
  void SpendInputs();
  void UpdateIdleTime();

  // From start-up and the main loop.
  bool SetClientSize(i32 width, i32 height);
  bool SetPadDevice(u32 slot, IJoyStick* device);
  bool ClearPadDevice(u32 slot);
  void ClearAllPadDevices();
  void SetMousePosition(u32 packed) override;
  void Update(bool readDevices, bool suppressMousePresses, u32 elapsedMs, bool padsEnabled, bool maskPadInputs12To15);
  void ClearFrame();

  // Bindings, filled by the key assignment.
  bool AddKeyAssign(u32 maskLow, u32 maskHigh, const KeyCode* key);
  bool AddKeyAssignPacked(u32 maskLow, u32 maskHigh, u8 device, u8 code);
  void ClearKeyAssign();
  void ClearMap() { ClearKeyAssign(); }
  size_t KeyAssignCount() const { return bindings_.size(); }

  // Action sources outside this object (the XInput pad poller), after Update.
  void AddActionBits(u32 heldLow, u32 heldHigh, u32 pressedLow, u32 pressedHigh, u32 triggerLow, u32 triggerHigh,
                     u32 releasedLow, u32 releasedHigh);
  void SetAnalogLevel(u32 maskLow, u32 maskHigh, u8 level);

  // Queries.
  bool IsActionPressed(u32 maskLow, u32 maskHigh) const { return (pressed_ & Mask(maskLow, maskHigh)) != 0; }
  bool IsActionHeld(u32 maskLow, u32 maskHigh) const { return (held_ & Mask(maskLow, maskHigh)) != 0; }
  bool IsActionTriggered(u32 maskLow, u32 maskHigh) const { return (trigger_ & Mask(maskLow, maskHigh)) != 0; }
  bool IsActionReleased(u32 maskLow, u32 maskHigh) const { return (released_ & Mask(maskLow, maskHigh)) != 0; }
  u64 HeldActions() const { return held_; }
  u64 PressedActions() const { return pressed_; }
  u64 TriggerActions() const { return trigger_; }
  u64 ReleasedActions() const { return released_; }
  u8 GetAnalogLevel(u64 mask) const;
  float GetAnalogLevelF(u64 mask) const;
  u8 KeyTrigger(u32 key) const { return key < 256 ? keyTrigger_[key] : 0; }
  u8 KeyReleased(u32 key) const { return key < 256 ? keyReleased_[key] : 0; }
  u8 PadHeld(u32 slot, u32 input) const { return slot < kPadSlots && input < kPadInputs ? padHeld_[slot][input] : 0; }
  u8 PadAnalog(u32 slot, u32 input) const { return slot < kPadSlots && input < kPadInputs ? padAnalog_[slot][input] : 0; }
  u8 PadPressed(u32 slot, u32 input) const { return slot < kPadSlots && input < kPadInputs ? padPressed_[slot][input] : 0; }
  u8 PadTrigger(u32 slot, u32 input) const { return slot < kPadSlots && input < kPadInputs ? padTrigger_[slot][input] : 0; }
  u8 PadReleased(u32 slot, u32 input) const { return slot < kPadSlots && input < kPadInputs ? padReleased_[slot][input] : 0; }
  i32 ClientWidth() const { return clientWidth_; }
  i32 ClientHeight() const { return clientHeight_; }
  u32 IdleTime() const { return idle_; }

 private:
  static u64 Mask(u32 low, u32 high) { return static_cast<u64>(high) << 32 | low; }
  // Edges and repeats of one table of n inputs; `timers` run per input.
  void Edges(const u8* now, const u8* before, u8* pressed, u8* released, u8* trigger, u16* timers, u32 n,
             u32 elapsedMs) const;
  void FoldActions();
  // Spends what is down in the tables now (Update and SpendInputs).
  void WithholdDownInputs();

  u16 keyRepeat_[256] = {};
  u16 padRepeat_[kPadSlots][128] = {};
  u32 firstDelay_ = 400;
  u32 interval_ = 200;
  u8 messageKeys_[256] = {};
  u8 withheld_[256] = {};
  u8 keyTrigger_[256] = {};
  u8 keyReleased_[256] = {};
  IJoyStick* pads_[kPadSlots] = {};
  u8 padHeld_[kPadSlots][kPadInputs] = {};
  u8 padAnalog_[kPadSlots][kPadInputs] = {};
  u8 padPressed_[kPadSlots][kPadInputs] = {};
  u8 padTrigger_[kPadSlots][kPadInputs] = {};
  u8 padReleased_[kPadSlots][kPadInputs] = {};
  u8 padWithheld_[kPadSlots][kPadInputs] = {};
  // Action bits of the sources outside (AddActionBits) that a box spent, the
  // bits they held in this frame, and whether this frame spends theirs too.
  u64 externalWithheld_ = 0;
  u64 externalHeld_ = 0;
  bool spendExternal_ = false;
  // The dialog host's count of ended modal loops at the last Update.
  u32 modalEndsSeen_ = 0;
  u64 held_ = 0, pressed_ = 0, trigger_ = 0, released_ = 0;
  u8 analog_[64] = {};
  i32 clientWidth_ = 0;
  i32 clientHeight_ = 0;
  // Ordered by action mask; equal masks keep the order they were added in.
  std::multimap<u64, KeyCode> bindings_;
  u32 lastIdleTick_ = 0;
  bool idleClockStarted_ = false;
  u32 idle_ = 0;
};

// The program's input state (defined with the library's other global objects).
extern CInputPlus g_InputPlus;
