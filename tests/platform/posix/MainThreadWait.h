#pragma once
// For a test of a wait that another thread ends: that thread acts only once
// the main thread (the one the tests run on) is asleep in the kernel, so
// that what is tested is the wake-up of a blocked wait, not the check for
// something already there before the wait began.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace lwtest {

// The scheduler state of the process's main thread ('R' running, 'S'
// asleep, ...), from /proc; 0 when it cannot be read.
inline char MainThreadState() {
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/stat");
  std::string line;
  std::getline(in, line);
  // The command name in parentheses may hold anything; the state follows it.
  const size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : 0;
}

// Returns once the main thread sleeps (true), or after `bound` (false): a
// wait that never blocks is no fault here, only the wake-up goes untested.
// Nothing announces that the thread has begun to wait, so its state is read
// in a loop that yields the core.
inline bool WhenMainThreadSleeps(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (MainThreadState() == 'S') return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace lwtest
