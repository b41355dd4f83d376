#pragma once
// The keyboard and mouse buttons as the program reads them: 256 key states by
// Windows virtual-key code (bit 7 = down), plus the toggle state of the lock
// keys. The key numbers are stored in the system file's key assignment, so
// they are a file format and keep their classic values.
//
// The window layer installs the source that reads the real devices; until it
// does (and in tests), every key reads as up unless an InjectedKeyboard says
// otherwise.
#include "platform/base/Types.h"

namespace plat {

namespace vk {
constexpr u32 kLButton = 0x01, kRButton = 0x02, kCancel = 0x03, kMButton = 0x04, kXButton1 = 0x05,
              kXButton2 = 0x06, kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
              kMenu = 0x12, kPause = 0x13, kCapital = 0x14, kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21,
              kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
              kInsert = 0x2D, kDelete = 0x2E, kF1 = 0x70, kF12 = 0x7B, kNumLock = 0x90, kScroll = 0x91,
              kLShift = 0xA0, kRShift = 0xA1, kLControl = 0xA2, kRControl = 0xA3, kLMenu = 0xA4, kRMenu = 0xA5;
// Letters and digits are their ASCII upper-case codes ('A' = 0x41, '0' = 0x30).
}  // namespace vk

// The generic code of a sided modifier (kLShift -> kShift, kRMenu -> kMenu, ...);
// other codes unchanged.
u32 GenericVirtualKey(u32 key);

class KeyboardSource {
 public:
  virtual ~KeyboardSource() = default;
  // Fills 256 states, bit 7 set for a key or mouse button that is down.
  virtual void Snapshot(u8 state[256]) = 0;
  // Whether a lock key (Caps, Num, Scroll Lock) is toggled on.
  virtual bool IsToggled(u32 key) = 0;
};

// The source in use; null reads every key as up and no lock key as toggled.
KeyboardSource* GetKeyboardSource();
// Installs a source (null: none). The caller keeps ownership.
void SetKeyboardSource(KeyboardSource* source);

// A source whose keys are set by hand: the headless backend and tests.
class InjectedKeyboard : public KeyboardSource {
 public:
  void Snapshot(u8 state[256]) override;
  bool IsToggled(u32 key) override;
  void SetDown(u32 key, bool down);
  void SetToggled(u32 key, bool on);
  void ReleaseAll();

 private:
  u8 state_[256] = {};
  bool toggled_[256] = {};
};

}  // namespace plat
