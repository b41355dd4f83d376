/*
 * Judges whether a render, stage or sampler state value is drawn as asked, and carries the news to
 * the host when it is not. The three predicates depend only on their arguments; a caller pairs one
 * with the matching name function and passes the result to NotifyUndrawnState. The handler pointer
 * is the only state that changes. Repeated notices are not filtered here, so telling the host once
 * per value is up to the caller.
 */
#include "platform/gfx/StateSupport.h"

#include <atomic>

namespace plat::gfx {
namespace {

// Atomic, so the host may set the handler on one thread while the drawing thread reads it.
std::atomic<StateNoticeHandler> g_handler{nullptr};

// Both ends count as inside. Callers pass the first and last constant of a group, so a new
// constant placed between them is accepted at once.
bool Within(u32 v, u32 lo, u32 hi) { return v >= lo && v <= hi; }

bool IsDrawnOp(u32 op) {
  switch (op) {
    case top::Disable: case top::SelectArg1: case top::SelectArg2: case top::Modulate: case top::Modulate2x:
    case top::Modulate4x: case top::Add: case top::AddSigned: case top::Subtract: case top::BlendDiffuseAlpha:
    case top::BlendTextureAlpha: case top::BlendFactorAlpha: case top::BlendCurrentAlpha:
      return true;
    default:
      return false;
  }
}

// An argument passes when it has no bits beyond the selector and the two modifiers, and its
// selector is no higher than TFactor. Either modifier, or both together, may go with any such
// selector.
bool IsDrawnArg(u32 arg) {
  const u32 modifiers = ta::Complement | ta::AlphaReplicate;
  return (arg & ~(ta::SelectMask | modifiers)) == 0 && (arg & ta::SelectMask) <= ta::TFactor;
}

// Indexed by the RS value, so the order must follow the enum. The assertion below catches a wrong
// number of names but not two that are swapped. The same holds for the stage and sampler tables.
const char* const kRenderStateNames[] = {
    "ZEnable",       "FillMode",      "ShadeMode",   "ZWriteEnable",         "AlphaTestEnable", "SrcBlend",
    "DestBlend",     "CullMode",      "ZFunc",       "AlphaRef",             "AlphaFunc",       "DitherEnable",
    "AlphaBlendEnable", "FogEnable",  "SpecularEnable", "Lighting",          "Clipping",        "ColorVertex",
    "Ambient",       "MultisampleAntialias", "BlendOp", "Wrap0",             "TextureFactor",   "SeparateAlphaBlendEnable",
    "ScissorTestEnable", "ColorWriteEnable"};
static_assert(sizeof(kRenderStateNames) / sizeof(kRenderStateNames[0]) == static_cast<size_t>(RS::Count));

const char* const kStageStateNames[] = {"ColorOp",   "ColorArg1",     "ColorArg2",            "AlphaOp",
                                        "AlphaArg1", "AlphaArg2",     "TexCoordIndex",        "TextureTransformFlags"};
static_assert(sizeof(kStageStateNames) / sizeof(kStageStateNames[0]) == static_cast<size_t>(TSS::Count));

const char* const kSamplerStateNames[] = {"AddressU",  "AddressV",  "AddressW",      "BorderColor", "MagFilter",
                                          "MinFilter", "MipFilter", "MipMapLodBias", "MaxMipLevel", "MaxAnisotropy"};
static_assert(sizeof(kSamplerStateNames) / sizeof(kSamplerStateNames[0]) == static_cast<size_t>(SS::Count));

}  // namespace

bool IsRenderStateValueDrawn(RS state, u32 v) {
  switch (state) {
    case RS::ZEnable: return v <= zb::True;  // no w-buffer
    case RS::FillMode: return v == 3;         // solid only
    case RS::ShadeMode: return v == shade::Gouraud;
    case RS::SrcBlend:
    case RS::DestBlend: return Within(v, blend::Zero, blend::InvDestColor);
    case RS::CullMode: return Within(v, cull::None, cull::Ccw);
    case RS::ZFunc:
    case RS::AlphaFunc: return Within(v, cmp::Never, cmp::Always);
    case RS::BlendOp: return Within(v, blendop::Add, blendop::Max);
    // Features the device does not have: only their "off" draws as asked.
    case RS::DitherEnable:
    case RS::FogEnable:
    case RS::SpecularEnable:
    case RS::Wrap0:
    case RS::SeparateAlphaBlendEnable:
    case RS::ScissorTestEnable: return v == 0;
    // States not listed count as drawn with any value, so a new state raises no notice until it
    // gets a case here.
    default: return true;
  }
}

bool IsStageStateValueDrawn(TSS state, u32 v) {
  switch (state) {
    case TSS::ColorOp:
    case TSS::AlphaOp: return IsDrawnOp(v);
    case TSS::ColorArg1:
    case TSS::ColorArg2:
    case TSS::AlphaArg1:
    case TSS::AlphaArg2: return IsDrawnArg(v);
    // Only the low 16 bits may be used, as a plain coordinate index: 2 passes, 0x00010002 does
    // not.
    case TSS::TexCoordIndex: return (v >> 16) == 0;  // no generated coordinates
    case TSS::TextureTransformFlags: return v == 0;
    default: return true;
  }
}

bool IsSamplerStateValueDrawn(SS state, u32 v) {
  switch (state) {
    case SS::AddressU:
    case SS::AddressV: return Within(v, address::Wrap, address::Border);
    case SS::MagFilter:
    case SS::MinFilter: return Within(v, filter::Point, filter::Anisotropic);
    // Unlike the other two filters, this one has no lower bound, so that None is accepted.
    case SS::MipFilter: return v <= filter::Linear;
    case SS::MaxMipLevel: return v == 0;
    default: return true;
  }
}

// The state indexes the table unchecked here and in the two functions below, so it must be a real
// state, below Count.
std::string RenderStateName(RS state) { return kRenderStateNames[static_cast<size_t>(state)]; }

std::string StageStateName(u32 stage, TSS state) {
  return "stage " + std::to_string(stage) + " " + kStageStateNames[static_cast<size_t>(state)];
}

std::string SamplerStateName(u32 sampler, SS state) {
  return "sampler " + std::to_string(sampler) + " " + kSamplerStateNames[static_cast<size_t>(state)];
}

void SetStateNoticeHandler(StateNoticeHandler handler) { g_handler.store(handler); }

void NotifyUndrawnState(const std::string& state, u32 value) {
  // The pointer is loaded once and kept, so a handler cleared between the test and the call cannot
  // lead to a call through null. The text belongs to the caller's string, so a handler that wants
  // it later must copy it.
  if (StateNoticeHandler h = g_handler.load()) h(state.c_str(), value);
}

}  // namespace plat::gfx
