#pragma once
// Memory held back from the start for the last things a run must do once
// memory has run out: draw the exit dialog that says so and end in order.
// It is address space mapped at start-up (what a limit on the process's
// memory counts) and given back at once when asked, so that what follows
// has room even where nothing else was left.
#include <cstddef>

namespace plat {

// Maps `bytes` as the reserve (after giving back one held before). False
// when the system would not give them; the run then goes on without one.
bool HoldMemoryReserve(size_t bytes);
// Gives the reserve back; true when one was held.
bool ReleaseMemoryReserve();
// The bytes held now.
size_t MemoryReserveBytes();

}  // namespace plat
