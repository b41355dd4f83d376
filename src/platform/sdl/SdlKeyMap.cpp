/*
 * Turns SDL's key positions and mouse button numbers into virtual-key codes without keeping any
 * state. Runs that are consecutive on both sides are shifted by arithmetic, and the remaining keys
 * go through a switch. The window's key events and its keyboard snapshot both use these functions,
 * so a key has the same code in either, and both skip a key that gives 0.
 */
#include "platform/sdl/SdlKeyMap.h"

#include <SDL2/SDL.h>

#include "platform/base/Keyboard.h"

namespace plat::sdl {

u32 VirtualKeyFromScancode(int sc) {
  // SDL numbers the letters in alphabetical order, so the distance from A carries over:
  // SDL_SCANCODE_C is 2 past A and gives 'A' + 2, which is 'C'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + static_cast<u32>(sc - SDL_SCANCODE_A);
  // SDL puts 0 after 9, while the character codes have it before 1. The run therefore stops at 9
  // and the switch handles 0; the keypad digits below are split in the same way.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + static_cast<u32>(sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return vk::kF1 + static_cast<u32>(sc - SDL_SCANCODE_F1);
  // F13 does not follow F12 in SDL's numbering, so this run needs its own base: F24 is 11 past F13
  // and gives 0x7C + 11 = 0x87.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 0x7C + static_cast<u32>(sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + static_cast<u32>(sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return vk::kReturn;
    case SDL_SCANCODE_ESCAPE: return vk::kEscape;
    case SDL_SCANCODE_BACKSPACE: return vk::kBack;
    case SDL_SCANCODE_TAB: return vk::kTab;
    case SDL_SCANCODE_SPACE: return vk::kSpace;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    // Shares its code with the backslash key, so a caller cannot tell the two apart by the result.
    case SDL_SCANCODE_NONUSHASH: return 0xDC;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_CAPSLOCK: return vk::kCapital;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_SCROLLLOCK: return vk::kScroll;
    case SDL_SCANCODE_PAUSE: return vk::kPause;
    case SDL_SCANCODE_INSERT: return vk::kInsert;
    case SDL_SCANCODE_HOME: return vk::kHome;
    case SDL_SCANCODE_PAGEUP: return vk::kPrior;
    case SDL_SCANCODE_DELETE: return vk::kDelete;
    case SDL_SCANCODE_END: return vk::kEnd;
    case SDL_SCANCODE_PAGEDOWN: return vk::kNext;
    case SDL_SCANCODE_RIGHT: return vk::kRight;
    case SDL_SCANCODE_LEFT: return vk::kLeft;
    case SDL_SCANCODE_DOWN: return vk::kDown;
    case SDL_SCANCODE_UP: return vk::kUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return vk::kNumLock;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_ENTER: return vk::kReturn;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_INTERNATIONAL1: return 0xE2;  // the "ro" key of Japanese keyboards
    case SDL_SCANCODE_INTERNATIONAL3: return 0xDC;  // the yen key
    case SDL_SCANCODE_INTERNATIONAL4: return 0x1C;  // convert
    case SDL_SCANCODE_INTERNATIONAL5: return 0x1D;  // no convert
    // Left and right stay apart here; callers that want the unsided code pass the result through
    // GenericVirtualKey.
    case SDL_SCANCODE_LCTRL: return vk::kLControl;
    case SDL_SCANCODE_LSHIFT: return vk::kLShift;
    case SDL_SCANCODE_LALT: return vk::kLMenu;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RCTRL: return vk::kRControl;
    case SDL_SCANCODE_RSHIFT: return vk::kRShift;
    case SDL_SCANCODE_RALT: return vk::kRMenu;
    case SDL_SCANCODE_RGUI: return 0x5C;
    default: return 0;
  }
}

// The keyboard snapshot uses the result as an array index without testing for 0, so each button
// from SDL_BUTTON_LEFT to SDL_BUTTON_X2 must keep a code.
u32 VirtualKeyFromMouseButton(int button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return vk::kLButton;
    case SDL_BUTTON_MIDDLE: return vk::kMButton;
    case SDL_BUTTON_RIGHT: return vk::kRButton;
    case SDL_BUTTON_X1: return vk::kXButton1;
    case SDL_BUTTON_X2: return vk::kXButton2;
    default: return 0;
  }
}

}  // namespace plat::sdl
