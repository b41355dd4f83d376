#pragma once
// Records the allocations the current thread makes while a watch lives, for
// readers that must not allocate more than the bytes they were given. It
// rides on AddressSanitizer's allocation hooks, so it records only in
// sanitizer builds (the test build); elsewhere Recording() is false.
//
//   lwtest::AllocationWatch watch;
//   reader.Load(file);
//   if (watch.Recording()) EXPECT_LE(watch.Largest(), bytesLeft + kFixed);
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define LW_TEST_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_TEST_ALLOCATION_HOOKS 1
#endif
#endif
#ifdef LW_TEST_ALLOCATION_HOOKS
// The sanitizer runtime's hook installer (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocate)(const volatile void*, size_t),
                                                         void (*free)(const volatile void*));
#endif

namespace lwtest {

class AllocationWatch {
 public:
  AllocationWatch() : recording_(Install()) { Current() = this; }
  ~AllocationWatch() { Current() = nullptr; }
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  bool Recording() const { return recording_; }
  size_t Largest() const { return largest_; }
  size_t Total() const { return total_; }
  void Restart() { largest_ = total_ = 0; }

 private:
  static AllocationWatch*& Current() {
    static thread_local AllocationWatch* watch = nullptr;
    return watch;
  }
#ifdef LW_TEST_ALLOCATION_HOOKS
  static void OnAllocate(const volatile void*, size_t size) {
    if (AllocationWatch* w = Current()) {
      w->total_ += size;
      if (size > w->largest_) w->largest_ = size;
    }
  }
  static void OnFree(const volatile void*) {}
  static bool Install() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnAllocate, &OnFree) != 0;
    return installed;
  }
#else
  static bool Install() { return false; }
#endif

  bool recording_;
  size_t largest_ = 0;
  size_t total_ = 0;
};

}  // namespace lwtest
