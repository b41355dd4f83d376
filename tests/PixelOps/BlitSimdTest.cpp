/*
 * Compares the faster blitters with the scalar reference, byte for byte, on seeded random input.
 * For the blend and rule kernels a Scene owns the images, and RunOn gives each kernel its own copy
 * with identically drawn parameters before returning what was written. The affine test instead
 * switches the global SIMD level and table set around AffineBlit, so it has to put both back for
 * later tests. On a machine whose level is Scalar there is nothing to compare and the tests skip.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PixelOps/AffineBlit.h"
#include "PixelOps/BlitSimd.h"

namespace {

using pixelops::SimdLevel;

// Random images in one buffer each, with room for a random rectangle at a
// random pitch (sometimes bottom-up), the destination sometimes the base.
struct Scene {
  // Pitches are in bytes and positive here; Pitch() applies the sign. The alpha planes have a
  // pitch of their own, one byte per pixel plus padding.
  int w, h, bpp, pitch, apitch;
  bool bottomUp, inPlace;
  std::vector<u8> src, base, dst, srcA, baseA, dstA;

  // The order of the draws is part of the test data: adding or moving one changes every later
  // scene of the same seed.
  Scene(std::mt19937& rng, int bpp_) : bpp(bpp_) {
    w = 1 + static_cast<int>(rng() % 70);
    h = 1 + static_cast<int>(rng() % 6);
    pitch = w * bpp + static_cast<int>(rng() % 9);
    apitch = w + static_cast<int>(rng() % 5);
    bottomUp = rng() % 4 == 0;
    inPlace = rng() % 3 == 0;
    for (auto* v : {&src, &base, &dst}) {
      v->resize(static_cast<size_t>(pitch) * h);
      for (u8& b : *v) b = static_cast<u8>(rng());
    }
    for (auto* v : {&srcA, &baseA, &dstA}) {
      v->resize(static_cast<size_t>(apitch) * h);
      // Favour the ends of the alpha range.
      for (u8& b : *v) b = rng() % 4 == 0 ? (rng() % 2 ? 255 : 0) : static_cast<u8>(rng());
    }
  }
  // Bottom-up images start at their last row and step back by a negative pitch. With h = 3 and p =
  // 10 the walk visits offsets 20, 10 and 0, so it stays inside the buffer. First and Pitch have
  // to be used together.
  u8* First(std::vector<u8>& v, int p) { return bottomUp ? v.data() + static_cast<size_t>(h - 1) * p : v.data(); }
  int Pitch(int p) const { return bottomUp ? -p : p; }

  // The returned pointers refer to this Scene's own vectors, so the Scene must outlive the
  // parameters. Each alpha plane is drawn on its own, which also yields combinations such as a
  // destination alpha without a base alpha.
  BlendBlitParams Params(std::mt19937& rng) {
    BlendBlitParams p;
    p.width = w, p.height = h, p.bytesPerPixel = bpp;
    p.source = First(src, pitch), p.sourcePitch = Pitch(pitch);
    p.base = First(inPlace ? dst : base, pitch), p.basePitch = Pitch(pitch);
    p.destination = First(dst, pitch), p.destinationPitch = Pitch(pitch);
    if (rng() % 2) p.sourceAlpha = First(srcA, apitch), p.sourceAlphaPitch = Pitch(apitch);
    if (rng() % 2) p.baseAlpha = First(baseA, apitch), p.baseAlphaPitch = Pitch(apitch);
    if (rng() % 2) p.destinationAlpha = First(dstA, apitch), p.destinationAlphaPitch = Pitch(apitch);
    // The random entry is drawn even when another one is picked, so the number of draws does not
    // depend on the choice. 256 is full strength, hence the modulus 257.
    const int opacities[] = {256, 255, 0, 1, 128, static_cast<int>(rng() % 257)};
    p.opacity = opacities[rng() % 6];
    p.mask1 = 0xF800, p.mask2 = 0x07E0, p.mask3 = 0x001F;
    if (rng() % 3 == 0) p.mask1 = 0x7C00, p.mask2 = 0x03E0;
    return p;
  }
};

// Runs one kernel choice on a copy of the scene; returns destination and
// destination alpha.
template <class Fn>
std::pair<std::vector<u8>, std::vector<u8>> RunOn(const Scene& scene, std::mt19937::result_type seed, Fn fn) {
  // Params must run on the copy, otherwise the kernel would write into the caller's scene and the
  // next run would start from changed pixels. Reseeding makes both runs draw the same planes,
  // opacity and masks.
  Scene s = scene;
  std::mt19937 rng(seed);
  BlendBlitParams p = s.Params(rng);
  fn(p);
  return {s.dst, s.dstA};
}

bool HasVectors() { return pixelops::BlitSimdLevel() != SimdLevel::Scalar; }

// Every vector kernel gives the reference kernel's bytes: seeded random
// images, rectangles, pitches, modes, paths and opacities, both table sets.
TEST(BlitVariants, BlendKernelsMatchTheReference) {
  if (!HasVectors()) GTEST_SKIP() << "no vector unit";
  std::mt19937 rng(20261214);
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    const int bpp = 2 + static_cast<int>(rng() % 3);
    const u32 mode = rng() % kBlendRows;
    const bool second = rng() % 2;
    Scene scene(rng, bpp);
    // One seed serves both runs; drawing a second one would give the two kernels different
    // parameters.
    const auto seed = rng();
    const BlendKernel ref = pixelops::BlendTableFor(second, SimdLevel::Scalar)[mode][bpp];
    const BlendKernel fast = pixelops::BlendTableFor(second, pixelops::BlitSimdLevel())[mode][bpp];
    // The same pointer in both tables means this slot has no separate vector kernel, so the round
    // would only compare a function with itself.
    if (ref == fast) continue;
    ++compared;
    const auto want = RunOn(scene, seed, [&](BlendBlitParams& p) { ref(&p); });
    const auto got = RunOn(scene, seed, [&](BlendBlitParams& p) { fast(&p); });
    // Whole buffers are compared, so writes into the row padding fail too.
    ASSERT_EQ(got.first, want.first) << "round " << round << " mode " << mode << " bpp " << bpp << " second " << second;
    ASSERT_EQ(got.second, want.second) << "round " << round;
  }
  // Guards against passing by skipping: more than 1000 of the 3000 rounds must have met two
  // different kernels.
  EXPECT_GT(compared, 1000);
}

TEST(BlitVariants, RuleKernelsMatchTheReference) {
  if (!HasVectors()) GTEST_SKIP() << "no vector unit";
  std::mt19937 rng(77);
  for (int round = 0; round < 1500; ++round) {
    const int bpp = 2 + static_cast<int>(rng() % 3);
    const u32 row = rng() % 4;
    Scene scene(rng, bpp);
    std::vector<u8> table(256);
    // Three shapes of table: random bytes, a hard step from 0 to 255 at index 100, and the
    // identity.
    const int kind = static_cast<int>(rng() % 3);
    for (int i = 0; i < 256; ++i)
      table[i] = kind == 0 ? static_cast<u8>(rng()) : kind == 1 ? (i >= 100 ? 255 : 0) : static_cast<u8>(i);
    const auto seed = rng();
    auto run = [&](SimdLevel level) {
      // When the scene drew no source alpha, the source pixels stand in for it. Their rows hold w
      // * bpp bytes, enough for the w bytes of an alpha row.
      return RunOn(scene, seed, [&](BlendBlitParams& p) {
        // Any bytes that are not written serve as mask.
        if (!p.sourceAlpha) p.sourceAlpha = p.source, p.sourceAlphaPitch = p.sourcePitch;
        pixelops::RuleTableFor(level)[row][bpp](&p, table.data());
      });
    };
    ASSERT_EQ(run(pixelops::BlitSimdLevel()).first, run(SimdLevel::Scalar).first) << "round " << round << " row " << row;
  }
}

// The affine walks that solve each row for its covered span draw what the
// walks that test every pixel draw: random angles, scales (mirrors too),
// positions across the edges, modes, alpha planes and opacities.
TEST(BlitVariants, AffineWalksMatchTheReference) {
  if (!HasVectors()) GTEST_SKIP() << "no vector unit";
  std::mt19937 rng(4242);
  // Read before the loop because run() changes the level; afterwards BlitSimdLevel() would no
  // longer tell the machine's own.
  const SimdLevel best = pixelops::BlitSimdLevel();
  for (int round = 0; round < 800; ++round) {
    const int bpp = 1 + static_cast<int>(rng() % 4);
    const int sw = 1 + static_cast<int>(rng() % 40), sh = 1 + static_cast<int>(rng() % 40);
    const int dw = 1 + static_cast<int>(rng() % 90), dh = 1 + static_cast<int>(rng() % 90);
    std::vector<u8> src(static_cast<size_t>(sw) * sh * bpp), alpha(static_cast<size_t>(sw) * sh),
        dst(static_cast<size_t>(dw) * dh * bpp);
    for (u8& b : src) b = static_cast<u8>(rng());
    for (u8& b : alpha) b = static_cast<u8>(rng());
    for (u8& b : dst) b = static_cast<u8>(rng());
    AffineBlitParams p;
    p.width = dw, p.height = dh, p.bytesPerPixel = bpp;
    // The random entry spans -150000 to 149999, so it covers both signs and scales close to zero.
    const i32 scales[] = {65536, -65536, 98304, 21845, 200000, -131072, static_cast<i32>(rng() % 300000) - 150000};
    p.xScale = scales[rng() % 7], p.yScale = scales[rng() % 7];
    // With 5461 for 30 degrees a full turn is 65536, which makes the first four entries 0, 90, 180
    // and 270 degrees. The last may be any 32-bit value, negative or beyond one turn.
    const i32 angles[] = {0, 16384, 32768, 49152, 5461 /* 30 degrees */, static_cast<i32>(rng())};
    p.angle = angles[rng() % 6];
    p.sourceWidth = sw, p.sourceHeight = sh;
    // Positions count 65536 to the pixel. The whole part runs from -20 to dw + 19 and the last
    // term adds a fraction: for dw = 90, from -20 to just under 110.
    p.x = static_cast<i32>(rng() % (dw + 40) * 65536) - 20 * 65536 + static_cast<i32>(rng() % 65536);
    p.y = static_cast<i32>(rng() % (dh + 40) * 65536) - 20 * 65536 + static_cast<i32>(rng() % 65536);
    p.source = src.data(), p.sourcePitch = sw * bpp;
    if (rng() % 2) p.sourceAlpha = alpha.data(), p.sourceAlphaPitch = sw;
    p.opacity = rng() % 2 ? 256 : static_cast<i32>(rng() % 257);
    p.mask1 = 0xF800, p.mask2 = 0x07E0, p.mask3 = 0x001F;
    const u32 mode = rng() % kBlendRows;
    const bool second = rng() % 2;
    auto run = [&](SimdLevel level) {
      // Every run blends in place on a fresh copy of the same random background, so a pixel
      // wrongly drawn or missed at the edge of a span differs from the reference.
      std::vector<u8> d = dst;
      AffineBlitParams q = p;
      q.base = d.data(), q.destination = d.data(), q.basePitch = q.destinationPitch = dw * bpp;
      pixelops::SetBlitSimdLevel(level);
      SelectAffineTableSet(second);
      RECT box{};
      AffineBlit(&q, mode, &box, false);
      SelectAffineTableSet(false);
      return d;
    };
    const std::vector<u8> want = run(SimdLevel::Scalar);
    // The Sse2 level is run as well as the best one, since a machine with a higher level would
    // otherwise not exercise it here.
    for (SimdLevel level : {SimdLevel::Sse2, best}) {
      const std::vector<u8> got = run(level);
      ASSERT_EQ(got, want) << "round " << round << " level " << static_cast<int>(level) << " mode " << mode << " bpp "
                           << bpp << " angle " << p.angle << " scale " << p.xScale << "x" << p.yScale;
    }
    // The last run left its own level selected; the next round and later tests expect the best
    // one.
    pixelops::SetBlitSimdLevel(best);
  }
}

}  // namespace
