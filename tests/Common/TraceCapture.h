#pragma once
// Collects the trace lines of a test through the trace hook, from every
// thread (the background worker's jobs trace while the main thread does).
#include <mutex>
#include <string>
#include <vector>

#include "Lib/app/Trace.h"

namespace lwtest {

struct TraceLine {
  u32 level;
  std::u16string text;  // the whole line: "path(line) : [0xid] : message\n"
};

class TraceCapture {
 public:
  TraceCapture() { SetTraceCallback(&Hook, reinterpret_cast<uintptr_t>(this)); }
  ~TraceCapture() { SetTraceCallback(nullptr, 0); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Read once the threads that trace have ended their work.
  const std::vector<TraceLine>& Lines() const { return lines_; }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
  }
  // Number of lines whose message contains `part`.
  size_t Count(std::u16string_view part) const {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    for (const auto& l : lines_) n += l.text.find(part) != std::u16string::npos;
    return n;
  }
  size_t Count(u32 level, std::u16string_view part) const {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    for (const auto& l : lines_) n += l.level == level && l.text.find(part) != std::u16string::npos;
    return n;
  }
  bool Has(std::u16string_view part) const { return Count(part) > 0; }

 private:
  static int Hook(u32 level, const char16_t* text, uintptr_t context) {
    auto* self = reinterpret_cast<TraceCapture*>(context);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->lines_.push_back({level, text});
    return 0;
  }
  mutable std::mutex lock_;
  std::vector<TraceLine> lines_;
};

}  // namespace lwtest
