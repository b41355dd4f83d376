#pragma once
// The event protocol of the item toolkit: the message numbers every item
// procedure receives, the parameter record of each message, the notices that
// forms send up to their parents (message 9), and the input action bits the
// toolkit reads.
//
// An event procedure is a plain function:
//   i32 Proc(CItem* item, u32 message, void* param, void* userData);
// It handles what it knows and passes the rest to GsUIF::DefaultItemProc.
#include <cstdint>

#include "platform/base/Types.h"

namespace GsUIF {

class CItem;
class CControl;

// ---- messages ----
constexpr u32 kMsgCreate = 1;       // param: creation data; 0 refuses the item
constexpr u32 kMsgDestroy = 2;      // param: null
constexpr u32 kMsgInput = 3;        // param: InputWords
constexpr u32 kMsgPointer = 4;      // param: PointerParam
constexpr u32 kMsgWheel = 5;        // param: WheelParam
constexpr u32 kMsgFocusLost = 6;    // param: the item that gets the focus (CItem*); nonzero vetoes
constexpr u32 kMsgFocusGot = 7;     // param: FocusGotParam; nonzero vetoes
constexpr u32 kMsgHitTest = 8;      // param: HitPoint; nonzero: the point is on the item
constexpr u32 kMsgNotice = 9;       // param: ItemNotice
constexpr u32 kMsgFocusEnter = 12;  // param: FocusEnterParam
constexpr u32 kMsgNavTarget = 13;   // param: NavTargetParam
constexpr u32 kMsgQuery = 15;       // param: u16 answer
constexpr u32 kMsgDebugDraw = 16;   // param: DebugCanvas

// ---- action bits of the input words ----
namespace action {
constexpr u32 LeftClick = 0x1, RightClick = 0x2, MiddleClick = 0x4, Up = 0x8, Down = 0x10, Left = 0x20, Right = 0x40,
              Decide = 0x80, Cancel = 0x100, Cancel2 = 0x200;
constexpr u32 MouseButtons = LeftClick | RightClick | MiddleClick;
}  // namespace action

// ---- notice codes (ItemNotice::code) ----
namespace notice {
constexpr u32 FocusByPointer = 2, FocusByKey = 3, Pressed = 4, Repeat = 5, PressedLeft = 6, FocusLost = 7,
              FocusEntering = 8, FocusLeaving = 9, Input = 10, Clicked = 11, Decided = 12, Cancelled = 16,
              PartActive = 17, PartHeld = 18, PartLeft = 19, PartInactive = 20, ValueChanged = 21,
              OptionCursor = 23, OptionPressed = 24, OptionLeft = 25, OptionUncursor = 26, OptionSelectedByPointer = 27,
              OptionSelectedByKey = 28;
}  // namespace notice

// ---- parameter records ----
struct InputWords {
  u32 held = 0, pressed = 0, repeat = 0, released = 0;
  bool Any() const { return (held | pressed | repeat | released) != 0; }
};

struct PointerParam {
  i32 x = 0, y = 0;
  u8 inside = 0;
};

struct WheelParam {
  i32 notches = 0, lines = 0;
};

struct FocusGotParam {
  CItem* previous = nullptr;
  u8 byPointer = 0;
};

struct HitPoint {
  i32 x = 0, y = 0;
};

struct FocusEnterParam {
  u8 fromEnd = 0;
  u8 repeat = 0;
  u8 reserved[2] = {};
  CItem* target = nullptr;
};

// Direction codes of message 13.
namespace navdir {
constexpr u32 Up = 0x000, Down = 0x100, Left = 0x200, Right = 0x300;
}

struct NavTargetParam {
  u32 direction = 0;
  CItem* target = nullptr;
  CItem* source = nullptr;
};

// A notice from a child; the same record travels up the tree. The words
// after the item depend on the code (see the notice table): items are
// stored as pointers, flags and numbers as integers.
struct ItemNotice {
  u32 code = 0;
  CItem* item = nullptr;
  uintptr_t word[4] = {};

  CItem* ItemWord(u32 i) const { return reinterpret_cast<CItem*>(word[i]); }
  i32 IntWord(u32 i) const { return static_cast<i32>(static_cast<intptr_t>(word[i])); }
};

}  // namespace GsUIF
