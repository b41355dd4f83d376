#pragma once
// The process's memory use, for the start-up log.
#include "platform/base/Types.h"

namespace plat {

// Bytes of the process held in memory (the resident set); 0 when unknown.
u64 ProcessResidentBytes();

}  // namespace plat
