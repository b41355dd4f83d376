#pragma once
// LW_TEST_SANITIZER_HEAP is 1 where the test binary runs under a sanitizer
// that brings its own heap (AddressSanitizer or ThreadSanitizer): checks of
// which pages the C library's heap backs, or of how it reuses blocks, do
// not hold there and are left out. A check of the program's own use of its
// pixel blocks runs on blocks of the test's own instead (UnbackedBlocks.h),
// in every build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LW_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LW_TEST_SANITIZER_HEAP 1
#endif
#endif

