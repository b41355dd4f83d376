// The scalar blend span (the definition of every variant, its pixel in the
// header) and the choice of variant by processor features.
#include "platform/gfx/fast/BlendSpans.h"

#include <atomic>

namespace plat::gfx::fast {
namespace {

// Picks the blend span for a blend kind and supplies the scalar spans that serve as fallback. The
// selectors ask ActiveSimdLevel, which detects the processor's level on first use and caches it
// here, -1 meaning not yet known. SetSimdLevel replaces the cached value, so it affects later
// selections but not function pointers already handed out.
std::atomic<int> gLevel{-1};

}  // namespace

// Builds each word byte by byte, so blue lands in the low bits whatever the alignment of src.
void SpanScalar(const u8* src, u8* dst, u32 n, const SpanConst& k) {
  for (u32 i = 0; i < n; ++i, src += 4, dst += 4)
    SpanPixel(static_cast<u32>(src[0]) | static_cast<u32>(src[1]) << 8 | static_cast<u32>(src[2]) << 16 |
                  static_cast<u32>(src[3]) << 24,
              dst, k);
}

void SpanRowsScalar(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                    const SpanConst& k) {
  for (u32 row = 0; row < rows; ++row, src += srcPitch, dst += dstPitch) SpanScalar(src, dst, n, k);
}

SimdLevel DetectSimdLevel() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // All five sets are required together, as LW_AVX512 lets the compiler use any of them; a
  // processor lacking one falls through to the AVX2 test.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
    return SimdLevel::Avx512;
  if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return SimdLevel::Sse2;
#endif
  return SimdLevel::Scalar;
}

SimdLevel ActiveSimdLevel() {
  // Relaxed order is enough, since the level stands alone and publishes no other data.
  int l = gLevel.load(std::memory_order_relaxed);
  if (l < 0) {
    l = static_cast<int>(DetectSimdLevel());
    gLevel.store(l, std::memory_order_relaxed);
  }
  return static_cast<SimdLevel>(l);
}

void SetSimdLevel(SimdLevel level) {
  // Never above what the processor runs.
  const SimdLevel best = DetectSimdLevel();
  // The comparison relies on SimdLevel being declared from weakest to strongest.
  gLevel.store(static_cast<int>(level > best ? best : level), std::memory_order_relaxed);
}

SpanFn SelectSpan(BlendKind kind) {
#if defined(__x86_64__) || defined(__i386__)
  // The vector variants cover the alpha-blending kinds; the rest are rare.
  if (kind == BlendKind::Normal || kind == BlendKind::Add || kind == BlendKind::Sub) {
    switch (ActiveSimdLevel()) {
      case SimdLevel::Avx512: return &SpanAvx512;
      case SimdLevel::Avx2: return &SpanAvx2;
      case SimdLevel::Sse2: return &SpanSse2;
      default: break;
    }
  }
#else
  (void)kind;
#endif
  return &SpanScalar;
}

SpanRowsFn SelectSpanRows(BlendKind kind) {
#if defined(__x86_64__) || defined(__i386__)
  if (kind == BlendKind::Normal || kind == BlendKind::Add || kind == BlendKind::Sub) {
    switch (ActiveSimdLevel()) {
      case SimdLevel::Avx512: return &SpanRowsAvx512;
      case SimdLevel::Avx2: return &SpanRowsAvx2;
      case SimdLevel::Sse2: return &SpanRowsSse2;
      default: break;
    }
  }
#else
  (void)kind;
#endif
  return &SpanRowsScalar;
}

SpanRowsFn SelectWhiteRows(BlendKind kind) {
#if defined(__x86_64__) || defined(__i386__)
  // Avx512 also passes this test and takes the AVX2 function; lower levels and other kinds use the
  // general row spans, which give the same bytes.
  if (kind == BlendKind::Normal && ActiveSimdLevel() >= SimdLevel::Avx2) return &WhiteRowsAvx2;
#endif
  return SelectSpanRows(kind);
}

}  // namespace plat::gfx::fast
