/*
 * Turns keyboard, mouse-button and pad states into held, pressed, released and repeating trigger
 * flags, and folds them through the key bindings into 64-bit action masks. Update does this once a
 * frame: it merges the device reading with keys noted from window messages, hides withheld inputs,
 * compares with the previous state and calls FoldActions. Outside sources add their bits after
 * that, since folding starts from zero, and ClearFrame then drops the press and trigger bits.
 * Inputs down when a box ended, or spent by SpendInputs, stay hidden until they are let go.
 */
#include "Lib/app/InputPlus.h"

#include <algorithm>
#include <cstring>

#include "Lib/app/Trace.h"
#include "platform/posix/Clock.h"
#include "platform/ui/Host.h"

namespace {
constexpr u32 kMouseKeys[] = {plat::vk::kLButton, plat::vk::kRButton, plat::vk::kMButton, plat::vk::kXButton1,
                              plat::vk::kXButton2};
constexpr u32 kLockKeys[] = {plat::vk::kCapital, plat::vk::kNumLock, plat::vk::kScroll};
// Action bits 0..2 are the mouse-button actions: while one is held the cursor stays in the client area.
constexpr u64 kMouseButtonActions = 0x7;

bool IsLockKey(u32 key) { return std::find(std::begin(kLockKeys), std::end(kLockKeys), key) != std::end(kLockKeys); }

void ReadKeys(u8 state[256]) {
  plat::KeyboardSource* source = plat::GetKeyboardSource();
  if (source != nullptr) {
    source->Snapshot(state);
  } else {
    std::memset(state, 0, 256);
  }
}
}  // namespace

// --------------------------------------------------------------------- CInput

void CInput::SetMousePosition(u32 packed) {
  // Each half is signed, so positions left of or above the client area stay negative: 0x0005FFFE
  // is x -2, y 5.
  mouseX_ = static_cast<i16>(packed & 0xFFFF);
  mouseY_ = static_cast<i16>(packed >> 16);
}

void CInput::ReadKeyboard() {
  u8 before[256];
  std::memcpy(before, keyState_, sizeof before);
  ReadKeys(keyState_);
  for (int k = 0; k < 256; ++k) {
    // Reduced to the down bit before it is compared, so a press is exactly 0x80 or 0.
    keyState_[k] &= 0x80;
    keyPressed_[k] = keyState_[k] & ~before[k];
  }
}

// ----------------------------------------------------------------- CInputPlus

CInputPlus::CInputPlus() : modalEndsSeen_(plat::ui::ModalEnds()) {}

void CInputPlus::SetKeyRepeat(u32 firstMs, u32 intervalMs) {
  firstDelay_ = firstMs;
  interval_ = intervalMs;
}

void CInputPlus::OnKeyDown(u32 key, intptr_t) {
  // Remembered until the next Update, so a key pressed and let go between two frames still gives
  // one press.
  if (key < 256) messageKeys_[key] = 0x80;
}

void CInputPlus::WithholdKey(u32 key) {
  // Takes effect at the next Update; the current frame's flags stay as they are.
  if (key < 256) withheld_[key] = 1;
}

void CInputPlus::SpendInputs() {
  WithholdDownInputs();
  // FoldActions rebuilds the action masks from these arrays, so they must be empty before it runs.
  std::memset(keyPressed_, 0, sizeof keyPressed_);
  std::memset(keyTrigger_, 0, sizeof keyTrigger_);
  std::memset(keyReleased_, 0, sizeof keyReleased_);
  std::memset(padPressed_, 0, sizeof padPressed_);
  std::memset(padTrigger_, 0, sizeof padTrigger_);
  std::memset(padReleased_, 0, sizeof padReleased_);
  // The outside sources' bits of this frame go with the refold.
  externalWithheld_ |= externalHeld_;
  // Bits that sources add later in this frame are spent as well, until ClearFrame resets the flag.
  spendExternal_ = true;
  FoldActions();
}

void CInputPlus::WithholdDownInputs() {
  // A lock key reads as down while it is on: a state, not a press.
  for (u32 k = 0; k < 256; ++k) {
    if ((keyState_[k] & 0x80) == 0 || IsLockKey(k)) continue;
    withheld_[k] = 1;
    // With the state cleared too, the next Update sees no earlier press, so letting the key go
    // gives no release edge.
    keyState_[k] = 0;
  }
  for (u32 slot = 0; slot < kPadSlots; ++slot) {
    for (u32 i = 0; i < kPadInputs; ++i) {
      if ((padHeld_[slot][i] & 0x80) == 0) continue;
      padWithheld_[slot][i] = 1;
      padHeld_[slot][i] = padAnalog_[slot][i] = 0;
    }
  }
}

void CInputPlus::OnMouseButtonDown(u32 message, uintptr_t, intptr_t) {
  if (message == wm::kLButtonDown) messageKeys_[plat::vk::kLButton] = 0x80;
  if (message == wm::kRButtonDown) messageKeys_[plat::vk::kRButton] = 0x80;
  if (message == wm::kMButtonDown) messageKeys_[plat::vk::kMButton] = 0x80;
  idle_ = 0;
}

void CInputPlus::UpdateIdleTime() {
  const u32 now = plat::TickMs();
  if (!idleClockStarted_) {
    // The idle clock starts with the first update, not at construction, so
    // that building the global object reads no clock.
    idleClockStarted_ = true;
    lastIdleTick_ = now;
    return;
  }
  // Limiting the step first bounds the sum below, however long the gap between two updates was.
  const u32 step = std::min(now - lastIdleTick_, kIdleLimit);
  lastIdleTick_ = now;
  idle_ = std::min(idle_ + step, kIdleLimit);
}

bool CInputPlus::SetClientSize(i32 width, i32 height) {
  clientWidth_ = width;
  clientHeight_ = height;
  return width >= 0 && height >= 0;
}

bool CInputPlus::SetPadDevice(u32 slot, IJoyStick* device) {
  // Null is refused here; ClearPadDevice is the way to empty a slot.
  if (slot >= kPadSlots || device == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  pads_[slot] = device;
  return true;
}

bool CInputPlus::ClearPadDevice(u32 slot) {
  if (slot >= kPadSlots) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  pads_[slot] = nullptr;
  return true;
}

void CInputPlus::ClearAllPadDevices() { std::fill(std::begin(pads_), std::end(pads_), nullptr); }

void CInputPlus::SetMousePosition(u32 packed) {
  const i32 oldX = mouseX_, oldY = mouseY_;
  CInput::SetMousePosition(packed);
  // Uses the actions of the last fold. In a client area 640 wide, x 700 becomes 639 and x -5
  // becomes 0; the outer maximum also gives 0 when the width is 0.
  if ((held_ & kMouseButtonActions) != 0) {
    mouseX_ = std::max(std::min(mouseX_, clientWidth_ - 1), 0);
    mouseY_ = std::max(std::min(mouseY_, clientHeight_ - 1), 0);
  }
  // Compared after the clamping, so a drag that pushes further past the border does not count as
  // activity.
  if (mouseX_ != oldX || mouseY_ != oldY) idle_ = 0;
}

// Finds the edges of `n` inputs and runs their repeat timers. A trigger comes with the press and
// again whenever the timer runs out. With a first delay of 250, an interval of 50 and 16 ms
// counted per frame, the first repeat comes 16 frames after the press (256 ms) and later ones
// every 4 frames (64 ms), as the overshoot is not carried over. An interval of 0 triggers on every
// held frame after the first delay.
void CInputPlus::Edges(const u8* now, const u8* before, u8* pressed, u8* released, u8* trigger, u16* timers, u32 n,
                       u32 elapsedMs) const {
  const i32 elapsed = static_cast<i32>(std::min(elapsedMs, kElapsedLimit));
  for (u32 k = 0; k < n; ++k) {
    pressed[k] = now[k] & ~before[k] & 0x80;
    released[k] = before[k] & ~now[k] & 0x80;
    trigger[k] = pressed[k];
    if ((now[k] & before[k] & 0x80) != 0) {
      // Signed, so that a frame longer than the time left goes below zero and does not wrap.
      const i32 left = static_cast<i32>(timers[k]) - elapsed;
      if (left <= 0) {
        timers[k] = static_cast<u16>(std::min<u32>(interval_, 0xFFFF));
        trigger[k] = 0x80;
      } else {
        timers[k] = static_cast<u16>(left);
      }
    } else {
      // Reloaded in every frame that is not a continued hold, so each new press starts with the
      // full first delay.
      timers[k] = static_cast<u16>(std::min<u32>(firstDelay_, 0xFFFF));
    }
  }
}

void CInputPlus::Update(bool readDevices, bool suppressMousePresses, u32 elapsedMs, bool padsEnabled,
                        bool maskPadInputs12To15) {
  u8 before[256];
  std::memcpy(before, keyState_, sizeof before);
  if (readDevices) {
    ReadKeys(keyState_);
  } else {
    // An unread keyboard counts as all keys up, so keys held until now give a release edge.
    std::memset(keyState_, 0, sizeof keyState_);
  }
  plat::KeyboardSource* source = plat::GetKeyboardSource();
  // The toggle state replaces the reading: a lock key that is switched on counts as held until it
  // is switched off.
  for (u32 k : kLockKeys) keyState_[k] = source != nullptr && source->IsToggled(k) ? 0x80 : 0;
  for (int k = 0; k < 256; ++k) keyState_[k] |= messageKeys_[k] & 0x80;
  std::memset(messageKeys_, 0, sizeof messageKeys_);
  // A modal loop of the dialog host (a box over the game) ended since the
  // last read: what was down as it ended answered it. The state before the
  // box is forgotten with it, so neither a key let go during the box nor
  // one the box spent gives an edge now.
  const u32 modalEnds = plat::ui::ModalEnds();
  // Compares a running count, so several boxes since the last update are handled as one.
  const bool boxEnded = modalEnds != modalEndsSeen_;
  modalEndsSeen_ = modalEnds;
  if (boxEnded) {
    u8 down[256];
    plat::ui::KeysDownAtModalEnd(down);
    for (u32 k = 0; k < 256; ++k) {
      if (IsLockKey(k)) continue;
      if (down[k] & 0x80) withheld_[k] = 1;
      before[k] = 0;
    }
  }
  // A withheld key is let go only once the keyboard is read and shows it up:
  // unread (the window inactive) it may still be held.
  for (int k = 0; k < 256; ++k) {
    if (!withheld_[k]) continue;
    if (readDevices && (keyState_[k] & 0x80) == 0) withheld_[k] = 0;
    keyState_[k] = 0;
  }
  // Stands after the withholding loop, so that a withheld button is let go by its real state and
  // not because the pointer left the window. A drag that holds a mouse-button action stays inside
  // through the clamping in SetMousePosition.
  if (mouseX_ < 0 || mouseX_ >= clientWidth_ || mouseY_ < 0 || mouseY_ >= clientHeight_)
    for (u32 k : kMouseKeys) keyState_[k] = 0;
  for (int k = 0; k < 256; ++k) keyState_[k] &= 0x80;
  Edges(keyState_, before, keyPressed_, keyReleased_, keyTrigger_, keyRepeat_, 256, elapsedMs);
  if (suppressMousePresses) {
    // The click that activated the window neither presses nor triggers.
    for (u32 k : kMouseKeys) {
      // Removes only triggers that came from a new press; repeats of a button already held remain.
      // It needs keyPressed_ before the next line clears it. The button still counts as held.
      keyTrigger_[k] &= static_cast<u8>(~keyPressed_[k]);
      keyPressed_[k] = 0;
    }
  }

  if (padsEnabled) {
    for (u32 slot = 0; slot < kPadSlots; ++slot) {
      if (pads_[slot] == nullptr) continue;
      u8 previous[kPadInputs];
      std::memcpy(previous, padHeld_[slot], kPadInputs);
      // A pad that fails to read is treated like one not read: all its inputs are up.
      if (!readDevices || !pads_[slot]->Read(padHeld_[slot], padAnalog_[slot])) {
        std::memset(padHeld_[slot], 0, kPadInputs);
        std::memset(padAnalog_[slot], 0, kPadInputs);
      }
      // Masked before the edges are taken, so an input that was held when the mask came on gives a
      // release.
      if (maskPadInputs12To15)
        for (u32 i = 12; i <= 15; ++i) padHeld_[slot][i] = padAnalog_[slot][i] = 0;
      for (u32 i = 0; i < kPadInputs; ++i) padHeld_[slot][i] &= 0x80;
      // Pads answer no modal box, but one held through it was held behind it.
      if (boxEnded) {
        std::memset(previous, 0, sizeof previous);
        for (u32 i = 0; i < kPadInputs; ++i)
          if (padHeld_[slot][i]) padWithheld_[slot][i] = 1;
      }
      for (u32 i = 0; i < kPadInputs; ++i) {
        if (!padWithheld_[slot][i]) continue;
        if (padHeld_[slot][i] == 0) {
          padWithheld_[slot][i] = 0;
        } else {
          padHeld_[slot][i] = padAnalog_[slot][i] = 0;
        }
      }
      Edges(padHeld_[slot], previous, padPressed_[slot], padReleased_[slot], padTrigger_[slot], padRepeat_[slot],
            kPadInputs, elapsedMs);
    }
  } else {
    std::memset(padHeld_, 0, sizeof padHeld_);
    std::memset(padWithheld_, 0, sizeof padWithheld_);
    std::memset(padPressed_, 0, sizeof padPressed_);
    std::memset(padTrigger_, 0, sizeof padTrigger_);
    std::memset(padReleased_, 0, sizeof padReleased_);
  }
  // After a box, bits that outside sources report in this frame count as held behind it;
  // AddActionBits withholds them.
  spendExternal_ = boxEnded;
  FoldActions();
}

void CInputPlus::FoldActions() {
  // Everything is rebuilt, so bits and levels added from outside before this point are lost.
  held_ = pressed_ = trigger_ = released_ = 0;
  std::memset(analog_, 0, sizeof analog_);
  for (const auto& [mask, key] : bindings_) {
    // Device 0 is the keyboard with the mouse buttons; device 1 is pad slot 0, and so on. Edges
    // belong to the single key, so an action bound to two keys can be pressed again by the second
    // while the first still holds it.
    if (key.device == 0) {
      if (keyState_[key.code]) held_ |= mask;
      if (keyPressed_[key.code]) pressed_ |= mask;
      if (keyTrigger_[key.code]) trigger_ |= mask;
      if (keyReleased_[key.code]) released_ |= mask;
      continue;
    }
    if (key.device > kPadSlots || key.code >= kPadInputs) continue;
    const u32 row = key.device - 1u;
    if (padHeld_[row][key.code]) held_ |= mask;
    if (padPressed_[row][key.code]) pressed_ |= mask;
    if (padTrigger_[row][key.code]) trigger_ |= mask;
    if (padReleased_[row][key.code]) released_ |= mask;
    const u8 level = padAnalog_[row][key.code];
    // An action bound to several inputs takes the strongest level.
    for (int bit = 0; bit < 64; ++bit)
      if ((mask >> bit) & 1) analog_[bit] = std::max(analog_[bit], level);
  }
}

void CInputPlus::ClearFrame() {
  std::memset(keyPressed_, 0, sizeof keyPressed_);
  std::memset(keyTrigger_, 0, sizeof keyTrigger_);
  // held_ and released_ keep their values until the next fold.
  pressed_ = 0;
  trigger_ = 0;
  // An outside source's spent bit is let go once it no longer holds it.
  externalWithheld_ &= externalHeld_;
  externalHeld_ = 0;
  spendExternal_ = false;
}

bool CInputPlus::AddKeyAssign(u32 maskLow, u32 maskHigh, const KeyCode* key) {
  if (key == nullptr || key->device > kMaxDevice) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  bindings_.emplace(Mask(maskLow, maskHigh), *key);
  return true;
}

bool CInputPlus::AddKeyAssignPacked(u32 maskLow, u32 maskHigh, u8 device, u8 code) {
  const KeyCode key{device, code};
  return AddKeyAssign(maskLow, maskHigh, &key);
}

void CInputPlus::ClearKeyAssign() { bindings_.clear(); }

void CInputPlus::AddActionBits(u32 heldLow, u32 heldHigh, u32 pressedLow, u32 pressedHigh, u32 triggerLow,
                               u32 triggerHigh, u32 releasedLow, u32 releasedHigh) {
  const u64 held = Mask(heldLow, heldHigh);
  // Noted before any filtering, because ClearFrame needs to know what the source really holds.
  externalHeld_ |= held;
  if (spendExternal_) externalWithheld_ |= held;
  const u64 spent = externalWithheld_;
  held_ |= held & ~spent;
  pressed_ |= Mask(pressedLow, pressedHigh) & ~spent;
  trigger_ |= Mask(triggerLow, triggerHigh) & ~spent;
  // The release of a spent bit is swallowed too: the bit stays withheld through the frame in which
  // the source stops holding it, as only ClearFrame lets it go.
  released_ |= Mask(releasedLow, releasedHigh) & ~spent;
}

void CInputPlus::SetAnalogLevel(u32 maskLow, u32 maskHigh, u8 level) {
  const u64 mask = Mask(maskLow, maskHigh);
  // Raises levels and never lowers them; the next fold sets them back to 0.
  for (int bit = 0; bit < 64; ++bit)
    if ((mask >> bit) & 1) analog_[bit] = std::max(analog_[bit], level);
}

u8 CInputPlus::GetAnalogLevel(u64 mask) const {
  // Only the lowest set bit counts: mask 0x6 reads the level of bit 1. An empty mask gives 0.
  for (int bit = 0; bit < 64; ++bit)
    if ((mask >> bit) & 1) return analog_[bit];
  return 0;
}

// Maps 0..255 to 0..1, so 255 gives exactly 1.0 and 51 about 0.2.
float CInputPlus::GetAnalogLevelF(u64 mask) const { return static_cast<float>(GetAnalogLevel(mask)) / 255.0f; }
