#pragma once
// A heap that has run out, for the code that must still end the run in order
// when it has: while a StarvedHeap lives, every allocation the calling thread
// makes with new is refused (std::bad_alloc) as long as the memory held back
// for the run's end is held. Giving that back lets the thread allocate again,
// as giving it back makes room under a real limit. Other threads allocate as
// ever. The test binary's operator new carries the hook (StarvedHeap.cpp).
//
//   plat::HoldMemoryReserve(1 << 20);
//   { lwtest::StarvedHeap starved; RunTheFrame(); }
// A heap that runs dry at a chosen point (inside a task, so that what runs
// before it is not cut off halfway): StarvedHeap starved(false), and
// starved.Start() there.
namespace lwtest {

class StarvedHeap {
 public:
  explicit StarvedHeap(bool now = true);
  // Refuses from here on (on the calling thread).
  void Start();
  ~StarvedHeap();
  StarvedHeap(const StarvedHeap&) = delete;
  StarvedHeap& operator=(const StarvedHeap&) = delete;
  // How many allocations were refused while it lived.
  unsigned Refused() const;
};

// Whether the heap is a sanitizer's, which ends the process when the system
// refuses it memory in place of throwing (a real limit cannot be tried there).
constexpr bool SanitizerHeap() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace lwtest
