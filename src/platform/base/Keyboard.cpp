/*
 * Keeps the process-wide keyboard source in an atomic pointer, maps sided modifier keys to their
 * generic codes, and implements the source set by hand. That source holds down and toggle states
 * in separate arrays, which its setters write and Snapshot and IsToggled read.
 */
#include "platform/base/Keyboard.h"

#include <atomic>
#include <cstring>

namespace plat {
namespace {
std::atomic<KeyboardSource*> g_source{nullptr};
}  // namespace

KeyboardSource* GetKeyboardSource() { return g_source.load(); }
void SetKeyboardSource(KeyboardSource* source) { g_source.store(source); }

u32 GenericVirtualKey(u32 key) {
  switch (key) {
    case vk::kLShift:
    case vk::kRShift: return vk::kShift;
    case vk::kLControl:
    case vk::kRControl: return vk::kControl;
    case vk::kLMenu:
    case vk::kRMenu: return vk::kMenu;
    default: return key;
  }
}

void InjectedKeyboard::Snapshot(u8 state[256]) { std::memcpy(state, state_, sizeof state_); }
bool InjectedKeyboard::IsToggled(u32 key) { return key < 256 && toggled_[key]; }
void InjectedKeyboard::SetDown(u32 key, bool down) {
  // Codes of 256 and above are ignored.
  if (key < 256) state_[key] = down ? 0x80 : 0;
}
void InjectedKeyboard::SetToggled(u32 key, bool on) {
  if (key < 256) toggled_[key] = on;
}
// Toggle states are kept, so a lock key stays on.
void InjectedKeyboard::ReleaseAll() { std::memset(state_, 0, sizeof state_); }

}  // namespace plat
