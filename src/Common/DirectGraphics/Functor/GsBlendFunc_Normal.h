#pragma once
// The blend policies that keep the screen's colour under the sprite's alpha:
// Normal (alpha blending), AlphaKey (opaque where the texture's alpha reaches
// the reference) and MultiAlphaMask (alpha blending with a mask on stage 1).
#include "Common/DirectGraphics/Functor/GsBlendFunc.h"

namespace GsBlendFunc {

struct Normal {
  static HRESULT SetRenderStates(Device* d, u32 alphaRef);
  static HRESULT SetTextureStageStates(Device* d, u32 stage);
  static HRESULT MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a);
  static HRESULT SetRenderStatesNoTexture(Device* d, u32 alphaRef);
  static HRESULT SetTextureStageStatesNoTexture(Device* d, u32 stage);
  static HRESULT MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a);
};

struct AlphaKey {
  static HRESULT SetRenderStates(Device* d, u32 alphaRef);
  static HRESULT SetTextureStageStates(Device* d, u32 stage);
  static HRESULT MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a);
  static HRESULT SetRenderStatesNoTexture(Device* d, u32 alphaRef);
  static HRESULT SetTextureStageStatesNoTexture(Device* d, u32 stage);
  static HRESULT MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a);
};

struct MultiAlphaMask {
  static HRESULT SetRenderStates(Device* d, u32 alphaRef);
  static HRESULT SetTextureStageStates(Device* d, u32 stage);
  static HRESULT MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a);
  static HRESULT SetRenderStatesNoTexture(Device* d, u32 alphaRef);
  static HRESULT SetTextureStageStatesNoTexture(Device* d, u32 stage);
  static HRESULT MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a);
};

}  // namespace GsBlendFunc
