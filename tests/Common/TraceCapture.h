#pragma once
// Collects the trace lines of a test through the trace hook.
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

  const std::vector<TraceLine>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }
  // Number of lines whose message contains `part`.
  size_t Count(std::u16string_view part) const {
    size_t n = 0;
    for (const auto& l : lines_) n += l.text.find(part) != std::u16string::npos;
    return n;
  }
  size_t Count(u32 level, std::u16string_view part) const {
    size_t n = 0;
    for (const auto& l : lines_) n += l.level == level && l.text.find(part) != std::u16string::npos;
    return n;
  }
  bool Has(std::u16string_view part) const { return Count(part) > 0; }

 private:
  static int Hook(u32 level, const char16_t* text, uintptr_t context) {
    reinterpret_cast<TraceCapture*>(context)->lines_.push_back({level, text});
    return 0;
  }
  std::vector<TraceLine> lines_;
};

}  // namespace lwtest
