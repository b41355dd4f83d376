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

// LW_TEST_HEAP_BACKS_CLEARED_BLOCKS is 1 where the heap backs every page of a
// cleared block (calloc) whatever its size: ThreadSanitizer's writes each of
// its bytes. The C library's and AddressSanitizer's hand out a block of a
// canvas tile's size as a fresh mapping that the kernel backs page by page as
// it is touched, so a tile freed untouched is not kept there (kept blocks are
// backed ones); under ThreadSanitizer it is.
#if defined(__SANITIZE_THREAD__)
#define LW_TEST_HEAP_BACKS_CLEARED_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LW_TEST_HEAP_BACKS_CLEARED_BLOCKS 1
#endif
#endif
