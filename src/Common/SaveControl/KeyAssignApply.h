#pragma once
// Hands the key assignment to the input state (keyboard, mouse and
// DirectInput pads) and to the XInput key map, together with the fixed mouse
// bindings and the mouse-button actions of the settings record.
//
// Input needs ClearKeyAssign() and AddKeyAssignPacked(mask low, mask high,
// device, key code); KeyMap needs Add(mask low, mask high, button bits).
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/360Controller.h"

// Virtual-key codes of the mouse buttons and the commands they always drive.
constexpr u32 kVkLeftButton = 1;
constexpr u32 kVkRightButton = 2;
constexpr u32 kVkMiddleButton = 4;
constexpr u64 kCommandLeftClick = 0x1;
constexpr u64 kCommandRightClick = 0x2;
constexpr u64 kCommandMiddleClick = 0x4;

// The button bit of an XInput pad button number: 0..9 give 0x1..0x200,
// 10..23 give 0x1000..0x2000000, other numbers 0.
constexpr u32 XInputButtonBits(u32 button) { return PadButtonIndexToMask(button); }

template <class Input, class KeyMap>
bool ApplyKeyAssign(Input* input, KeyMap* keyMap, const CKeyAssignInfo* set) {
  if (!input || !keyMap || !set) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  auto add = [input](u64 mask, u32 device, u32 key) {
    input->AddKeyAssignPacked(static_cast<u32>(mask), static_cast<u32>(mask >> 32), static_cast<u8>(device),
                              static_cast<u8>(key));
  };
  input->ClearKeyAssign();
  add(kCommandLeftClick, kKeyDeviceKeyboard, kVkLeftButton);
  add(kCommandRightClick, kKeyDeviceKeyboard, kVkRightButton);
  add(kCommandMiddleClick, kKeyDeviceKeyboard, kVkMiddleButton);
  // The right and middle buttons also open the menu or toggle the window, as
  // the settings choose; without a right-button action neither is bound.
  const u64 right = ClickActionToCommandMask(g_SystemInf.GetOptionC8());
  const u64 middle = ClickActionToCommandMask(g_SystemInf.GetOptionC9());
  if (right != 0) {
    add(right, kKeyDeviceKeyboard, kVkRightButton);
    if (middle != 0) add(middle, kKeyDeviceKeyboard, kVkMiddleButton);
  }
  for (const KeyAssignEntry& e : set->Entries()) {
    if (e.key.IsPlaceholder()) continue;
    const u32 device = KeyCodeDevice(e.key.code);
    const u32 key = KeyCodeKey(e.key.code);
    if (device <= kKeyDeviceLastDirectInput) {
      add(e.mask, device, key);
    } else if (device <= kKeyDeviceLastXInput) {
      keyMap->Add(static_cast<u32>(e.mask), static_cast<u32>(e.mask >> 32), XInputButtonBits(key));
    }
  }
  return true;
}

class CInputPlus;
// The key assignment for the program's own input state and pad key map.
bool ApplyKeyAssign(CInputPlus* input, C360KeyMap* keyMap, const CKeyAssignInfo* set);
