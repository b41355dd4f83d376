#pragma once
// LW_TEST_SANITIZER_HEAP is 1 where the test binary runs under a sanitizer
// that brings its own heap (AddressSanitizer or ThreadSanitizer): checks of
// which pages the C library's heap backs, or of how it reuses blocks, do
// not hold there and are left out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LW_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LW_TEST_SANITIZER_HEAP 1
#endif
#endif
