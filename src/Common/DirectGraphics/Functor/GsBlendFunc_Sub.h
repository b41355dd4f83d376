#pragma once
// Subtracts the sprite, weighted by its alpha, from the screen.
#include "Common/DirectGraphics/Functor/GsBlendFunc.h"

namespace GsBlendFunc {

struct Sub {
  static HRESULT SetRenderStates(Device* d, u32 alphaRef);
  static HRESULT SetTextureStageStates(Device* d, u32 stage);
  static HRESULT MakeVertexColor(u32* out, u32 r, u32 g, u32 b, u16 a);
  static HRESULT SetRenderStatesNoTexture(Device* d, u32 alphaRef);
  static HRESULT SetTextureStageStatesNoTexture(Device* d, u32 stage);
  static HRESULT MakeVertexColorNoTexture(u32* out, u32 r, u32 g, u32 b, u16 a);
};

}  // namespace GsBlendFunc
