#pragma once
// The program's random numbers: the classic 15-bit linear congruential
// generator (0..32767), seeded with 1 until start-up reseeds it, so tables
// built before start-up are the same on every run.
#include "platform/base/Types.h"

namespace plat {
void SeedRandom(u32 seed);
int Random();  // 0..32767
constexpr int kRandomMax = 32767;
}  // namespace plat
