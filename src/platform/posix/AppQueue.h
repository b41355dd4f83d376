#pragma once
// The program-message queue of the main window: messages that any thread may
// post to the main thread's loop, and that end the loop's wait for input.
//   kToggleFullScreen  switch between window and full screen
//   kDestroy           0x8001: destroy the main window (ends the program)
//   kJobDone           0x8002: a background job ended; only wakes the loop
//   kMessageBox        0x8003: show a message box for another thread
// The numbers are the window-message numbers the program has always used.
//
// The window layer drains the queue in its message loop (Peek) and blocks in
// WaitFor when it has nothing to do; a backend whose own wait must be
// interrupted (a real window system) installs a wake hook, which is called
// after every post, from the posting thread. Once SetWakeHook has returned,
// no call of the hook it replaced is under way or to come; the hook must
// not post or set the hook itself.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/base/Types.h"

namespace plat {

namespace appmsg {
constexpr u32 kToggleFullScreen = 0x8000;
constexpr u32 kDestroy = 0x8001;
constexpr u32 kJobDone = 0x8002;
constexpr u32 kMessageBox = 0x8003;
}  // namespace appmsg

struct AppMessage {
  u32 message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

class AppQueue {
 public:
  using WakeHook = void (*)(void* context);

  AppQueue() = default;
  AppQueue(const AppQueue&) = delete;
  AppQueue& operator=(const AppQueue&) = delete;

  // From any thread.
  void Post(u32 message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // Removes the oldest message; false when none waits.
  bool Peek(AppMessage* out);
  // Blocks until a message waits (it stays queued) or the time-out passes;
  // kInfinite waits without end. Answers whether a message waits.
  static constexpr u32 kInfinite = 0xFFFFFFFFu;
  bool WaitFor(u32 timeoutMs);
  size_t Pending();
  void Clear();
  void SetWakeHook(WakeHook hook, void* context);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<AppMessage> queue_;
  std::mutex hookLock_;
  WakeHook hook_ = nullptr;
  void* hookContext_ = nullptr;
};

// The queue of the program's main window.
AppQueue& ProgramQueue();

}  // namespace plat
