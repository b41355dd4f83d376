/*
 * A 32-bit mask of pending events and a flag for the one being handled, both under one mutex, pass
 * events from signalling threads to a single taker. Signal sets a bit, WaitAny takes one and
 * raises the flag, and Acknowledge lowers it. One condition variable serves both directions, so
 * wake-ups use notify_all and each waiter rechecks its own predicate.
 */
#include "platform/audio/EventSet.h"

#include <bit>
#include <chrono>

namespace plat::audio {

// The clamp keeps the shift in 1u << i below 32, because indices are checked against count_.
EventSet::EventSet(u32 count) : count_(count > kMaxEvents ? kMaxEvents : count) {}

void EventSet::Signal(u32 i) {
  if (i >= count_) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    pending_ |= 1u << i;
  }
  cv_.notify_all();
}

u32 EventSet::WaitAny(u32 timeoutMs) {
  std::unique_lock<std::mutex> lock(m_);
  handling_ = false;
  cv_.notify_all();
  auto ready = [this] { return pending_ != 0; };
  if (timeoutMs == kInfinite) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return kTimeout;
  }
  // With 0b1010 pending this takes event 1 and leaves 0b1000 for the next call.
  const u32 i = static_cast<u32>(std::countr_zero(pending_));
  pending_ &= ~(1u << i);
  handling_ = true;
  return i;
}

void EventSet::Acknowledge() {
  {
    std::lock_guard<std::mutex> lock(m_);
    handling_ = false;
  }
  cv_.notify_all();
}

bool EventSet::WaitHandled(u32 timeoutMs) {
  std::unique_lock<std::mutex> lock(m_);
  auto done = [this] { return closed_ || (pending_ == 0 && !handling_); };
  if (timeoutMs == kInfinite) {
    cv_.wait(lock, done);
    return true;
  }
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

void EventSet::Close() {
  {
    std::lock_guard<std::mutex> lock(m_);
    closed_ = true;
    handling_ = false;
  }
  cv_.notify_all();
}

void EventSet::Reopen() {
  std::lock_guard<std::mutex> lock(m_);
  closed_ = false;
}

bool EventSet::IsSet(u32 i) {
  std::lock_guard<std::mutex> lock(m_);
  return i < count_ && (pending_ & (1u << i)) != 0;
}

}  // namespace plat::audio
