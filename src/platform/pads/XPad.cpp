/*
 * Keeps the installed pad source in an atomic pointer and implements the scripted pad. The pad's
 * methods take one mutex, so one thread may script it while another reads. Held state stays until
 * replaced, while taps gather in a separate word that a successful read empties.
 */
#include "platform/pads/XPad.h"

#include <atomic>

namespace plat::pads {
namespace {
std::atomic<XPadSource*> g_source{nullptr};
}

void SetXPadSource(XPadSource* source) { g_source.store(source); }
XPadSource* GetXPadSource() { return g_source.load(); }

void FakeXPad::SetConnected(bool on) {
  std::lock_guard g(lock_);
  connected_ = on;
}
void FakeXPad::Hold(u16 buttons) {
  std::lock_guard g(lock_);
  state_.buttons = buttons;
}
void FakeXPad::Tap(u16 buttons) {
  std::lock_guard g(lock_);
  tapped_ |= buttons;
}
void FakeXPad::SetSticks(i16 lx, i16 ly, i16 rx, i16 ry) {
  std::lock_guard g(lock_);
  state_.leftX = lx;
  state_.leftY = ly;
  state_.rightX = rx;
  state_.rightY = ry;
}
void FakeXPad::SetTriggers(u8 left, u8 right) {
  std::lock_guard g(lock_);
  state_.leftTrigger = left;
  state_.rightTrigger = right;
}
std::vector<XPadVibration> FakeXPad::Rumbles() const {
  std::lock_guard g(lock_);
  return rumbles_;
}
u32 FakeXPad::Reads() const {
  std::lock_guard g(lock_);
  return reads_;
}

// Refused reads are counted too, but leave the taps for a later successful one. The packet number
// is the read count, so it changes even when the buttons do not.
u32 FakeXPad::GetState(u32 index, XPadState* state) {
  std::lock_guard g(lock_);
  ++reads_;
  if (!connected_ || index != 0) return kXPadNotConnected;
  *state = state_;
  state->buttons |= tapped_;
  state->packet = reads_;
  tapped_ = 0;
  return 0;
}

u32 FakeXPad::SetState(u32 index, const XPadVibration* vibration) {
  std::lock_guard g(lock_);
  if (!connected_ || index != 0) return kXPadNotConnected;
  rumbles_.push_back(*vibration);
  return 0;
}

}  // namespace plat::pads
