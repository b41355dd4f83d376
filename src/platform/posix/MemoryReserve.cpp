#include "platform/posix/MemoryReserve.h"

#include <sys/mman.h>

#include <mutex>

namespace plat {
namespace {
std::mutex g_lock;
void* g_block = nullptr;
size_t g_bytes = 0;

void ReleaseHeld() {
  if (!g_block) return;
  ::munmap(g_block, g_bytes);
  g_block = nullptr;
  g_bytes = 0;
}
}  // namespace

bool HoldMemoryReserve(size_t bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  ReleaseHeld();
  if (bytes == 0) return true;
  // Writable private memory, as the heap's own: a system that counts what
  // it has promised counts this too. It is never touched, so it takes no
  // page of real memory while it is held.
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  g_block = block;
  g_bytes = bytes;
  return true;
}

bool ReleaseMemoryReserve() {
  std::lock_guard<std::mutex> guard(g_lock);
  const bool held = g_block != nullptr;
  ReleaseHeld();
  return held;
}

size_t MemoryReserveBytes() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_bytes;
}

}  // namespace plat
