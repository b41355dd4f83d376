#pragma once
// Freed pixel blocks of the middle sizes, kept for the next block of their
// size. Blocks from kOwnMappingHeapBytes up to below a large page (canvas
// tiles, glyph atlases, which come and go as pictures change) are each a
// mapping of their own that the kernel backs page by page as it is first
// touched; backing a fresh one costs a page fault for every 4 KiB, which in a
// frame that builds a picture's tiles or copies a glyph atlas was most of its
// time. A kept block is backed already. Only blocks backed nearly whole are
// kept (one that mostly stayed untouched costs little to make fresh), at most
// kKeptBytesCap in all: the newest are kept, the oldest freed first.
// AllocateLargeBlock and AllocateZeroedBlock take a kept block of the size
// asked for first (the zeroed one clears it), and FreeLargeBlock keeps it.
//
// A screen's tiles are taken again in the frame the last screen's go, or
// within a second, if at all: a kept block goes back to the kernel once it
// has waited kKeptFrames frames (AgeKeptBlocks, once a frame). And when a
// fresh large block (a picture) may take the process past its highest
// resident size so far, the blocks kept in earlier frames go back first:
// kept blocks never stand beside what the next screen loads where the
// game's memory peaks.
#include <cstddef>

#include "platform/posix/LargePages.h"

namespace plat {

constexpr size_t kKeptBytesCap = size_t{8} << 20;
constexpr u64 kKeptFrames = 120;

// A kept block of exactly `bytes` with the bytes it was freed with (for a
// caller that overwrites all of it), or null when none is kept. Freed with
// FreeLargeBlock like any other.
void* TakeKeptBlock(size_t bytes);
// Counts a frame: the blocks kept for kKeptFrames frames are freed.
void AgeKeptBlocks();
// Makes `count` blocks of `bytes` (of a kept size), has the kernel back every
// page of them on the calling thread, and keeps them, at most kKeptBytesCap
// in all: a thread that knows a picture's tiles are coming (the worker that
// decoded the picture) takes the page faults of their fresh memory off the
// main thread, whose frame would otherwise pay them when it writes the
// tiles. Blocks of other sizes are not made. Any thread.
void BackKeptBlocks(size_t bytes, size_t count);
// What the kept blocks hold, and giving them all back (tests).
size_t KeptBlockBytes();
void DropKeptBlocks();

}  // namespace plat
