#pragma once
// Pixel buffers for a benchmark's peer library, taken from the allocator the
// software device's own pixel buffers use (2 MiB pages for full-screen
// buffers where the kernel gives them, the heap for small ones), so that a
// pair measures the pixel work and not the page-table walks.
#include <vector>

#include "platform/posix/LargePages.h"

template <typename T>
using PeerPixels = std::vector<T, plat::LargePageAllocator<T>>;
