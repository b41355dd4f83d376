/*
 * Advances one process-wide state on each call.
 */
#include "platform/posix/Random.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<u32> g_state{1};
}

void SeedRandom(u32 seed) { g_state.store(seed); }

int Random() {
  u32 x = g_state.load();
  x = x * 214013u + 2531011u;
  g_state.store(x);
  // From state 1 the new state is 2745024, giving 41.
  return static_cast<int>((x >> 16) & 0x7FFF);
}
}  // namespace plat
