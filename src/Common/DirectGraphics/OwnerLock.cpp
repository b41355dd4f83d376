/*
 * Tracks for each object whether its lock is active, which thread owns it and how many holds that
 * thread has. The fields are read and written under the mutex of the class passed in, so one state
 * must be used with the same class throughout. ActivateHeld counts as a hold that the creator
 * gives back with Release, while Deactivate clears the lock whoever owns it.
 */
#include "Common/DirectGraphics/OwnerLock.h"

#include "platform/posix/Thread.h"

void OwnerLockState::ActivateHeld(OwnerLockClass& cls) {
  std::lock_guard<std::mutex> g(cls.mutex);
  active_ = true;
  owner_ = plat::CurrentThreadId();
  count_ = 1;
}

void OwnerLockState::Deactivate(OwnerLockClass& cls) {
  {
    std::lock_guard<std::mutex> g(cls.mutex);
    active_ = false;
    owner_ = kNoOwner;
    count_ = 0;
  }
  cls.released.notify_all();
}

bool OwnerLockState::IsActive(OwnerLockClass& cls) {
  std::lock_guard<std::mutex> g(cls.mutex);
  return active_;
}

bool OwnerLockState::Acquire(OwnerLockClass& cls) {
  const u32 me = plat::CurrentThreadId();
  std::unique_lock<std::mutex> g(cls.mutex);
  if (!active_) return false;
  // Waiters re-check after every wake-up, so two threads never both own it.
  cls.released.wait(g, [&] { return !active_ || owner_ == kNoOwner || owner_ == me; });
  if (!active_) return false;
  owner_ = me;
  ++count_;
  return true;
}

void OwnerLockState::Release(OwnerLockClass& cls) {
  const u32 me = plat::CurrentThreadId();
  bool wake = false;
  {
    std::lock_guard<std::mutex> g(cls.mutex);
    if (!active_ || owner_ != me || count_ == 0) return;
    if (--count_ == 0) {
      owner_ = kNoOwner;
      wake = true;
    }
  }
  // Objects of a class share the condition variable, so waking a single thread could pick one that
  // waits for another object.
  if (wake) cls.released.notify_all();
}

u32 OwnerLockState::Owner(OwnerLockClass& cls) {
  std::lock_guard<std::mutex> g(cls.mutex);
  return owner_;
}

u32 OwnerLockState::Count(OwnerLockClass& cls) {
  std::lock_guard<std::mutex> g(cls.mutex);
  return count_;
}
