// Built-in effects and the mask fade.
#include "platform/gfx/effect/Effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/effect/MaskFadeProgram.h"

namespace plat::gfx {
namespace {

// The mask fade (MaskFadeProgram.h): its parameters and technique. fParam1
// runs from -1 (hides everything) to +1 (shows everything).
const Effect::Param kMaskFadeParams[] = {{"mWVP", ParameterClass::MatrixRows},
                                         {"Tex0", ParameterClass::Object},
                                         {"Tex1", ParameterClass::Object},
                                         {"fParam1", ParameterClass::Scalar}};
// The setters reach the table by fixed position (0 the matrix, 1 and 2 the textures, 3 the fade),
// so reordering entries means changing them and this count together.
constexpr u32 kMaskFadeParamCount = 4;
// The array's own address serves as the technique handle. SetTechnique compares pointers, so an
// equal string stored elsewhere is refused.
const char kMaskFadeTechnique[] = "TShader01";

}  // namespace

// Allocated by the first Begin and reused by later ones until the destructor. It also houses the
// pixel program, because the device is given a pointer to it that has to stay valid for the whole
// pass.
struct Effect::Saved {
  xmath::Matrix4 transforms[3];
  u32 lighting = 0;
  Ref<Texture> textures[2];
  u32 tss[2][7] = {};
  u32 ss[2][5] = {};
  // Not owned: whatever program was set before Begin must live until End hands it back.
  const raster::PixelProgram* program = nullptr;
  MaskFadeProgram maskFade;
};

namespace {
constexpr TS kTransforms[3] = {TS::World, TS::View, TS::Projection};
// Saving and restoring both walk this list, and its positions index Saved::tss, so the sizes must
// agree.
constexpr TSS kStageStates[7] = {TSS::ColorOp,   TSS::ColorArg1, TSS::ColorArg2,    TSS::AlphaOp,
                                 TSS::AlphaArg1, TSS::AlphaArg2, TSS::TexCoordIndex};
constexpr SS kSamplerStates[5] = {SS::AddressU, SS::AddressV, SS::MagFilter, SS::MinFilter, SS::MipFilter};
}  // namespace

Effect::Effect(Device* device) : Resource(device, ObjectKind::Effect, pool::Default, true) {}

// End has to come before the delete: it reads the kept states and takes the device off the program
// stored inside them.
Effect::~Effect() {
  if (begun_) End();
  delete saved_;
}

HRESULT Effect::GetDesc(EffectDesc* out) const {
  if (!out) return gerr::InvalidCall;
  out->creator = "lanternwake";
  out->parameters = kMaskFadeParamCount;
  out->techniques = 1;
  out->functions = 2;
  return hr::Ok;
}

EffectHandle Effect::GetParameter(EffectHandle parent, u32 index) const {
  if (parent || index >= kMaskFadeParamCount) return nullptr;
  return &kMaskFadeParams[index];
}

HRESULT Effect::GetParameterDesc(EffectHandle parameter, ParameterDesc* out) const {
  if (!out) return gerr::InvalidCall;
  // The handle is only compared with the table's addresses, not dereferenced, so a foreign pointer
  // or null ends in InvalidCall.
  for (const Param& p : kMaskFadeParams)
    if (parameter == &p) {
      out->name = p.name;
      out->cls = p.cls;
      return hr::Ok;
    }
  return gerr::InvalidCall;
}

EffectHandle Effect::GetTechniqueByName(const char* name) const {
  return name && std::strcmp(name, kMaskFadeTechnique) == 0 ? kMaskFadeTechnique : nullptr;
}

HRESULT Effect::SetTechnique(EffectHandle technique) {
  if (technique != kMaskFadeTechnique) return gerr::InvalidCall;
  techniqueSet_ = true;
  return hr::Ok;
}

HRESULT Effect::SetMatrix(EffectHandle parameter, const xmath::Matrix4* m) {
  if (parameter != &kMaskFadeParams[0] || !m) return gerr::InvalidCall;
  wvp_ = *m;
  return hr::Ok;
}

HRESULT Effect::SetTexture(EffectHandle parameter, Texture* t) {
  for (u32 i = 0; i < 2; ++i)
    if (parameter == &kMaskFadeParams[1 + i]) {
      tex_[i] = Ref<Texture>::Share(t);
      return hr::Ok;
    }
  return gerr::InvalidCall;
}

HRESULT Effect::SetFloat(EffectHandle parameter, float v) {
  if (parameter != &kMaskFadeParams[3]) return gerr::InvalidCall;
  fade_ = v;
  return hr::Ok;
}

// Has to cover everything BeginPass changes. A state newly set there must be added here and in
// RestoreStates, or it would leak into later drawing.
void Effect::SaveStates(Device* d) {
  for (int i = 0; i < 3; ++i) d->GetTransform(kTransforms[i], &saved_->transforms[i]);
  d->GetRenderState(RS::Lighting, &saved_->lighting);
  for (u32 s = 0; s < 2; ++s) {
    d->GetTexture(s, saved_->textures[s].Out());
    for (int i = 0; i < 7; ++i) d->GetTextureStageState(s, kStageStates[i], &saved_->tss[s][i]);
    for (int i = 0; i < 5; ++i) d->GetSamplerState(s, kSamplerStates[i], &saved_->ss[s][i]);
  }
  saved_->program = d->GetPixelProgram();
}

void Effect::RestoreStates(Device* d) {
  for (int i = 0; i < 3; ++i) d->SetTransform(kTransforms[i], saved_->transforms[i]);
  d->SetRenderState(RS::Lighting, saved_->lighting);
  for (u32 s = 0; s < 2; ++s) {
    d->SetTexture(s, saved_->textures[s].Get());
    // Drops the kept reference once the texture is bound again, so nothing is held between End and
    // the next Begin.
    saved_->textures[s].Reset();
    for (int i = 0; i < 7; ++i) d->SetTextureStageState(s, kStageStates[i], saved_->tss[s][i]);
    for (int i = 0; i < 5; ++i) d->SetSamplerState(s, kSamplerStates[i], saved_->ss[s][i]);
  }
  d->SetPixelProgram(saved_->program);
}

HRESULT Effect::Begin(u32* passes, u32) {
  Device* d = OwnerDevice();
  // A second Begin without End is refused, since saving again would overwrite the caller's states
  // with the effect's own.
  if (!passes || !techniqueSet_ || begun_ || lost_ || !d) return gerr::InvalidCall;
  if (!saved_) saved_ = new Saved;
  SaveStates(d);
  begun_ = true;
  *passes = 1;
  return hr::Ok;
}

// Hands the stored parameters to the device. The setters only store values, so a change made
// during a pass shows only after the next BeginPass.
HRESULT Effect::BeginPass(u32 pass) {
  Device* d = OwnerDevice();
  if (!begun_ || inPass_ || pass != 0 || !d) return gerr::InvalidCall;
  // The vertex program: position x mWVP, colour and coordinates unchanged.
  d->SetTransform(TS::World, wvp_);
  // The whole product already sits in World; identities here keep World x View x Projection equal
  // to it.
  d->SetTransform(TS::View, xmath::Matrix4::Identity());
  d->SetTransform(TS::Projection, xmath::Matrix4::Identity());
  d->SetRenderState(RS::Lighting, 0);
  // Both pictures on stages of their own so that each pixel gets both sets
  // of coordinates; the program does the rest.
  for (u32 s = 0; s < 2; ++s) {
    d->SetTexture(s, tex_[s].Get());
    d->SetTextureStageState(s, TSS::ColorOp, top::SelectArg1);
    d->SetTextureStageState(s, TSS::ColorArg1, ta::Texture);
    d->SetTextureStageState(s, TSS::AlphaOp, top::SelectArg1);
    d->SetTextureStageState(s, TSS::AlphaArg1, ta::Texture);
    // Stage 0 reads the first coordinate set and stage 1 the second.
    d->SetTextureStageState(s, TSS::TexCoordIndex, s);
    d->SetSamplerState(s, SS::AddressU, address::Wrap);
    d->SetSamplerState(s, SS::AddressV, address::Wrap);
    d->SetSamplerState(s, SS::MagFilter, filter::Linear);
    d->SetSamplerState(s, SS::MinFilter, filter::Linear);
    d->SetSamplerState(s, SS::MipFilter, filter::Linear);
  }
  // Converts to the 1/256 alpha steps that AlphaOf adds. For example 0.5 gives 32640, which lifts
  // a black rule texel to (0 + 32640 + 128) >> 8 = 128.
  saved_->maskFade.fade = static_cast<i32>(std::lrint(static_cast<double>(fade_) * 255.0 * 256.0));
  d->SetPixelProgram(&saved_->maskFade);
  inPass_ = true;
  return hr::Ok;
}

HRESULT Effect::EndPass() {
  if (!inPass_) return gerr::InvalidCall;
  // Only the program goes back here; transforms, textures and stage states stay changed until End.
  if (Device* d = OwnerDevice()) d->SetPixelProgram(saved_->program);
  inPass_ = false;
  return hr::Ok;
}

HRESULT Effect::End() {
  if (!begun_) return gerr::InvalidCall;
  // Closes a pass left open; otherwise inPass_ would stay set and BeginPass would refuse after the
  // next Begin.
  if (inPass_) EndPass();
  if (Device* d = OwnerDevice()) RestoreStates(d);
  begun_ = false;
  return hr::Ok;
}

HRESULT Effect::OnLostDevice() {
  // Runs first because restoring also releases the textures kept in saved_.
  if (begun_) End();
  // Video textures must be free to go before the reset.
  for (Ref<Texture>& t : tex_) t.Reset();
  lost_ = true;
  return hr::Ok;
}

HRESULT Effect::OnResetDevice() {
  // Matrix, fade and technique outlast the loss, but the textures were dropped and must be set
  // again before drawing.
  lost_ = false;
  return hr::Ok;
}

HRESULT CreateEffectFromResource(Device* device, u32 resource, Effect** out) {
  if (!device || !out) return gerr::InvalidCall;
  *out = nullptr;
  if (resource != kEffectMaskFade) return gerr::NotAvailable;
  Effect* e = new Effect(device);
  device->Register(e, 0);
  *out = e;
  return hr::Ok;
}

HRESULT CreateEffectFromFile(Device* device, const char16_t* path, Effect** out) {
  if (!device || !path || !out) return gerr::InvalidCall;
  *out = nullptr;
  return gerr::NotAvailable;
}

}  // namespace plat::gfx
