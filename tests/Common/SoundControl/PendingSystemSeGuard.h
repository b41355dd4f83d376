#pragma once
// For fixtures whose frames request system sounds without a main loop to
// play them: the request left pending is dropped on entry and on exit, so
// each test starts with none and leaves none for the tests after it. Sound is
// not running in such fixtures, so "playing" the request only clears it.
#include "Common/SoundControl/StaticSe.h"

namespace sndtest {

class PendingSystemSeGuard {
 public:
  PendingSystemSeGuard() { PlayPendingSystemSe(); }
  ~PendingSystemSeGuard() { PlayPendingSystemSe(); }
  PendingSystemSeGuard(const PendingSystemSeGuard&) = delete;
  PendingSystemSeGuard& operator=(const PendingSystemSeGuard&) = delete;
};

}  // namespace sndtest
