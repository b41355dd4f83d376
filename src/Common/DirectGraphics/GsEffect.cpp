// The effect wrapper.
#include "Common/DirectGraphics/GsEffect.h"

#include <strings.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Lib/app/Trace.h"

using namespace plat::gfx;

namespace {
// The low 16 bits hold the major and minor version, so 0x0200 is 2.0, and within one shader kind a
// plain comparison orders versions. A vertex shader value of 0xFFFE0300 passes the test in Init,
// and 0xFFFE0101 fails it.
constexpr u32 kVertexShader20 = 0xFFFE0200u, kPixelShader20 = 0xFFFF0200u;
}

HRESULT CGsEffect::Init(Device* device) {
  if (!device) return hr::InvalidArg;
  // Stored before the caps are checked, so the load methods find a device even after Init has
  // failed on the shader version.
  device_ = device;
  Caps caps;
  const HRESULT h = device->GetDeviceCaps(&caps);
  if (h < 0) return h;
  if (caps.vertexShaderVersion < kVertexShader20 || caps.pixelShaderVersion < kPixelShader20) return hr::Fail;
  return hr::Ok;
}

HRESULT CGsEffect::InitOnGraphics(CGraphics* graphics) {
  if (!graphics || !graphics->GetDevice()) return hr::InvalidArg;
  const HRESULT h = Init(graphics->GetDevice());
  // Registering puts the effect on the graphics object's reset list, which is how OnLost and
  // OnReset get called. A repeated call with the same graphics skips this and makes no second
  // entry. The result of Init is returned only afterwards, so an effect short of shader support is
  // registered all the same.
  if (Owner() != graphics) {
    if (Owner()) DetachFromOwner();
    const HRESULT r = graphics->RegisterVideoMemRes(this);
    if (r < 0) return r;
  }
  return h;
}

// The handles belong to the effect and mean nothing without it, so they go together. The textures
// and floats set by the caller stay and are applied to the next effect loaded.
void CGsEffect::Release() {
  if (effect_) effect_->Release();
  effect_ = nullptr;
  matrix_ = nullptr;
  for (auto& t : textures_) t.handle = nullptr;
  for (auto& f : floats_) f.handle = nullptr;
  desc_ = EffectDesc{};
}

HRESULT CGsEffect::Loaded(HRESULT created, bool traceName) {
  if (created < 0) {
    if (traceName) DebugTrace(LW_HERE, u"%s", HResultName(created));
    return created;
  }
  return Bind();
}

HRESULT CGsEffect::LoadFromFile(const char16_t* path) {
  if (!path) return hr::InvalidArg;
  if (!device_) return hr::Fail;
  // The old effect is dropped before the new one is created, so a failed load leaves none rather
  // than the previous one.
  Release();
  return Loaded(CreateEffectFromFile(device_, path, &effect_), false);
}

HRESULT CGsEffect::LoadFromResource(const char16_t* name) {
  if (!name) return hr::InvalidArg;
  if (!device_) return hr::Fail;
  // The current effect is released here as well, although this form always ends in NotAvailable.
  Release();
  // Resources are numbered here; no effect has a name.
  const HRESULT h = gerr::NotAvailable;
  DebugTrace(LW_HERE, u"%s", HResultName(h));
  return h;
}

HRESULT CGsEffect::LoadFromResource(u32 resourceId) {
  if (!device_) return hr::Fail;
  Release();
  return Loaded(CreateEffectFromResource(device_, resourceId, &effect_), true);
}

// Looks up the parameters that Begin fills in. Both the class and the name must fit, and case is
// ignored: a scalar called "FPARAM2" lands in floats_[1], while a scalar called "Tex0" is passed
// over. Parameters the effect lacks keep a null handle, and if two names differ only in case the
// later one wins.
HRESULT CGsEffect::Bind() {
  matrix_ = nullptr;
  for (auto& t : textures_) t.handle = nullptr;
  for (auto& f : floats_) f.handle = nullptr;
  HRESULT h = effect_->GetDesc(&desc_);
  if (h < 0) return h;
  static const char* const kTex[4] = {"Tex0", "Tex1", "Tex2", "Tex3"};
  static const char* const kFloat[4] = {"fParam1", "fParam2", "fParam3", "fParam4"};
  for (u32 i = 0; i < desc_.parameters; ++i) {
    const EffectHandle p = effect_->GetParameter(nullptr, i);
    if (!p) continue;
    ParameterDesc pd;
    h = effect_->GetParameterDesc(p, &pd);
    if (h < 0) return h;
    if (!pd.name) continue;
    if ((pd.cls == ParameterClass::MatrixRows || pd.cls == ParameterClass::MatrixColumns) &&
        strcasecmp(pd.name, "mWVP") == 0)
      matrix_ = p;
    for (u32 k = 0; k < 4; ++k) {
      if (pd.cls == ParameterClass::Scalar && strcasecmp(pd.name, kFloat[k]) == 0) floats_[k].handle = p;
      if (pd.cls == ParameterClass::Object && strcasecmp(pd.name, kTex[k]) == 0) textures_[k].handle = p;
    }
  }
  return hr::Ok;
}

HRESULT CGsEffect::SetTexture(u32 index, Texture* texture) {
  if (index >= 4) return hr::InvalidArg;
  // Only stored; the effect receives it in the next Begin, so a change made between passes has no
  // effect on the current run. SetFloat works the same way.
  textures_[index].texture = texture;
  return hr::Ok;
}

HRESULT CGsEffect::SetFloat(u32 index, float value) {
  if (index >= 4) return hr::InvalidArg;
  floats_[index].value = value;
  return hr::Ok;
}

// Returns the number of passes, or -1 on failure. The caller then runs BeginPass and EndPass for 0
// up to that count less one, and closes with End. A null matrix stands for identity.
i32 CGsEffect::Begin(const xmath::Matrix4* matrix, const char* technique) {
  if (!technique || !effect_ || !device_) return -1;
  const xmath::Matrix4 m = matrix ? *matrix : xmath::Matrix4::Identity();
  const EffectHandle t = effect_->GetTechniqueByName(technique);
  if (!t || effect_->SetTechnique(t) < 0) return -1;
  if (matrix_ && effect_->SetMatrix(matrix_, &m) < 0) return -1;
  // Values are handed over before the effect begins, so the first pass already sees them. Slots
  // without a handle are skipped, which lets a caller set parameters that this effect does not
  // have.
  for (const auto& s : textures_)
    if (s.handle && effect_->SetTexture(s.handle, s.texture) < 0) return -1;
  for (const auto& s : floats_)
    if (s.handle && effect_->SetFloat(s.handle, s.value) < 0) return -1;
  u32 passes = 0;
  if (effect_->Begin(&passes, 0) < 0) return -1;
  return static_cast<i32>(passes);
}

HRESULT CGsEffect::BeginPass(u32 pass) {
  if (!effect_) return hr::Fail;
  const HRESULT h = effect_->BeginPass(pass);
  // Other success codes are folded into Ok, so callers may compare with Ok directly. EndPass does
  // the same, but treats a missing effect as success.
  return h < 0 ? h : hr::Ok;
}

HRESULT CGsEffect::EndPass() {
  if (!effect_) return hr::Ok;
  const HRESULT h = effect_->EndPass();
  return h < 0 ? h : hr::Ok;
}

HRESULT CGsEffect::End() {
  if (effect_) effect_->End();
  return hr::Ok;
}

HRESULT CGsEffect::OnResetDevice() { return effect_ ? effect_->OnResetDevice() : hr::Ok; }

HRESULT CGsEffect::OnLostDevice() { return effect_ ? effect_->OnLostDevice() : hr::Ok; }

// With no effect loaded the answer is False, which is still a success code, so the walks over the
// reset list carry on to the next resource.
HRESULT CGsEffect::OnLost(CGraphics*) { return effect_ ? effect_->OnLostDevice() : hr::False; }

HRESULT CGsEffect::OnReset(CGraphics*) { return effect_ ? effect_->OnResetDevice() : hr::False; }

HRESULT CGsEffect::QueryState(u16* out) {
  if (!out) return hr::InvalidArg;
  *out = 0;
  return hr::Ok;
}
