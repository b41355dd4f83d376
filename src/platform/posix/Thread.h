#pragma once
// Threads and thread identity. Thread ids are 32-bit numbers as the trace log
// stores them; tests can replace the provider to make logs reproducible.
#include <functional>
#include <thread>

#include "platform/base/Types.h"

namespace plat {

u32 CurrentThreadId();
// Replaces the id source (nullptr restores the real one). For tests.
using ThreadIdProvider = u32 (*)();
void SetThreadIdProvider(ThreadIdProvider provider);

// The thread that ran start-up. Set once by start-up (and by tests).
void SetMainThreadId(u32 id);
u32 MainThreadId();
bool IsMainThread();

enum class ThreadRefusal;

// Starts `*t` on `body`. False, with the last error set and what refused it
// in *refused (when given), when the system cannot make another thread (a
// limit on processes or on memory): the exception std::thread throws then
// does not leave the call.
bool StartThread(std::thread* t, std::function<void()> body, ThreadRefusal* refused = nullptr);
// How many threads a limit on threads (the user's processes, the system's
// threads) refused to make in this process: counted before and after a
// start, they say what refused it.
u32 RefusedThreadCount();
// How many threads could not be made because the system refused the memory
// for them (their stacks).
u32 ThreadsRefusedForMemory();

// What refused a thread whose making failed with the system error `err`.
// The system answers the same error (EAGAIN) whether the new thread's stack
// could not be mapped or a limit on threads refused it: a stack of the size
// a new thread gets is mapped once more to tell the two apart.
enum class ThreadRefusal { Memory, ThreadLimit };
ThreadRefusal ClassifyThreadRefusal(int err);

enum class ThreadPriority { Lowest = -2, BelowNormal = -1, Normal = 0, AboveNormal = 1, Highest = 2 };

// Whether SetPriority reaches the scheduler (on by default). A test run that
// waits each frame for a background thread turns it off, so that on a busy
// machine the thread it waits for keeps a fair share of the processor;
// the levels are still recorded and read back.
void SetSchedulerPriorities(bool applied);

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();
  // False, with the last error set and what refused it in *refused (when
  // given), when no thread could be made.
  bool Start(std::function<void()> body, ThreadRefusal* refused = nullptr);
  void Join();
  bool Joinable() const { return t_.joinable(); }
  // Records the level (read back by GetPriority) and asks the scheduler for a
  // matching niceness where permitted.
  void SetPriority(ThreadPriority p);
  ThreadPriority GetPriority() const { return priority_; }
  u32 Id() const { return id_; }

 private:
  std::thread t_;
  ThreadPriority priority_ = ThreadPriority::Normal;
  u32 id_ = 0;
  int tid_ = 0;
};

}  // namespace plat
