#pragma once
// Draws numbers from the digit pictures of a texture: a sprite batch with
// its glyph table (digits, signs, suffix and separator, the table the
// number builders take).
#include "Common/DirectGraphics/NumberSprite.h"

class CSZDigit : public CGsSprite {
 public:
  CSZDigit() = default;
  ~CSZDigit() override = default;

  HRESULT Init(u32 capacity, CVTexture* texture, const SpriteGlyph* table);
  void Release();
  HRESULT DrawNumber(i32 x, i32 y, i32 alpha, i32 value, u32 flags, u32 digits, u32 blend);
  HRESULT DrawNumberScaled(i32 x, i32 y, i32 alpha, i32 value, float scale, u32 flags, u32 blend);
  HRESULT DrawNumberTransformed(i32 x, i32 y, i32 alpha, i32 value, i32 width, i32 height, float scaleX, float scaleY,
                                float rotation, u32 flags, u32 blend);

  const SpriteGlyph* Table() const { return table_; }

 private:
  HRESULT Begin(u32 blend);
  HRESULT Finish(HRESULT h);

  CVTexture* texture_ = nullptr;
  SpriteGlyph table_[kNumberGlyphCount] = {};
};
