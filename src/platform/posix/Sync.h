#pragma once
// Synchronisation: a recursive critical section, a manual-reset event, and a
// thread mailbox (the wake-up and quit messages a worker thread waits for).
#include <condition_variable>
#include <mutex>

#include "platform/base/Types.h"

namespace plat {

// Recursive: the owning thread may enter again, as the program expects.
class CriticalSection {
 public:
  void Enter() { m_.lock(); }
  bool TryEnter() { return m_.try_lock(); }
  void Leave() { m_.unlock(); }
  // For std::lock_guard / std::unique_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex m_;
};

class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool signalled = false) : set_(signalled) {}
  void Set();
  void Reset();
  bool IsSet();
  // Waits until set; kInfinite waits without end. Answers whether it was set.
  static constexpr u32 kInfinite = 0xFFFFFFFFu;
  bool Wait(u32 timeoutMs = kInfinite);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_;
};

// What a worker thread's message queue needs: wake-ups are counted so none is
// lost when posted before the thread waits; quit ends the thread's loop.
class Mailbox {
 public:
  void PostWake();
  void PostQuit();
  // Blocks until a wake or quit is pending; consumes one wake. Answers false on quit.
  bool Wait();
  // Consumes one pending wake without blocking; answers false when none is pending or quit.
  bool Peek();
  bool QuitPosted();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  u32 wakes_ = 0;
  bool quit_ = false;
};

}  // namespace plat
