#pragma once
// The events of the main window, as its window procedure receives them. Both
// backends (a real window through SDL, and the headless one that tests and
// CI drive) translate what they get into these kinds, so the program above
// never sees a window system's own events.
#include <string>

#include "platform/base/Types.h"

namespace plat {

enum class EventKind : u8 {
  None,
  Activate,          // `active`: the window gained (true) or lost the keyboard focus
  Size,              // `sizeType` (restored, minimised, maximised), client `width` x `height`
  Move,              // client origin moved to (`x`, `y`) on the screen
  KeyDown,           // `key`: virtual-key code (generic Shift/Ctrl/Alt: 0x10..0x12); `repeat`, `altDown`
  KeyUp,             // as KeyDown
  MouseMove,         // (`x`, `y`) in client coordinates
  MouseButtonDown,   // `key`: vk::kLButton, kRButton, kMButton, kXButton1, kXButton2; (`x`, `y`)
  MouseButtonUp,     // as MouseButtonDown
  MouseWheel,        // `delta`: 120 per notch, positive away from the user; (`x`, `y`)
  MouseLeave,        // the cursor left the client area
  Timer,             // `timerId` fell due
  Close,             // the close box: the program decides whether to end
  CompositionStart,  // the input method started composing
  Composition,       // `text`: the text being composed, `cursor`: caret within it (UTF-16 units)
  CompositionEnd,    // composing ended (after its result, if any)
  TextInput,         // `text`: committed text (the composition's result, or typed characters)
  ProgramMessage,    // `message` 0x8001..0x8003 from the program queue, with `wParam`, `lParam`
  ToggleFullScreen,  // message 0x8000 of the program queue
  Maximise,          // the window's maximise button (the program toggles the screen mode)
  DisplayChange,     // the desktop changed; `bitsPerPixel` is its colour depth
  Expose,            // the window's contents must be shown again
};

// Size types of a Size event (the classic numbers).
namespace sizetype {
constexpr u32 kRestored = 0, kMinimised = 1, kMaximised = 2;
}

struct Event {
  EventKind kind = EventKind::None;
  u32 key = 0;
  bool repeat = false;
  bool altDown = false;  // Alt was held (a "system" key)
  bool active = false;
  i32 x = 0, y = 0;
  i32 width = 0, height = 0;
  i32 delta = 0;
  u32 sizeType = 0;
  u32 timerId = 0;
  u32 bitsPerPixel = 0;
  u32 message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::u16string text{};
  i32 cursor = 0;
};

// The name of a kind, for test messages and traces.
const char* EventKindName(EventKind kind);

}  // namespace plat
