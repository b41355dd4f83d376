// The test binary's operator new and delete: the heap's own, with the hook
// of StarvedHeap.h. Nothing else changes: what new takes comes from malloc
// and goes back to free, as it does without the hook.
#include "Game/Main/StarvedHeap.h"

#include <cstdlib>
#include <new>

#include "platform/posix/MemoryReserve.h"

namespace {

// The class has no data members: its whole state is this flag and the count below, one pair per
// thread. Two StarvedHeap objects on one thread therefore share them, and the end of either one
// stops the refusals for both.
thread_local bool t_starved = false;
thread_local unsigned t_refused = 0;

void RefuseWhileStarved() {
  // The reserve is asked for at each allocation, so refusals stop as soon as it reads 0, even with
  // t_starved still set. Allocations let through are not counted.
  if (!t_starved || plat::MemoryReserveBytes() == 0) return;
  ++t_refused;
  throw std::bad_alloc();
}

void* Allocate(std::size_t n) {
  RefuseWhileStarved();
  // malloc(0) may return null, which the next line would take for a full heap, so a size of 0 asks
  // for 1 byte.
  void* p = std::malloc(n != 0 ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t n, std::align_val_t align) {
  RefuseWhileStarved();
  std::size_t a = static_cast<std::size_t>(align);
  // posix_memalign accepts only powers of two that are multiples of the pointer size. With 8-byte
  // pointers, an alignment of 4 is raised to 8.
  if (a < sizeof(void*)) a = sizeof(void*);
  void* p = nullptr;
  if (::posix_memalign(&p, a, n != 0 ? n : 1) != 0) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace lwtest {
StarvedHeap::StarvedHeap(bool now) {
  // The count starts over even when refusals begin later with Start(), so Refused() leaves out
  // those of an earlier object on this thread.
  t_refused = 0;
  t_starved = now;
}
void StarvedHeap::Start() { t_starved = true; }
StarvedHeap::~StarvedHeap() { t_starved = false; }
unsigned StarvedHeap::Refused() const { return t_refused; }
}  // namespace lwtest

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
// The throw has to be caught here, because leaving a noexcept function would end the process. The
// caller sees null, and the refusal is still counted.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
// free releases memory from both malloc and posix_memalign, so every form of delete can ignore its
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
