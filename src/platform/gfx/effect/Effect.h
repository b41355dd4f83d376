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

// An effect belongs to its device's default pool: until it has been told of
// a loss (OnLostDevice) it keeps Reset from working, as the device state it
// keeps would not survive one. It holds no reference on its device.
class Effect : public Resource {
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
  // OnLostDevice ends a begun effect and lets go of its textures; until
  // OnResetDevice the effect cannot begin.
  HRESULT OnLostDevice();
  HRESULT OnResetDevice();
  bool IsLost() const { return lost_; }

  // One parameter of a built-in program.
  struct Param {
    const char* name;
    ParameterClass cls;
  };

 private:
  friend HRESULT CreateEffectFromResource(Device* device, u32 resource, Effect** out);
  Effect(Device* device);
  ~Effect() override;
  bool ReleasedForReset() const override { return lost_; }
  void SaveStates(Device* d);
  void RestoreStates(Device* d);

  bool lost_ = false;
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
