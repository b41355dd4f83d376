#pragma once
// The demo data's painter: an RGBA canvas with the few strokes a small
// game's pictures need (vertical and radial gradients, value noise, soft
// ellipses and rectangles with anti-aliased alpha edges), and the step from
// a canvas to an image of an image set. Everything is integer or fixed
// float arithmetic on fixed seeds, so two runs paint the same bytes.
#include <string>
#include <vector>

#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Types.h"

namespace lwfix {

struct Rgba {
  u8 r = 0, g = 0, b = 0, a = 255;
};

Rgba Mix(Rgba a, Rgba b, float t);  // t 0 gives a, 1 gives b (alpha mixed too)

class Canvas {
 public:
  Canvas() : Canvas(0, 0) {}
  Canvas(u32 width, u32 height, Rgba fill = {0, 0, 0, 0});
  u32 Width() const { return width_; }
  u32 Height() const { return height_; }
  Rgba At(u32 x, u32 y) const;
  void Set(u32 x, u32 y, Rgba c);
  // Lays `c` over the pixel with `coverage` (0..1) times its own alpha.
  void Blend(i32 x, i32 y, Rgba c, float coverage);

  // From `top` at y0 to `bottom` at y1 across the whole width (clamped outside).
  void VerticalGradient(Rgba top, Rgba bottom, i32 y0, i32 y1);
  // Brightens or darkens by value noise of the given cell size (pixels) and strength (0..255).
  void Noise(u32 seed, u32 cell, i32 strength, i32 x0 = 0, i32 y0 = 0, i32 x1 = -1, i32 y1 = -1);
  // Filled ellipse with a soft edge `soft` pixels wide; colour from `inner` at
  // the centre to `outer` at the rim.
  void Ellipse(float cx, float cy, float rx, float ry, Rgba inner, Rgba outer, float soft = 1.5f);
  // Filled rectangle with soft edges; colour from `top` to `bottom`.
  void Rect(float x0, float y0, float x1, float y1, Rgba top, Rgba bottom, float soft = 1.0f);
  // A glow: `c` fading out to radius r.
  void Glow(float cx, float cy, float r, Rgba c);

  const std::vector<u8>& Pixels() const { return px_; }  // RGBA rows

 private:
  u32 width_, height_;
  std::vector<u8> px_;
};

// Draws a label through the game's font layer: `face` is a standard face
// name (the IPA stand-ins draw it), `height` the cell height in pixels, (x,
// y) the pen's start on the baseline; a vertical label stacks upright
// glyphs in a column centred on x, from the top y downwards.
// False with *error when the font cannot be made. The first call checks the
// stand-in faces against the glyph goldens' font record and warns, naming
// the font, when they changed (the pictures then differ from the goldens).
struct LabelStyle {
  const char16_t* face = u"ＭＳ 明朝";
  i32 height = 32;
  i32 weight = 400;
  Rgba colour{255, 255, 255, 255};
  bool vertical = false;
};
bool DrawLabel(Canvas& canvas, const std::u16string& text, const LabelStyle& style, i32 x, i32 y, std::string* error);
// The width of a horizontal label in pixels (0 when the font cannot be made).
i32 LabelWidth(const std::u16string& text, const LabelStyle& style);

// Value noise in 0..1 at (x, y) for cells of `cell` pixels.
float ValueNoise(u32 seed, float x, float y, u32 cell);

// An image of an image set: colour PNG, and a grey alpha PNG when the canvas
// has any pixel that is not opaque; `centre` adds the centre record.
WagImage CanvasImage(const Canvas& canvas, const Point* centre = nullptr);
// A PNG of the canvas (RGB, or RGBA when it has alpha).
std::vector<u8> CanvasPng(const Canvas& canvas);

}  // namespace lwfix
