#pragma once
// A small set of auto-reset events that one thread waits on, "any of them,
// lowest index first" - the way a voice's notification thread waits for its
// stop, quarter-played and end events.
//
// Acknowledge mode: a producer that must not run ahead of the waiting thread
// (the frame-clocked mixer of deterministic runs) signals and then calls
// WaitHandled, which returns once every signal has been taken and the taker
// has called Acknowledge (or waited again, which acknowledges too). Close()
// marks the waiting side gone, so nobody ever waits for a thread that ended.
#include <condition_variable>
#include <mutex>

#include "platform/base/Types.h"

namespace plat::audio {

class EventSet {
 public:
  static constexpr u32 kMaxEvents = 32;
  static constexpr u32 kInfinite = 0xFFFFFFFFu;
  static constexpr u32 kTimeout = 0xFFFFFFFFu;

  explicit EventSet(u32 count);
  EventSet(const EventSet&) = delete;
  EventSet& operator=(const EventSet&) = delete;

  u32 Count() const { return count_; }
  // Sets event i; an event already set stays set once (auto-reset events do not count).
  void Signal(u32 i);
  // Blocks until some event is set, resets the lowest one and answers its
  // index; kTimeout when the time-out passed. Acknowledges the previous event.
  u32 WaitAny(u32 timeoutMs = kInfinite);
  // The taker finished handling the event WaitAny gave it.
  void Acknowledge();
  // Blocks until nothing is set and nothing is being handled, the set is
  // closed, or the time-out passes. Answers false on the time-out.
  bool WaitHandled(u32 timeoutMs);
  // The waiting thread is gone: signals are kept but nobody waits for them.
  void Close();
  void Reopen();
  bool IsSet(u32 i);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  u32 count_;
  u32 pending_ = 0;
  bool handling_ = false;
  bool closed_ = false;
};

}  // namespace plat::audio
