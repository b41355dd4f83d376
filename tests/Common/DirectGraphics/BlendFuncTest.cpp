/*
 * Checks the sprite blend policies, which are looked up by slot number and then asked for vertex
 * colours, render states and texture stage states. The state tests let a policy write to a
 * headless device and read the values back through ReadStates and ReadStage, so they compare what
 * the device holds, not which calls were made. The last test covers the separate functions that
 * select blending by type, whose numbers do not give the same states as the slots.
 */
#include <gtest/gtest.h>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Multi.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Normal.h"
#include "SpriteTestUtil.h"

namespace {

using namespace spritetest;

TEST(BlendSlots, NamesAndFunctorsBySlot) {
  struct Case {
    u32 slot;
    const char16_t* name;
    bool hasFunctor;
  };
  // Slots 4 and 5 have a name but no functor, so a valid name does not mean the slot can be used
  // for drawing.
  const Case cases[] = {{0, u"Normal", true},   {1, u"Add", true},       {2, u"Sub", true},
                        {3, u"Multi", true},    {4, u"Overray", false},  {5, u"Negative", false},
                        {6, u"AlphaKey", true}, {7, u"AlphaMask", true}, {8, u"unknown", false},
                        {1000, u"unknown", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(SpriteBlendModeName(c.slot)), c.name) << c.slot;
    // A new recorder for each slot, started after the name lookup, so the count belongs to
    // GetBlendFunctor alone.
    TraceRecorder traces;
    EXPECT_EQ(GetBlendFunctor(c.slot) != nullptr, c.hasFunctor) << c.slot;
    // Empty slots are silent; slots beyond the table are traced.
    EXPECT_EQ(traces.Count(), c.slot >= 8 ? 1u : 0u) << c.slot;
  }
}

TEST(BlendSlots, VertexColours) {
  struct Case {
    u32 slot;
    u32 r, g, b;
    u16 a;
    u32 expected;
  };
  // Multi multiplies the target by the source colour, so fading out means moving towards white,
  // which changes nothing. At alpha 128 a channel of 128 gives 128 * 128 / 255 + 127 = 191.25,
  // stored as 0xBF, and a channel of 0 gives 127, 0x7F.
  const Case cases[] = {
      {3, 0, 128, 255, 0, 0xFFFFFFFFu},      // Multi, transparent: white
      {3, 0, 128, 255, 255, 0xFF0080FFu},    // Multi, opaque: the colour
      {3, 0, 128, 255, 128, 0xFF7FBFFFu},    // Multi, half: towards white, rounded down
      {6, 0x99, 0x66, 0x33, 10, 0xFF996633u},  // AlphaKey drops the alpha
      {7, 0x99, 0x66, 0x33, 10, 0xFF996633u},  // so does AlphaMask
      {0, 0x99, 0x66, 0x33, 10, 0x0A996633u},  // Normal keeps it
      {1, 0x199, 0x66, 0x33, 0x10A, 0x0A996633u},  // only the low bytes count
      {2, 1, 2, 3, 255, 0xFF010203u},
  };
  for (const Case& c : cases) {
    u32 out = 0, outNoTexture = 0;
    ASSERT_EQ(GetBlendFunctor(c.slot)->MakeVertexColor(&out, c.r, c.g, c.b, c.a), hr::Ok);
    ASSERT_EQ(GetBlendFunctor(c.slot)->MakeVertexColorNoTexture(&outNoTexture, c.r, c.g, c.b, c.a), hr::Ok);
    EXPECT_EQ(out, c.expected) << "slot " << c.slot;
    EXPECT_EQ(outNoTexture, c.expected) << "slot " << c.slot;
  }
}

// The expected values are written as plain brace lists, so the order of these fields must stay in
// step with the tables that use them.
struct StateSnapshot {
  u32 blendOn, src, dest, op, testOn, ref, func;
  bool operator==(const StateSnapshot&) const = default;
};

// Each state lands in its own field; the zeroed start gives a fixed value to a field the device
// does not fill in.
StateSnapshot ReadStates(Device* d) {
  StateSnapshot s{};
  d->GetRenderState(RS::AlphaBlendEnable, &s.blendOn);
  d->GetRenderState(RS::SrcBlend, &s.src);
  d->GetRenderState(RS::DestBlend, &s.dest);
  d->GetRenderState(RS::BlendOp, &s.op);
  d->GetRenderState(RS::AlphaTestEnable, &s.testOn);
  d->GetRenderState(RS::AlphaRef, &s.ref);
  d->GetRenderState(RS::AlphaFunc, &s.func);
  return s;
}

TEST(BlendSlots, RenderStatesOfEachPolicy) {
  Ref<Device> d = gfxtest::MakeDevice();
  using namespace plat::gfx;
  // With this comparison a reference of 1 drops only texels of alpha 0, while 0xFF lets only fully
  // opaque ones through. AlphaKey relies on the latter and turns blending off.
  const u32 ge = cmp::GreaterEqual;
  struct Case {
    u32 slot;
    StateSnapshot textured, untextured;
  };
  // Alpha reference argument 0x1FF: only its low byte is used, and only by
  // AlphaKey (both) and AlphaMask (untextured).
  const Case cases[] = {
      {0, {1, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1, 1, ge}, {1, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1, 1, ge}},
      {1, {1, blend::SrcAlpha, blend::One, blendop::Add, 1, 1, ge}, {1, blend::SrcAlpha, blend::One, blendop::Add, 1, 1, ge}},
      {2, {1, blend::SrcAlpha, blend::One, blendop::RevSubtract, 1, 1, ge}, {1, blend::SrcAlpha, blend::One, blendop::RevSubtract, 1, 1, ge}},
      {3, {1, blend::DestColor, blend::Zero, blendop::Add, 1, 1, ge}, {1, blend::DestColor, blend::Zero, blendop::Add, 1, 1, ge}},
      {6, {0, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1, 0xFF, ge}, {0, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1, 0xFF, ge}},
      {7, {1, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1, 1, ge}, {1, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, 1, 0xFF, ge}},
  };
  // All slots share one device, so states carry over from one policy to the next. AlphaMask comes
  // after AlphaKey and must switch blending on again itself.
  for (const Case& c : cases) {
    ASSERT_EQ(GetBlendFunctor(c.slot)->SetRenderStates(d.Get(), 0x1FF), hr::Ok);
    EXPECT_EQ(ReadStates(d.Get()), c.textured) << "slot " << c.slot;
    ASSERT_EQ(GetBlendFunctor(c.slot)->SetRenderStatesNoTexture(d.Get(), 0x1FF), hr::Ok);
    EXPECT_EQ(ReadStates(d.Get()), c.untextured) << "slot " << c.slot;
  }
}

std::array<u32, 6> ReadStage(Device* d, u32 stage) {
  std::array<u32, 6> s{};
  // The key order fixes the meaning of the array: colour operation and its two arguments, then the
  // same for alpha. The expected arrays follow it.
  const TSS keys[6] = {TSS::ColorOp, TSS::ColorArg1, TSS::ColorArg2, TSS::AlphaOp, TSS::AlphaArg1, TSS::AlphaArg2};
  for (int i = 0; i < 6; ++i) d->GetTextureStageState(stage, keys[i], &s[i]);
  return s;
}

TEST(BlendSlots, StageStatesAndTheMaskOnStageOne) {
  Ref<Device> d = gfxtest::MakeDevice();
  // With a texture, colour and alpha are texture times vertex colour; without one, the vertex
  // colour passes through unchanged.
  const std::array<u32, 6> modulate = {top::Modulate, ta::Texture, ta::Diffuse, top::Modulate, ta::Texture, ta::Diffuse};
  const std::array<u32, 6> diffuse = {top::SelectArg1, ta::Diffuse, ta::Current, top::SelectArg1, ta::Diffuse, ta::Current};
  // Only slots that have a functor; 4 and 5 would give a null pointer to call through.
  for (u32 slot : {0u, 1u, 2u, 3u, 6u, 7u}) {
    GetBlendFunctor(slot)->SetTextureStageStates(d.Get(), 0);
    EXPECT_EQ(ReadStage(d.Get(), 0), modulate) << slot;
    GetBlendFunctor(slot)->SetTextureStageStatesNoTexture(d.Get(), 0);
    EXPECT_EQ(ReadStage(d.Get(), 0), diffuse) << slot;
  }
  // On stage 1 the mask texture contributes its alpha only: colour is the previous stage times the
  // vertex colour, alpha is the previous stage times the mask.
  GetBlendFunctor(7)->SetTextureStageStates(d.Get(), 1);
  EXPECT_EQ(ReadStage(d.Get(), 1),
            (std::array<u32, 6>{top::Modulate, ta::Current, ta::Diffuse, top::Modulate, ta::Current, ta::Texture}));
  // Here the mask's colour is laid over the previous stage by the mask's own alpha, and the alpha
  // of the previous stage is kept.
  GetBlendFunctor(7)->SetTextureStageStatesNoTexture(d.Get(), 1);
  EXPECT_EQ(ReadStage(d.Get(), 1), (std::array<u32, 6>{top::BlendTextureAlpha, ta::Texture, ta::Current,
                                                         top::SelectArg2, ta::Texture, ta::Current}));
}

TEST(BlendSlots, NullDeviceIsRefusedWithATrace) {
  for (u32 slot : {0u, 1u, 2u, 3u, 6u, 7u}) {
    TraceRecorder traces;
    auto* f = GetBlendFunctor(slot);
    EXPECT_EQ(f->SetRenderStates(nullptr, 1), hr::InvalidArg);
    EXPECT_EQ(f->SetTextureStageStates(nullptr, 0), hr::InvalidArg);
    EXPECT_EQ(f->SetRenderStatesNoTexture(nullptr, 1), hr::InvalidArg);
    EXPECT_EQ(f->SetTextureStageStatesNoTexture(nullptr, 0), hr::InvalidArg);
    EXPECT_EQ(traces.Count(), 4u);
  }
}

TEST(BlendSlots, BlendingByType) {
  Ref<Device> d = gfxtest::MakeDevice();
  TraceRecorder traces;
  // A marker value: if the refused call below wrote any source blend other than this one, the
  // check would show it.
  d->SetRenderState(RS::SrcBlend, blend::Zero);
  EXPECT_FALSE(SetBlendStatesTextured(d.Get(), 6));
  u32 v = 0;
  d->GetRenderState(RS::SrcBlend, &v);
  EXPECT_EQ(v, blend::Zero);  // nothing set
  EXPECT_EQ(traces.Count(), 1u);

  // Type 3 sets the same source blend as slot 3 but blends by texture alpha on stage 0, where the
  // slot modulates.
  EXPECT_TRUE(SetBlendStatesByType(d.Get(), 3, true));
  EXPECT_EQ(ReadStage(d.Get(), 0)[0], top::BlendTextureAlpha);
  d->GetRenderState(RS::SrcBlend, &v);
  EXPECT_EQ(v, blend::DestColor);
  // Untextured type 0 uses One as source blend, unlike slot 0, which uses SrcAlpha.
  EXPECT_TRUE(SetBlendStatesByType(d.Get(), 0, false));
  d->GetRenderState(RS::SrcBlend, &v);
  EXPECT_EQ(v, blend::One);
  EXPECT_EQ(ReadStage(d.Get(), 0)[0], top::SelectArg1);
  d->GetRenderState(RS::AlphaBlendEnable, &v);
  EXPECT_EQ(v, 1u);
}

}  // namespace
