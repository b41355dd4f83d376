// The software blits of the pixel operations library on 1280x720 32-bit
// images, each beside pixman doing the same operation on the same pixels in
// the same memory (x8r8g8b8 rows, no padding, on the pages the device's
// pixel buffers use). Pixels per second are reported as items.
//   bench_blits --benchmark_filter=...
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <random>
#include <vector>

#include "PeerPages.h"
#include "PixelOps/AffineBlit.h"
#include "PixelOps/BlendBlit.h"
#include "PixelOps/BlitSimd.h"
#include "PixelOps/RuleBlit.h"
#include "PixelOps/ToneTables.h"

namespace {

constexpr int kW = 1280, kH = 720, kPitch = kW * 4;
constexpr i64 kPixels = i64{kW} * kH;

PeerPixels<u32> Noise(u32 seed, size_t n) {
  std::mt19937 rng(seed);
  PeerPixels<u32> v(n);
  for (u32& p : v) p = static_cast<u32>(rng());
  return v;
}

PeerPixels<u8> Mask(u32 seed) {
  // A soft gradient with noise, like a transition rule image.
  std::mt19937 rng(seed);
  PeerPixels<u8> m(kPixels);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) m[y * kW + x] = static_cast<u8>((x * 255 / kW + (rng() & 31)) & 0xFF);
  return m;
}

struct Images {
  PeerPixels<u32> src = Noise(1, kPixels), dst = Noise(2, kPixels);
  pixman_image_t* pSrc = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, src.data(), kPitch);
  pixman_image_t* pDst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.data(), kPitch);
  ~Images() {
    pixman_image_unref(pSrc);
    pixman_image_unref(pDst);
  }
  // Source over the destination in place, the way pixman composites.
  BlendBlitParams Params(int opacity) {
    BlendBlitParams p;
    p.width = kW, p.height = kH, p.bytesPerPixel = 4;
    p.source = reinterpret_cast<const u8*>(src.data()), p.sourcePitch = kPitch;
    p.base = reinterpret_cast<const u8*>(dst.data()), p.basePitch = kPitch;
    p.destination = reinterpret_cast<u8*>(dst.data()), p.destinationPitch = kPitch;
    p.opacity = opacity;
    return p;
  }
};

// The vector level: 0 the reference kernels, 1 the best this machine runs.
void UseLevel(const benchmark::State& state) {
  pixelops::SetBlitSimdLevel(state.range(0) ? plat::gfx::fast::DetectSimdLevel() : pixelops::SimdLevel::Scalar);
}

// ---- Normal with opacity: pixman OVER through a solid mask ----

void BM_BlendNormalOpacity(benchmark::State& state) {
  UseLevel(state);
  Images im;
  BlendBlitParams p = im.Params(160);
  for (auto _ : state) CurrentBlendTable()[0][4](&p);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BlendNormalOpacity)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PixmanOverSolidMask(benchmark::State& state) {
  Images im;
  const pixman_color_t alpha{0, 0, 0, 160 * 257 - 160};
  pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, im.pSrc, mask, im.pDst, 0, 0, 0, 0, 0, 0, kW, kH);
  pixman_image_unref(mask);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PixmanOverSolidMask)->Unit(benchmark::kMicrosecond);

// ---- Multiply at full strength: pixman SRC of the base through the source
// as a component-alpha mask, each channel of the base times the source's
// (pixman rounds the product by 255 where we shift by 256). pixman's own
// MULTIPLY is the PDF operator with alpha terms that opaque pixels do not
// need, and no fair peer. ----

void BM_BlendMultiply(benchmark::State& state) {
  UseLevel(state);
  Images im;
  BlendBlitParams p = im.Params(256);
  for (auto _ : state) CurrentBlendTable()[2][4](&p);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BlendMultiply)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PixmanMultiplyMask(benchmark::State& state) {
  Images im;
  pixman_image_set_component_alpha(im.pSrc, true);
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_SRC, im.pDst, im.pSrc, im.pDst, 0, 0, 0, 0, 0, 0, kW, kH);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PixmanMultiplyMask)->Unit(benchmark::kMicrosecond);

// ---- rule blit through a mask plane: pixman OVER with an a8 mask, the
// levels table applied to pixman's mask once beforehand (ours applies it
// per pixel), so both draw the same picture ----

constexpr u8 kRuleLow = 96, kRuleHigh = 160;  // a soft threshold

void BM_RuleBlit(benchmark::State& state) {
  UseLevel(state);
  Images im;
  PeerPixels<u8> mask = Mask(3);
  u8 table[256];
  MakeLevelsTable(table, kRuleLow, kRuleHigh, IdentityTable());
  BlendBlitParams p = im.Params(256);
  p.sourceAlpha = mask.data(), p.sourceAlphaPitch = kW;
  for (auto _ : state) RuleBlitTable()[0][4](&p, table);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RuleBlit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PixmanOverA8Mask(benchmark::State& state) {
  Images im;
  PeerPixels<u8> mask = Mask(3);
  u8 table[256];
  MakeLevelsTable(table, kRuleLow, kRuleHigh, IdentityTable());
  for (u8& m : mask) m = table[m];
  pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<u32*>(mask.data()), kW);
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, im.pSrc, m, im.pDst, 0, 0, 0, 0, 0, 0, kW, kH);
  pixman_image_unref(m);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PixmanOverA8Mask)->Unit(benchmark::kMicrosecond);

// ---- affine: 30 degrees, 1.5x, nearest pixel, about the centre ----

constexpr i32 kAngle = 65536 / 12;  // 30 degrees
constexpr i32 kScale = 98304;       // 1.5

AffineBlitParams AffineParams(Images& im, int opacity) {
  AffineBlitParams p;
  p.width = kW, p.height = kH, p.bytesPerPixel = 4;
  p.xScale = p.yScale = kScale, p.angle = kAngle;
  p.sourceWidth = kW, p.sourceHeight = kH, p.x = (kW / 2) << 16, p.y = (kH / 2) << 16;
  p.source = reinterpret_cast<const u8*>(im.src.data()), p.sourcePitch = kPitch;
  p.base = reinterpret_cast<const u8*>(im.dst.data()), p.basePitch = kPitch;
  p.destination = reinterpret_cast<u8*>(im.dst.data()), p.destinationPitch = kPitch;
  p.opacity = opacity;
  return p;
}

// Normal at full strength (a copy) and at an opacity.
void BM_AffineBlit(benchmark::State& state) {
  UseLevel(state);
  Images im;
  AffineBlitParams p = AffineParams(im, static_cast<int>(state.range(1)));
  RECT box{};
  AffineBlit(&p, 0, &box, true);
  for (auto _ : state) AffineBlit(&p, 0, nullptr, false);
  state.SetItemsProcessed(state.iterations() * (box.right - box.left) * (box.bottom - box.top));
}
BENCHMARK(BM_AffineBlit)->Args({0, 256})->Args({1, 256})->Args({0, 160})->Args({1, 160})->Unit(benchmark::kMicrosecond);

// pixman maps destination to source: about the centres, turn back by 30
// degrees and scale by 1 / 1.5. Arg: the opacity (256: no mask).
void BM_PixmanAffineNearest(benchmark::State& state) {
  Images im;
  pixman_transform_t t;
  pixman_transform_init_translate(&t, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(M_PI / 6)),
                          pixman_double_to_fixed(-std::sin(M_PI / 6)));
  pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(1 / 1.5), pixman_double_to_fixed(1 / 1.5));
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
  pixman_image_set_transform(im.pSrc, &t);
  pixman_image_set_filter(im.pSrc, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(im.pSrc, PIXMAN_REPEAT_NONE);
  const u16 a = static_cast<u16>(state.range(0) * 257 - state.range(0));
  const pixman_color_t alpha{0, 0, 0, a};
  pixman_image_t* mask = state.range(0) < 256 ? pixman_image_create_solid_fill(&alpha) : nullptr;
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, im.pSrc, mask, im.pDst, 0, 0, 0, 0, 0, 0, kW, kH);
  if (mask) pixman_image_unref(mask);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PixmanAffineNearest)->Arg(256)->Arg(160)->Unit(benchmark::kMicrosecond);

}  // namespace
