#pragma once
// The recursive owner lock of the graphics objects (the graphics device,
// surfaces and textures). The first thread to lock an object owns it; its
// further locks only count up; another thread waits until the count drops to
// 0. An object whose lock is not active (nothing created yet, or released)
// is not locked at all.
//
// Each class family has one shared guard for the lock fields; it is held only
// inside acquire and release, never while a locked body runs.
#include <condition_variable>
#include <mutex>

#include "platform/base/Types.h"

class OwnerLockClass {
 public:
  std::mutex mutex;
  std::condition_variable released;
};

class OwnerLockState {
 public:
  static constexpr u32 kNoOwner = 0xFFFFFFFFu;

  // Makes the lock active and held once by the calling thread (what creating
  // an object does: the creator holds the new lock until it is done).
  void ActivateHeld(OwnerLockClass& cls);
  // Makes the lock inactive; waiting threads go on unlocked.
  void Deactivate(OwnerLockClass& cls);
  bool IsActive(OwnerLockClass& cls);
  // True when the calling thread now holds the lock (false: not active).
  bool Acquire(OwnerLockClass& cls);
  // Gives back one hold of the calling thread; a thread that does not hold
  // the lock changes nothing.
  void Release(OwnerLockClass& cls);
  u32 Owner(OwnerLockClass& cls);
  u32 Count(OwnerLockClass& cls);

 private:
  bool active_ = false;
  u32 owner_ = kNoOwner;
  u32 count_ = 0;
};

// Scoped hold of an owner lock.
class ScopedOwnerLock {
 public:
  ScopedOwnerLock(OwnerLockClass& cls, OwnerLockState& state) : cls_(cls), state_(state), held_(state.Acquire(cls)) {}
  ~ScopedOwnerLock() {
    if (held_) state_.Release(cls_);
  }
  ScopedOwnerLock(const ScopedOwnerLock&) = delete;
  ScopedOwnerLock& operator=(const ScopedOwnerLock&) = delete;

 private:
  OwnerLockClass& cls_;
  OwnerLockState& state_;
  bool held_;
};
