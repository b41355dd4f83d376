// The reference blend kernels, the three dispatch tables (first set, second
// set, colour fill) written out once, and the table-set switch.
#include "PixelOps/BlendKernels.h"

#include <atomic>

#include "Lib/app/ChannelMask.h"
#include "PixelOps/BlendKernelsAvx2.h"

namespace pixelops {

Masks16 MakeMasks16(u32 mask1, u32 mask2, u32 mask3) {
  Masks16 k;
  const u32 masks[3] = {mask1 & 0xFFFF, mask2 & 0xFFFF, mask3 & 0xFFFF};
  for (int c = 0; c < 3; ++c) {
    u8 low = 0, width = 0;
    GetMaskShiftWidth(masks[c], 2, nullptr, &low, &width);
    k.m[c] = masks[c];
    // An empty mask reports a wrapped width; a channel is never wider than
    // the 16-bit pixel, and the Overlay shift t - 1 needs t >= 1.
    k.t[c] = std::clamp<u32>(static_cast<u32>(low) + width, 1, 16);
  }
  return k;
}

BlendJob MakeBlendJob(const BlendBlitParams* p, i32 step) {
  BlendJob j;
  j.width = p->width, j.height = p->height, j.step = step;
  j.src = p->source, j.srcPitch = p->sourcePitch, j.srcStep = step;
  j.srcAlpha = p->sourceAlpha, j.srcAlphaPitch = p->sourceAlphaPitch;
  j.base = p->base, j.basePitch = p->basePitch;
  j.baseAlpha = p->baseAlpha, j.baseAlphaPitch = p->baseAlphaPitch;
  j.dst = p->destination, j.dstPitch = p->destinationPitch;
  j.dstAlpha = p->destinationAlpha, j.dstAlphaPitch = p->destinationAlphaPitch;
  j.ctx.opacity = p->opacity;
  if (step == 2) j.ctx.masks = MakeMasks16(p->mask1, p->mask2, p->mask3);
  return j;
}

namespace {

Path PathOf(const BlendBlitParams* p) {
  return ChoosePath(p->sourceAlpha, p->baseAlpha, p->destinationAlpha, p->opacity);
}

template <class Mode>
bool NormalShortcut(const BlendBlitParams* p) {
  if constexpr (Mode::kKind == Kind::Normal) {
    if (!p->sourceAlpha && p->opacity == 256) {
      BlitCopy(p);
      return true;
    }
  }
  return false;
}

// ---- image kernels ----

template <class Mode>
void Blend16(const BlendBlitParams* p) {
  if (NormalShortcut<Mode>(p)) return;
  RunBlendJob<Op16, Mode>(MakeBlendJob(p, 2), PathOf(p));
}

// 3- and 4-byte pixels alike: three channel bytes, the fourth left alone.
template <class Mode>
void Blend24(const BlendBlitParams* p) {
  if (NormalShortcut<Mode>(p)) return;
  RunBlendJob<Op24, Mode>(MakeBlendJob(p, p->bytesPerPixel), PathOf(p));
}

// The second set: every byte of an N-byte pixel is a channel.
template <class Mode, int N>
void BlendLanes(const BlendBlitParams* p) {
  if (NormalShortcut<Mode>(p)) return;
  RunBlendJob<OpLanes<N>::template Op, Mode>(MakeBlendJob(p, N), PathOf(p));
}

// ---- colour-fill kernels: the colour is the source of every pixel ----

BlendJob MakeFillJob(const BlendFillParams* p, i32 step, const u8* color) {
  BlendJob j;
  j.width = p->width, j.height = p->height, j.step = step;
  j.src = color, j.srcPitch = 0, j.srcStep = 0;
  j.srcAlpha = p->coverage, j.srcAlphaPitch = p->coveragePitch;
  j.base = p->base, j.basePitch = p->basePitch;
  j.baseAlpha = p->baseAlpha, j.baseAlphaPitch = p->baseAlphaPitch;
  j.dst = p->destination, j.dstPitch = p->destinationPitch;
  j.dstAlpha = p->destinationAlpha, j.dstAlphaPitch = p->destinationAlphaPitch;
  j.ctx.opacity = p->opacity;
  if (step == 2) j.ctx.masks = MakeMasks16(p->mask1, p->mask2, p->mask3);
  return j;
}

template <class Mode>
void Fill16(const BlendFillParams* p) {
  u8 color[2];
  Store16(color, p->color);
  RunBlendJob<Op16, Mode>(MakeFillJob(p, 2, color),
                          ChoosePath(p->coverage, p->baseAlpha, p->destinationAlpha, p->opacity));
}

template <class Mode>
void Fill24(const BlendFillParams* p) {
  const u8 color[3] = {static_cast<u8>(p->color), static_cast<u8>(p->color >> 8), static_cast<u8>(p->color >> 16)};
  RunBlendJob<Op24, Mode>(MakeFillJob(p, p->bytesPerPixel, color),
                          ChoosePath(p->coverage, p->baseAlpha, p->destinationAlpha, p->opacity));
}

void FillNoOp(const BlendFillParams*) {}

// ---- the tables ----

// A slot: the reference kernel, and the vector variant that replaces it when
// the processor runs AVX2 (null where none pays).
struct Choice {
  BlendKernel reference = nullptr;
  BlendKernel avx2 = nullptr;
};
using Row = std::array<Choice, kBlendSlots>;
using TableData = std::array<Row, kBlendRows>;

// A first-set row: 16-bit kernel, one 24/32-bit kernel for both sizes.
template <class Mode>
constexpr Row FirstRow(BlendKernel k16 = &Blend16<Mode>) {
  return Row{Choice{&BlitNoOp}, Choice{&BlitNoOp}, Choice{k16}, Choice{&Blend24<Mode>, Avx2Kernel<Mode, 0, &Blend24<Mode>>()},
             Choice{&Blend24<Mode>, Avx2Kernel<Mode, 0, &Blend24<Mode>>()}};
}
// A second-set row: separate 24-bit and 32-bit kernels in lanes.
template <class Mode>
constexpr Row LanesRow() {
  return Row{Choice{&BlitNoOp}, Choice{&BlitNoOp}, Choice{&Blend16<Mode>},
             Choice{&BlendLanes<Mode, 3>, Avx2Kernel<Mode, 3, &BlendLanes<Mode, 3>>()}, Choice{&BlendLanes<Mode, 4>, Avx2Kernel<Mode, 4, &BlendLanes<Mode, 4>>()}};
}
constexpr Row kCopyRow{Choice{&BlitNoOp}, Choice{&BlitCopy}, Choice{&BlitCopy}, Choice{&BlitCopy}, Choice{&BlitCopy}};

constexpr TableData kFirstSet = {{
    /*  0 Normal      */ FirstRow<ModeNormal>(),
    /*  1 Add         */ FirstRow<ModeAdd>(),
    /*  2 Multiply    */ FirstRow<ModeMultiply>(),
    /*  3 Screen      */ FirstRow<ModeScreen>(),
    /*  4 SignedAdd   */ FirstRow<ModeSignedAdd>(),
    /*  5 Copy        */ kCopyRow,
    /*  6 dissolve    */ FirstRow<ModeDissolve>(),
    /*  7 Subtract    */ FirstRow<ModeSubtract>(),
    /*  8 Overlay     */ FirstRow<ModeOverlay>(),
    /*  9 HardLight   */ FirstRow<ModeHardLight>(),
    /* 10 SoftLight   */ FirstRow<ModeNormal>(),
    /* 11 VividLight  */ FirstRow<ModeVividLight>(&Blend16<ModeLighten>),
    /* 12 LinearLight */ FirstRow<ModeNormal>(),
    /* 13 PinLight    */ FirstRow<ModeNormal>(),
    /* 14 ColorDodge  */ FirstRow<ModeNormal>(),
    /* 15 ColorBurn   */ FirstRow<ModeNormal>(),
    /* 16 Darken      */ FirstRow<ModeDarken>(),
    /* 17 Lighten     */ FirstRow<ModeLighten>(),
    /* 18 Difference  */ FirstRow<ModeDifference>(),
    /* 19 Exclusion   */ FirstRow<ModeExclusion>(),
    /* 20             */ FirstRow<ModeNormal>(),
}};

// The second set differs from the first only in Normal, Add and SignedAdd.
constexpr TableData SecondSet() {
  TableData t = kFirstSet;
  t[0] = LanesRow<ModeNormal>();
  t[1] = LanesRow<ModeAdd>();
  t[4] = LanesRow<ModeSignedAdd>();
  return t;
}
constexpr TableData kSecondSet = SecondSet();

template <class Mode>
constexpr std::array<BlendFillKernel, kBlendSlots> FillRow() {
  return {&FillNoOp, &FillNoOp, &Fill16<Mode>, &Fill24<Mode>, &Fill24<Mode>};
}
constexpr auto kFillNormal = FillRow<ModeNormal>();
constexpr BlendFillTable kFillTable = {{
    /*  0 Normal      */ kFillNormal,
    /*  1 Add         */ FillRow<ModeAdd>(),
    /*  2 Multiply    */ FillRow<ModeMultiply>(),
    /*  3 Screen      */ FillRow<ModeScreen>(),
    /*  4 SignedAdd   */ FillRow<ModeSignedAdd>(),
    /*  5 Copy        */ kFillNormal,
    /*  6 dissolve    */ FillRow<ModeDissolve>(),
    /*  7 Subtract    */ FillRow<ModeSubtract>(),
    /*  8 Overlay     */ FillRow<ModeOverlay>(),
    /*  9 HardLight   */ FillRow<ModeHardLight>(),
    /* 10 SoftLight   */ kFillNormal,
    /* 11 VividLight  */ {&FillNoOp, &FillNoOp, &Fill16<ModeLighten>, &Fill24<ModeVividLight>, &Fill24<ModeVividLight>},
    /* 12 LinearLight */ kFillNormal,
    /* 13 PinLight    */ kFillNormal,
    /* 14 ColorDodge  */ kFillNormal,
    /* 15 ColorBurn   */ kFillNormal,
    /* 16 Darken      */ FillRow<ModeDarken>(),
    /* 17 Lighten     */ FillRow<ModeLighten>(),
    /* 18 Difference  */ FillRow<ModeDifference>(),
    /* 19 Exclusion   */ FillRow<ModeExclusion>(),
    /* 20             */ kFillNormal,
}};

BlendTable Resolve(const TableData& data, bool avx2) {
  BlendTable t{};
  for (u32 r = 0; r < kBlendRows; ++r)
    for (u32 s = 0; s < kBlendSlots; ++s)
      t[r][s] = avx2 && data[r][s].avx2 ? data[r][s].avx2 : data[r][s].reference;
  return t;
}

// [set][0 reference, 1 vector variants]
struct ResolvedTables {
  BlendTable t[2][2];
};
const ResolvedTables& Tables() {
  static const ResolvedTables r = {{{Resolve(kFirstSet, false), Resolve(kFirstSet, true)},
                                    {Resolve(kSecondSet, false), Resolve(kSecondSet, true)}}};
  return r;
}

std::atomic<bool> gSecondBlendSet{false};

}  // namespace

const BlendTable& BlendTableFor(bool second, SimdLevel level) {
  return Tables().t[second ? 1 : 0][level >= SimdLevel::Avx2 ? 1 : 0];
}

}  // namespace pixelops

void SelectBlendTableSet(bool second) { pixelops::gSecondBlendSet.store(second, std::memory_order_relaxed); }

const BlendTable& CurrentBlendTable() {
  return pixelops::BlendTableFor(pixelops::gSecondBlendSet.load(std::memory_order_relaxed), pixelops::BlitSimdLevel());
}

const BlendFillTable& BlendFillKernels() { return pixelops::kFillTable; }

const char16_t* BlendModeName(u32 mode) {
  static constexpr const char16_t* kNames[20] = {
      u"Normal",    u"Add",         u"Multiply",    u"Screen",   u"SignedAdd",  u"Copy",      u"dissolve",
      u"Subtract",  u"Overlay",     u"HardLight",   u"SoftLight", u"VividLight", u"LinearLight", u"PinLight",
      u"ColorDodge", u"ColorBurn",  u"Darken",      u"Lighten",  u"Difference", u"Exclusion"};
  return mode < 20 ? kNames[mode] : u"unknown";
}
