/*
 * Holds the installed joystick provider in an atomic pointer, so setting and reading it need no
 * lock, and implements the scripted joystick. Push and SetState feed two independent stores:
 * GetData drains the first, GetState copies the second. Both reads are refused until Acquire has
 * succeeded. The scripted joystick has no lock of its own.
 */
#include "platform/pads/Joystick.h"

#include <atomic>

namespace plat::pads {
namespace {
std::atomic<JoyProvider*> g_provider{nullptr};
}

void SetJoyProvider(JoyProvider* provider) { g_provider.store(provider); }
JoyProvider* GetJoyProvider() { return g_provider.load(); }

FakeJoystick::FakeJoystick(std::u16string name, u32 type, bool forceFeedback)
    : name_(std::move(name)), type_(type), forceFeedback_(forceFeedback) {}

void FakeJoystick::SetState(const JoyState& state) { state_ = state; }

// At 32 entries the oldest makes room first: after 33 unread pushes, entries 2 to 33 remain and
// the next GetData on an acquired device reports the overflow once.
void FakeJoystick::Push(u32 offset, u32 data) {
  if (buffer_.size() == kJoyBufferSize) {
    buffer_.pop_front();
    overflow_ = true;
  }
  buffer_.push_back({offset, data, 0, ++sequence_});
}

void FakeJoystick::LoseFor(u32 acquires) { lost_ = acquires; }
void FakeJoystick::Unplug() { unplugged_ = true; }

// Refused attempts are counted as well. After LoseFor(2), two calls answer InputLost and the third
// acquires; Poll does not use up the count.
HRESULT FakeJoystick::Acquire() {
  ++acquires_;
  if (unplugged_) return joyhr::Unplugged;
  if (lost_ > 0) {
    --lost_;
    return joyhr::InputLost;
  }
  acquired_ = true;
  return hr::Ok;
}

HRESULT FakeJoystick::Poll() {
  if (unplugged_) return joyhr::Unplugged;
  if (!acquired_ || lost_ > 0) return joyhr::InputLost;
  return hr::Ok;
}

HRESULT FakeJoystick::GetState(JoyState* state) {
  if (!acquired_) return joyhr::NotAcquired;
  *state = state_;
  return hr::Ok;
}

HRESULT FakeJoystick::GetData(JoyEvent* events, u32* count) {
  if (!acquired_) {
    *count = 0;
    return lost_ > 0 ? joyhr::InputLost : joyhr::NotAcquired;
  }
  u32 n = 0;
  while (n < *count && !buffer_.empty()) {
    events[n++] = buffer_.front();
    buffer_.pop_front();
  }
  *count = n;
  if (overflow_) {
    overflow_ = false;
    return joyhr::BufferOverflow;
  }
  return hr::Ok;
}

HRESULT FakeJoystick::CreateEffect() {
  if (!forceFeedback_) return hr::NotImpl;
  effects_.push_back({EffectCall::Create});
  return hr::Ok;
}
HRESULT FakeJoystick::SetEffect(i32 x, i32 y, u32 magnitude) {
  effects_.push_back({EffectCall::Set, x, y, magnitude});
  return hr::Ok;
}
HRESULT FakeJoystick::StopEffect() {
  effects_.push_back({EffectCall::Stop});
  return hr::Ok;
}
void FakeJoystick::UnloadEffect() { effects_.push_back({EffectCall::Unload}); }

}  // namespace plat::pads
