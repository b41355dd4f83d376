/*
 * Draws a number as a batch of glyph sprites from one texture. Init comes first and supplies the
 * capacity, the texture and the glyph table. Each draw method then runs Begin, adds its sprites
 * and hands the result to Finish, so a failure in an earlier stage skips the drawing but is still
 * logged.
 */
#include "Game/appendixpart/util/SZDigit.h"

#include <algorithm>
#include <cstring>

#include "Common/DirectGraphics/Graphics.h"
#include "Lib/app/Trace.h"

namespace {

constexpr Rect kSZDigitScreen{0, 0, 1280, 720};
constexpr u32 kSZDigitWhite = 0xFFFFFF;

// Out-of-range values are pinned before narrowing: -5 becomes 0 and 300 becomes 255.
u16 SZDigitClampAlpha(i32 alpha) { return static_cast<u16>(std::clamp(alpha, 0, 255)); }

}  // namespace

HRESULT CSZDigit::Init(u32 capacity, CVTexture* texture, const SpriteGlyph* table) {
  if (!table) {
    LogHResultError(LW_HERE, hr::InvalidArg);
    return hr::InvalidArg;
  }
  if (HRESULT h = Create(capacity); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  texture_ = texture;
  // The table is copied whole, so the caller must supply kNumberGlyphCount glyphs but may drop
  // them afterwards. The texture is kept as a pointer and must stay alive while numbers are drawn.
  std::memcpy(table_, table, sizeof table_);
  return hr::Ok;
}

void CSZDigit::Release() { CGsSprite::Release(); }

HRESULT CSZDigit::Begin(u32 blend) {
  // Drops the sprites of the previous number, which would otherwise be drawn again.
  Clear();
  if (HRESULT h = SetBlendMode(blend); Failed(h)) return h;
  SetTexture(texture_);
  return hr::Ok;
}

HRESULT CSZDigit::Finish(HRESULT h) {
  if (Succeeded(h)) h = Draw(&TheGraphics(), &kSZDigitScreen);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return Failed(h) ? h : hr::Ok;
}

HRESULT CSZDigit::DrawNumber(i32 x, i32 y, i32 alpha, i32 value, u32 flags, u32 digits, u32 blend) {
  HRESULT h = Begin(blend);
  if (Succeeded(h)) h = AddNumberSpritesSimple(this, x, y, kSZDigitWhite, SZDigitClampAlpha(alpha), table_, flags, value, digits);
  return Finish(h);
}

HRESULT CSZDigit::DrawNumberScaled(i32 x, i32 y, i32 alpha, i32 value, float scale, u32 flags, u32 blend) {
  HRESULT h = Begin(blend);
  if (Succeeded(h))
    h = AddNumberSprites(this, x, y, 0.0f, 0.0f, scale, scale, 0.0f, kSZDigitWhite, SZDigitClampAlpha(alpha), table_, flags, value, 0);
  return Finish(h);
}

HRESULT CSZDigit::DrawNumberTransformed(i32 x, i32 y, i32 alpha, i32 value, i32 width, i32 height, float scaleX,
                                        float scaleY, float rotation, u32 flags, u32 blend) {
  // The position moves to the middle of the box and the same halves serve as origin, so scaling
  // and rotation work about the centre: x 100 with width 51 gives 125 and an origin of 25.
  const i32 halfW = width / 2, halfH = height / 2;
  HRESULT h = Begin(blend);
  if (Succeeded(h))
    h = AddNumberSprites(this, x + halfW, y + halfH, static_cast<float>(halfW), static_cast<float>(halfH), scaleX,
                         scaleY, rotation, kSZDigitWhite, SZDigitClampAlpha(alpha), table_, flags, value, 0);
  return Finish(h);
}
