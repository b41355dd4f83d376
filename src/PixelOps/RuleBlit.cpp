// Rule blits: the reference kernels, their AVX2 variants for 4-byte pixels,
// and the rule table.
#include "PixelOps/RuleBlit.h"

#include "PixelOps/BlendKernelsAvx2.h"

namespace {

using pixelops::Load16;
using pixelops::Masks16;
using pixelops::Store16;

// Visits every pixel in order with its rule opacity k; reading and writing
// per pixel lets the destination be the base itself.
template <class Fn>
void WalkRule(const BlendBlitParams* p, const u8* table, i32 step, Fn fn) {
  const u8* s = p->source;
  const u8* m = p->sourceAlpha;
  const u8* b = p->base;
  u8* d = p->destination;
  // Both loops test after the work, so width and height must be at least 1; in return the row
  // pointers never step beyond the last row.
  for (i32 y = 0;;) {
    for (i32 x = 0;;) {
      // With opacity 256 a table value of 255 gives k = (255 * 256) >> 8 = 255, the highest k for
      // opacities in 0..256; the kernels have to treat 255 as full.
      const i32 k = (static_cast<i32>(table[m[x]]) * p->opacity) >> 8;
      fn(d + x * step, s + x * step, b + x * step, k);
      if (++x >= p->width) break;
    }
    if (++y >= p->height) break;
    s += p->sourcePitch, m += p->sourceAlphaPitch, b += p->basePitch, d += p->destinationPitch;
  }
}

// ---- 3 bytes of 3- and 4-byte pixels ----

struct Rule24Normal {
  static void Run(u8* d, const u8* s, const u8* b, i32 k) {
    // t is the base's share. The t <= 1 case must copy: at t = 1 a base darker than the source
    // would give (b - s) >> 8 = -1 and darken the result by one. In between, s = 200, b = 100 and
    // k = 128 give 200 - 50 = 150.
    const i32 t = 256 - k;
    for (int c = 0; c < 3; ++c)
      d[c] = t <= 1 ? s[c] : t == 256 ? b[c] : static_cast<u8>(s[c] + (((b[c] - s[c]) * t) >> 8));
  }
};
struct Rule24Add {
  static void Run(u8* d, const u8* s, const u8* b, i32 k) {
    // The base keeps its full weight and only the source is scaled: b = 180, s = 200, k = 128
    // gives 180 + 100, clamped to 255.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<u8>(std::min(255, b[c] + ((s[c] * k) >> 8)));
  }
};
struct Rule24Multiply {
  static void Run(u8* d, const u8* s, const u8* b, i32 k) {
    const i32 t = 256 - k;
    for (int c = 0; c < 3; ++c) {
      // The full product is faded back toward the base by t: s = 128, b = 200 gives m = 100, and k
      // = 128 then gives 100 + 50 = 150. At k = 0 the base returns unchanged.
      const i32 m = (s[c] * b[c]) >> 8;
      d[c] = static_cast<u8>(m + (((b[c] - m) * t) >> 8));
    }
  }
};
struct Rule24Screen {
  static void Run(u8* d, const u8* s, const u8* b, i32 k) {
    const i32 t = 256 - k;
    for (int c = 0; c < 3; ++c) {
      // Multiplies the inverted channels and inverts back: s = 128, b = 200 gives 255 - 27 = 228,
      // and k = 128 fades that to 214.
      const i32 q = 255 - (((255 - s[c]) * (255 - b[c])) >> 8);
      d[c] = static_cast<u8>(q + (((b[c] - q) * t) >> 8));
    }
  }
};

template <class Op>
void Rule24(const BlendBlitParams* p, const u8* table) {
  WalkRule(p, table, p->bytesPerPixel, [](u8* d, const u8* s, const u8* b, i32 k) { Op::Run(d, s, b, k); });
}

// ---- 2-byte masked pixels ----

void Rule16Normal(u8* d, const u8* sp, const u8* bp, i32 k, const Masks16& ms) {
  const i32 t = 256 - k;
  if (t <= 1) return Store16(d, Load16(sp));
  if (t == 256) return Store16(d, Load16(bp));
  const i32 s = static_cast<i32>(Load16(sp)), b = static_cast<i32>(Load16(bp));
  u32 out = 0;
  for (int c = 0; c < 3; ++c) {
    const i32 m = static_cast<i32>(ms.m[c]);
    // The fields are blended in place, without shifting them down. The whole of s is added, not s
    // & m, so bits below a field can carry into it; masking s first would change the resulting
    // bytes.
    out |= static_cast<u32>(((((b & m) - (s & m)) * t) >> 8) + s) & ms.m[c];
  }
  Store16(d, out);
}
void Rule16Add(u8* d, const u8* sp, const u8* bp, i32 k, const Masks16& ms) {
  const u32 s = Load16(sp), b = Load16(bp);
  u32 out = 0;
  for (int c = 0; c < 3; ++c) {
    const u32 m = ms.m[c];
    // The inner mask drops the fraction bits that the shift pushes below the field. Without it
    // they could make v exceed m and trigger the clamp early. For a field of 0x1F, b = 20, s = 31
    // and k = 128 give 20 + 15 = 35, clamped to 31.
    const u32 v = (b & m) + ((static_cast<u32>(static_cast<i32>(s & m) * k) >> 8) & m);
    out |= v > m ? m : v;
  }
  Store16(d, out);
}
void Rule16Multiply(u8* d, const u8* sp, const u8* bp, i32 k, const Masks16& ms) {
  const u32 s = Load16(sp), b = Load16(bp);
  const i32 t = 256 - k;
  u32 out = 0;
  for (int c = 0; c < 3; ++c) {
    const u32 m = ms.m[c];
    // Two 16-bit factors multiply without overflowing u32. The fade below needs signed arithmetic,
    // because the base field may be smaller than the value it is subtracted from.
    const u32 prod = m & (((s & m) * (b & m)) >> ms.t[c]);
    out |= m & static_cast<u32>(static_cast<i32>(prod) + (((static_cast<i32>(b & m) - static_cast<i32>(prod)) * t) >> 8));
  }
  Store16(d, out);
}
void Rule16Screen(u8* d, const u8* sp, const u8* bp, i32 k, const Masks16& ms) {
  const u32 s = Load16(sp), b = Load16(bp);
  const i32 t = 256 - k;
  u32 out = 0;
  for (int c = 0; c < 3; ++c) {
    const u32 m = ms.m[c];
    // Within a field, m & ~s is the field's maximum minus its value, so this is the 24-bit screen
    // formula done in place.
    const u32 q = m & ~(((m & ~s) * (m & ~b)) >> ms.t[c]);
    out |= m & static_cast<u32>(static_cast<i32>(q) + (((static_cast<i32>(b & m) - static_cast<i32>(q)) * t) >> 8));
  }
  Store16(d, out);
}

template <void (*kOp)(u8*, const u8*, const u8*, i32, const Masks16&)>
void Rule16(const BlendBlitParams* p, const u8* table) {
  // The masks are worked out once per call; the lambda may hold them by reference because WalkRule
  // finishes before ms goes out of scope.
  const Masks16 ms = pixelops::MakeMasks16(p->mask1, p->mask2, p->mask3);
  WalkRule(p, table, 2, [&ms](u8* d, const u8* s, const u8* b, i32 k) { kOp(d, s, b, k, ms); });
}

#if LW_BLIT_AVX2

// 4-byte pixels: the rule table turns each mask row into a row of weights,
// and the blend kernels' vector rows do the rest (the rule's Normal, Add,
// Multiply and Screen are the blends' lerp toward S, dissolve, Multiply and
// Screen at weight k, Normal copying the source at k = 255).
template <class Mode, class Op, RuleKernel kReference>
__attribute__((target("avx2"))) void RuleAvx2(const BlendBlitParams* p, const u8* table) {
  // The vector path takes 4-byte pixels only, and the opacity limit keeps the weight within
  // 0..255. Other input goes to the reference kernel.
  if (p->bytesPerPixel != 4 || p->opacity < 0 || p->opacity > 256) return kReference(p, table);
  constexpr i32 kChunk = 256;
  u8 weights[kChunk];
  pixelops::PixelCtx c;
  c.opacity = p->opacity;
  const u8* s = p->source;
  const u8* m = p->sourceAlpha;
  const u8* b = p->base;
  u8* d = p->destination;
  for (i32 y = 0; y < p->height; ++y) {
    for (i32 x0 = 0; x0 < p->width; x0 += kChunk) {
      const i32 n = std::min(kChunk, p->width - x0);
      // Weights hold the table value alone; opacity is applied later, through c in the vector rows
      // and by the shift in the tail. A row of 600 pixels runs as chunks of 256, 256 and 88.
      for (i32 i = 0; i < n; ++i) weights[i] = table[m[x0 + i]];
      const i32 o = 4 * x0;
      i32 x = pixelops::Groups4Avx2<Mode, 0, pixelops::Path::Alpha, std::is_same_v<Mode, pixelops::ModeNormal>>(
          d + o, s + o, b + o, weights, n, c);
      // Finishes the pixels the vector groups left over, with the same Op and the same k as
      // WalkRule, so the bytes don't depend on where the groups end.
      for (; x < n; ++x) Op::Run(d + o + 4 * x, s + o + 4 * x, b + o + 4 * x, (weights[x] * p->opacity) >> 8);
    }
    s += p->sourcePitch, m += p->sourceAlphaPitch, b += p->basePitch, d += p->destinationPitch;
  }
}

template <class Mode, class Op, RuleKernel kReference>
constexpr RuleKernel Avx2Rule() {
  return &RuleAvx2<Mode, Op, kReference>;
}

#else

// Same signature as the AVX2 build's version, so the table below compiles either way; null makes
// ResolveRules keep the reference.
template <class Mode, class Op, RuleKernel kReference>
constexpr RuleKernel Avx2Rule() {
  return nullptr;
}

#endif

struct RuleChoice {
  RuleKernel reference = nullptr;
  RuleKernel avx2 = nullptr;
};
using RuleTableData = std::array<std::array<RuleChoice, kBlendSlots>, 4>;

// The row order is the mode number and the column the bytes per pixel. The 3-byte slots name the
// AVX2 kernels too, but those hand 3-byte pixels straight back to the reference.
constexpr RuleTableData kRuleTable = {{
    /* Normal   */ {{{}, {}, {&RuleBlit16}, {&RuleBlit24, Avx2Rule<pixelops::ModeNormal, Rule24Normal, &RuleBlit24>()},
                     {&RuleBlit24, Avx2Rule<pixelops::ModeNormal, Rule24Normal, &RuleBlit24>()}}},
    /* Add      */ {{{}, {}, {&RuleBlitAdd16}, {&RuleBlitAdd24, Avx2Rule<pixelops::ModeDissolve, Rule24Add, &RuleBlitAdd24>()},
                     {&RuleBlitAdd24, Avx2Rule<pixelops::ModeDissolve, Rule24Add, &RuleBlitAdd24>()}}},
    /* Multiply */ {{{}, {}, {&RuleBlitMultiply16},
                     {&RuleBlitMultiply24, Avx2Rule<pixelops::ModeMultiply, Rule24Multiply, &RuleBlitMultiply24>()},
                     {&RuleBlitMultiply24, Avx2Rule<pixelops::ModeMultiply, Rule24Multiply, &RuleBlitMultiply24>()}}},
    /* Screen   */ {{{}, {}, {&RuleBlitScreen16},
                     {&RuleBlitScreen24, Avx2Rule<pixelops::ModeScreen, Rule24Screen, &RuleBlitScreen24>()},
                     {&RuleBlitScreen24, Avx2Rule<pixelops::ModeScreen, Rule24Screen, &RuleBlitScreen24>()}}},
}};

// A slot without a vector variant keeps its reference even when avx2 is set, and the empty slots
// for 0 and 1 byte stay null.
RuleTable ResolveRules(bool avx2) {
  RuleTable t{};
  for (size_t r = 0; r < t.size(); ++r)
    for (u32 s = 0; s < kBlendSlots; ++s)
      t[r][s] = avx2 && kRuleTable[r][s].avx2 ? kRuleTable[r][s].avx2 : kRuleTable[r][s].reference;
  return t;
}

}  // namespace

void RuleBlit16(const BlendBlitParams* p, const u8* t) { Rule16<&Rule16Normal>(p, t); }
void RuleBlit24(const BlendBlitParams* p, const u8* t) { Rule24<Rule24Normal>(p, t); }
void RuleBlitAdd16(const BlendBlitParams* p, const u8* t) { Rule16<&Rule16Add>(p, t); }
void RuleBlitAdd24(const BlendBlitParams* p, const u8* t) { Rule24<Rule24Add>(p, t); }
void RuleBlitMultiply16(const BlendBlitParams* p, const u8* t) { Rule16<&Rule16Multiply>(p, t); }
void RuleBlitMultiply24(const BlendBlitParams* p, const u8* t) { Rule24<Rule24Multiply>(p, t); }
void RuleBlitScreen16(const BlendBlitParams* p, const u8* t) { Rule16<&Rule16Screen>(p, t); }
void RuleBlitScreen24(const BlendBlitParams* p, const u8* t) { Rule24<Rule24Screen>(p, t); }

namespace pixelops {

const RuleTable& RuleTableFor(SimdLevel level) {
  // Both tables are built on the first call and live until the program ends, so a returned
  // reference stays valid when the level changes.
  static const RuleTable reference = ResolveRules(false), avx2 = ResolveRules(true);
  return level >= SimdLevel::Avx2 ? avx2 : reference;
}

}  // namespace pixelops

// Reads the level on each call; a reference kept from before a SetBlitSimdLevel still shows the
// earlier choice.
const RuleTable& RuleBlitTable() { return pixelops::RuleTableFor(pixelops::BlitSimdLevel()); }
