/*
 * Mutex-guarded flags and counts with a condition variable to wake waiters: an event stays set
 * until Reset, while each mailbox wake is spent by one taker.
 */
#include "platform/posix/Sync.h"

#include <chrono>

namespace plat {

void ManualResetEvent::Set() {
  std::lock_guard<std::mutex> g(m_);
  set_ = true;
  cv_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> g(m_);
  set_ = false;
}

bool ManualResetEvent::IsSet() {
  std::lock_guard<std::mutex> g(m_);
  return set_;
}

bool ManualResetEvent::Wait(u32 timeoutMs) {
  std::unique_lock<std::mutex> l(m_);
  if (timeoutMs == kInfinite) {
    // The predicate is tested before sleeping, so an earlier Set is not missed.
    cv_.wait(l, [&] { return set_; });
    return true;
  }
  // On timeout this answers the flag's value at that moment.
  return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return set_; });
}

void Mailbox::PostWake() {
  std::lock_guard<std::mutex> g(m_);
  ++wakes_;
  cv_.notify_all();
}

void Mailbox::PostQuit() {
  std::lock_guard<std::mutex> g(m_);
  quit_ = true;
  cv_.notify_all();
}

bool Mailbox::Wait() {
  std::unique_lock<std::mutex> l(m_);
  cv_.wait(l, [&] { return quit_ || wakes_ > 0; });
  // Quit outranks pending wakes and is not consumed, so later calls also answer false.
  if (quit_) return false;
  --wakes_;
  return true;
}

bool Mailbox::Peek() {
  std::lock_guard<std::mutex> g(m_);
  if (quit_ || wakes_ == 0) return false;
  --wakes_;
  return true;
}

bool Mailbox::QuitPosted() {
  std::lock_guard<std::mutex> g(m_);
  return quit_;
}

}  // namespace plat
