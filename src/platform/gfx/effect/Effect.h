#pragma once
// Effects: programs of the device found by name, with parameters set by
// handle, run pass by pass. There is no shader compiler here; the effects
// the program ships are built in and found by their resource number.
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/XMath.h"

namespace plat::gfx {

using EffectHandle = const void*;

enum class ParameterClass : u32 { Scalar = 0, Vector = 1, MatrixRows = 2, MatrixColumns = 3, Object = 4, Struct = 5 };

struct EffectDesc {
  const char* creator = nullptr;
  u32 parameters = 0, techniques = 0, functions = 0;
};

struct ParameterDesc {
  const char* name = nullptr;
  ParameterClass cls = ParameterClass::Scalar;
};

// Resource number of the mask-fade effect.
constexpr u32 kEffectMaskFade = 4;

class Effect : public Object {
 public:
  HRESULT GetDesc(EffectDesc* out) const;
  // Parameters by index (parent null); null past the end.
  EffectHandle GetParameter(EffectHandle parent, u32 index) const;
  HRESULT GetParameterDesc(EffectHandle parameter, ParameterDesc* out) const;
  EffectHandle GetTechniqueByName(const char* name) const;
  HRESULT SetTechnique(EffectHandle technique);
  HRESULT SetMatrix(EffectHandle parameter, const xmath::Matrix4* m);
  HRESULT SetTexture(EffectHandle parameter, Texture* t);
  HRESULT SetFloat(EffectHandle parameter, float v);
  // Begin keeps the device states the passes change and End puts them back.
  HRESULT Begin(u32* passes, u32 flags);
  HRESULT BeginPass(u32 pass);
  HRESULT EndPass();
  HRESULT End();
  HRESULT OnLostDevice();
  HRESULT OnResetDevice();

  // One parameter of a built-in program.
  struct Param {
    const char* name;
    ParameterClass cls;
  };

 private:
  friend HRESULT CreateEffectFromResource(Device* device, u32 resource, Effect** out);
  Effect(Device* device);
  ~Effect() override;
  void SaveStates();
  void RestoreStates();

  Ref<Device> device_;
  bool techniqueSet_ = false;
  bool begun_ = false;
  bool inPass_ = false;
  xmath::Matrix4 wvp_ = xmath::Matrix4::Identity();
  Ref<Texture> tex_[2];
  float fade_ = 0.0f;
  // What Begin kept.
  struct Saved;
  Saved* saved_ = nullptr;
};

// The built-in effect of a resource number (kEffectMaskFade); NotAvailable
// for numbers without one.
HRESULT CreateEffectFromResource(Device* device, u32 resource, Effect** out);
// Effect source files cannot be compiled here: always NotAvailable.
HRESULT CreateEffectFromFile(Device* device, const char16_t* path, Effect** out);

}  // namespace plat::gfx
