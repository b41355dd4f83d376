#include "platform/posix/AppQueue.h"

#include <chrono>

namespace plat {

void AppQueue::Post(u32 message, uintptr_t wParam, intptr_t lParam) {
  {
    std::lock_guard<std::mutex> g(m_);
    queue_.push_back({message, wParam, lParam});
  }
  cv_.notify_all();
  // The hook runs under its own lock, which SetWakeHook takes too: a window
  // that detaches itself waits for a wake under way before it goes.
  std::lock_guard<std::mutex> g(hookLock_);
  if (hook_ != nullptr) hook_(hookContext_);
}

bool AppQueue::Peek(AppMessage* out) {
  std::lock_guard<std::mutex> g(m_);
  if (queue_.empty()) return false;
  if (out != nullptr) *out = queue_.front();
  queue_.pop_front();
  return true;
}

bool AppQueue::WaitFor(u32 timeoutMs) {
  std::unique_lock<std::mutex> l(m_);
  if (timeoutMs == kInfinite) {
    cv_.wait(l, [&] { return !queue_.empty(); });
    return true;
  }
  return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return !queue_.empty(); });
}

size_t AppQueue::Pending() {
  std::lock_guard<std::mutex> g(m_);
  return queue_.size();
}

void AppQueue::Clear() {
  std::lock_guard<std::mutex> g(m_);
  queue_.clear();
}

void AppQueue::SetWakeHook(WakeHook hook, void* context) {
  std::lock_guard<std::mutex> g(hookLock_);
  hook_ = hook;
  hookContext_ = context;
}

AppQueue& ProgramQueue() {
  static AppQueue queue;
  return queue;
}

}  // namespace plat
