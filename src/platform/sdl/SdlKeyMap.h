#pragma once
// SDL's scancodes as the program's virtual-key codes (US and Japanese
// layouts by key position), and SDL's mouse buttons likewise.
#include "platform/base/Types.h"

namespace plat::sdl {

// The sided code for modifiers (0xA0..0xA5); 0 for keys without a code.
u32 VirtualKeyFromScancode(int scancode);
// vk::kLButton, kMButton, kRButton, kXButton1, kXButton2; 0 for others.
u32 VirtualKeyFromMouseButton(int button);

}  // namespace plat::sdl
