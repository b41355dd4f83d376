#pragma once
// Background layers: thin calls over the background objects of the live
// scene-object manager, where layer n is the object of slot n. A new layer
// always goes into slot 1, at the back of the background band: a picture
// of the background image set, one colour over the screen, or a copy of a
// texture the caller drew. The others find, read and delete layers.
#include "Common/AdvObject/Object.h"

class CTexture;

constexpr u32 kBgLayerFirst = 1, kBgLayerLast = 9;

HRESULT CreateBgImageLayer(u32 imageNumber);
// colour: red in the low byte.
HRESULT CreateBgColorLayer(u32 colour);
// A layer as large as `size` (null: the texture's edge in both directions)
// holding the texture's top-left corner of that size.
HRESULT CreateBgLayerFromTexture(CTexture* texture, const Size* size);
AdvObject::CObject* GetBgLayerObject(u32 slot);
// The layer's base picture (index 0 only) and its size, or null.
CTexture* GetBgLayerTexture(u32 slot, u32 index, Size* sizeOut);
bool DeleteBgLayer(u32 slot);
bool DeleteAllBgLayers();
// 0 when first is not 0 and last is not below it, else E_INVALIDARG.
HRESULT CheckIndexRange(u32 ignored, u32 first, u32 last);
