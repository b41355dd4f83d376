/*
 * Paints the demo pictures in software on an RGBA canvas and turns the result into PNG or WAG
 * image data. The soft shapes and the labels work out a coverage for each pixel and pass it to
 * Canvas::Blend, which clips to the canvas and composites, while gradients and noise write pixels
 * directly. Noise comes from a hash of seed and position, so the same arguments paint the same
 * picture again. Labels are drawn from glyph bitmaps of the platform font, and a font or glyph
 * that cannot be had is reported to the caller.
 */
#include "lwfixture/lib/demo/DemoPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "lwfixture/lib/FontGoldenManifest.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/font/Font.h"
#include "platform/font/GlyphRaster.h"

namespace lwfix {

namespace {

// Rounds to nearest: the half is added after the clamp, so 255 becomes 255.5 and the cast cuts it
// back to 255 without overflow.
u8 Clamp8(float v) { return static_cast<u8>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// An S-curve from 0 to 1 that is flat at both ends, so neighbouring noise cells join without a
// visible crease.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Mixes seed and lattice point with wrapping unsigned arithmetic; negative coordinates are well
// defined through the cast.
u32 Hash(u32 seed, i32 x, i32 y) {
  u32 h = seed * 0x9E3779B1u ^ static_cast<u32>(x) * 0x85EBCA77u ^ static_cast<u32>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

}  // namespace

Rgba Mix(Rgba a, Rgba b, float t) {
  // Callers rely on this clamp: gradient rows outside their span and ellipse pixels just beyond
  // the rim pass t below 0 or above 1.
  t = std::clamp(t, 0.0f, 1.0f);
  return {Clamp8(a.r + (b.r - a.r) * t), Clamp8(a.g + (b.g - a.g) * t), Clamp8(a.b + (b.b - a.b) * t),
          Clamp8(a.a + (b.a - a.a) * t)};
}

Canvas::Canvas(u32 width, u32 height, Rgba fill) : width_(width), height_(height), px_(size_t{width} * height * 4) {
  for (size_t i = 0; i < px_.size(); i += 4) px_[i] = fill.r, px_[i + 1] = fill.g, px_[i + 2] = fill.b, px_[i + 3] = fill.a;
}

// No bounds check here or in Set; the caller keeps x and y inside the canvas. Pixels lie row by
// row, four bytes each: (3, 2) on a canvas 10 wide starts at byte 92.
Rgba Canvas::At(u32 x, u32 y) const {
  const size_t i = (size_t{y} * width_ + x) * 4;
  return {px_[i], px_[i + 1], px_[i + 2], px_[i + 3]};
}

void Canvas::Set(u32 x, u32 y, Rgba c) {
  const size_t i = (size_t{y} * width_ + x) * 4;
  px_[i] = c.r, px_[i + 1] = c.g, px_[i + 2] = c.b, px_[i + 3] = c.a;
}

// Source-over with straight, not premultiplied, alpha. An opaque colour at coverage 0.5 on a fully
// transparent pixel keeps its colour and gets alpha 128; black at 0.25 over opaque 200 gives 150.
void Canvas::Blend(i32 x, i32 y, Rgba c, float coverage) {
  // The shapes and labels loop over areas that may reach past the canvas and depend on this
  // clipping.
  if (x < 0 || y < 0 || x >= static_cast<i32>(width_) || y >= static_cast<i32>(height_)) return;
  const float sa = std::clamp(coverage, 0.0f, 1.0f) * c.a / 255.0f;
  if (sa <= 0.0f) return;
  const Rgba d = At(x, y);
  const float da = d.a / 255.0f;
  const float oa = sa + da * (1.0f - sa);
  // Dividing by the resulting alpha turns the weighted sum back into a straight colour.
  auto ch = [&](u8 s, u8 t) { return oa <= 0.0f ? 0 : Clamp8((s * sa + t * da * (1.0f - sa)) / oa); };
  Set(x, y, {static_cast<u8>(ch(c.r, d.r)), static_cast<u8>(ch(c.g, d.g)), static_cast<u8>(ch(c.b, d.b)), Clamp8(oa * 255.0f)});
}

void Canvas::VerticalGradient(Rgba top, Rgba bottom, i32 y0, i32 y1) {
  for (u32 y = 0; y < height_; ++y) {
    // Every row of the canvas is filled: those above y0 take the top colour, those below y1 the
    // bottom one. Equal y0 and y1 give the top colour throughout.
    const float t = y1 == y0 ? 0.0f : (static_cast<float>(y) - y0) / static_cast<float>(y1 - y0);
    const Rgba c = Mix(top, bottom, t);
    for (u32 x = 0; x < width_; ++x) Set(x, y, c);
  }
}

// Blends the hashed values of the four lattice points around (x, y), giving 0 to 1. With cell 8, x
// = 12 lies halfway between lattice columns 1 and 2.
float ValueNoise(u32 seed, float x, float y, u32 cell) {
  const float fx = x / cell, fy = y / cell;
  // floor, not a plain cast, keeps the fraction within 0 to 1 for negative positions too.
  const i32 ix = static_cast<i32>(std::floor(fx)), iy = static_cast<i32>(std::floor(fy));
  const float tx = Smooth(fx - ix), ty = Smooth(fy - iy);
  auto v = [&](i32 a, i32 b) { return (Hash(seed, a, b) & 0xFFFF) / 65535.0f; };
  const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
  const float bot = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
  return top + (bot - top) * ty;
}

void Canvas::Noise(u32 seed, u32 cell, i32 strength, i32 x0, i32 y0, i32 x1, i32 y1) {
  // A negative x1 or y1 stands for the canvas edge.
  if (x1 < 0) x1 = static_cast<i32>(width_);
  if (y1 < 0) y1 = static_cast<i32>(height_);
  for (i32 y = std::max(0, y0); y < std::min<i32>(y1, height_); ++y)
    for (i32 x = std::max(0, x0); x < std::min<i32>(x1, width_); ++x) {
      // Two octaves: the cell's shape and a finer grain.
      const float n = ValueNoise(seed, x, y, cell) * 0.7f + ValueNoise(seed + 1, x, y, std::max(1u, cell / 4)) * 0.3f;
      // Recentres the noise on zero: with strength 10, a value of 0.75 adds 5 to each colour
      // channel. Alpha is left alone.
      const float d = (n - 0.5f) * 2.0f * strength;
      Rgba c = At(x, y);
      c.r = Clamp8(c.r + d), c.g = Clamp8(c.g + d), c.b = Clamp8(c.b + d);
      Set(x, y, c);
    }
}

void Canvas::Ellipse(float cx, float cy, float rx, float ry, Rgba inner, Rgba outer, float soft) {
  const i32 x0 = static_cast<i32>(std::floor(cx - rx - soft)), x1 = static_cast<i32>(std::ceil(cx + rx + soft));
  const i32 y0 = static_cast<i32>(std::floor(cy - ry - soft)), y1 = static_cast<i32>(std::ceil(cy + ry + soft));
  for (i32 y = y0; y <= y1; ++y)
    for (i32 x = x0; x <= x1; ++x) {
      const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      const float d = std::sqrt(dx * dx + dy * dy);  // 1 at the rim
      const float edge = (1.0f - d) * std::min(rx, ry);  // pixels inside the rim
      // Half coverage falls on the rim and the fade is soft pixels wide: with soft 2, half a pixel
      // inside gives 0.75. soft, rx and ry are divisors and must be positive.
      const float cover = std::clamp(edge / soft + 0.5f, 0.0f, 1.0f);
      if (cover > 0.0f) Blend(x, y, Mix(inner, outer, d), cover);
    }
}

void Canvas::Rect(float x0, float y0, float x1, float y1, Rgba top, Rgba bottom, float soft) {
  for (i32 y = static_cast<i32>(std::floor(y0 - soft)); y <= static_cast<i32>(std::ceil(y1 + soft)); ++y)
    for (i32 x = static_cast<i32>(std::floor(x0 - soft)); x <= static_cast<i32>(std::ceil(x1 + soft)); ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // The distance to the nearest side, negative outside. With soft 1 and whole-number sides,
      // pixels inside get full coverage and those outside none, so the edges are sharp.
      const float inside = std::min({px - x0, x1 - px, py - y0, y1 - py});
      const float cover = std::clamp(inside / soft + 0.5f, 0.0f, 1.0f);
      if (cover > 0.0f) Blend(x, y, Mix(top, bottom, (py - y0) / std::max(1.0f, y1 - y0)), cover);
    }
}

void Canvas::Glow(float cx, float cy, float r, Rgba c) {
  for (i32 y = static_cast<i32>(cy - r); y <= static_cast<i32>(cy + r); ++y)
    for (i32 x = static_cast<i32>(cx - r); x <= static_cast<i32>(cx + r); ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
      // The squared falloff fades gently at the rim: halfway out, a quarter of the colour's alpha
      // is left.
      if (d < 1.0f) Blend(x, y, c, (1.0f - d) * (1.0f - d));
    }
}

namespace {

bool MakeLabelFont(const LabelStyle& style, std::unique_ptr<plat::font::Font>* font, std::string* error) {
  // The font manifest is checked once per process, and a mismatch only prints a note; the labels
  // are still drawn.
  static bool checked = false;
  if (!checked) {
    checked = true;
    const std::string why = FontGoldenMismatch("font/manifest.txt");
    if (!why.empty()) std::fprintf(stderr, "lwfixture demo-data: labels: %s\n", why.c_str());
  }
  std::u16string face = style.face;
  // A leading "@" selects the vertical form of a face, as in Windows font names.
  if (style.vertical) face = u"@" + face;
  if (plat::font::CreateFont(plat::font::FontDesc{face, style.height, style.weight}, font) != hr::Ok) {
    if (error) *error = "no font for the labels";
    return false;
  }
  return true;
}

}  // namespace

// Sums the horizontal advances, for vertical styles too. A glyph that fails adds nothing, and
// without a font the width is 0.
i32 LabelWidth(const std::u16string& text, const LabelStyle& style) {
  std::unique_ptr<plat::font::Font> font;
  if (!MakeLabelFont(style, &font, nullptr)) return 0;
  i32 w = 0;
  for (char16_t ch : text) {
    plat::font::GlyphMetrics gm;
    if (font->GetGlyphOutline(ch, plat::font::ggo::kGray8, plat::font::Mat2{}, &gm, nullptr, 0) != plat::font::kGlyphError)
      w += gm.cellIncX;
  }
  return w;
}

bool DrawLabel(Canvas& canvas, const std::u16string& text, const LabelStyle& style, i32 x, i32 y, std::string* error) {
  using namespace plat::font;
  std::unique_ptr<Font> font;
  if (!MakeLabelFont(style, &font, error)) return false;
  const TextMetrics m = font->Metrics();
  // For a horizontal label y is the baseline itself; for a vertical one it is the top of the
  // column, so the ascent is added.
  i32 penX = x, baseline = style.vertical ? y + m.ascent : y;
  for (char16_t ch : text) {
    GlyphMetrics gm;
    // The first call, without a buffer, gives the size and the metrics; the second fills the
    // bitmap. A size of 0 is a blank glyph such as a space, which still advances the pen.
    const u32 n = font->GetGlyphOutline(ch, ggo::kGray8, Mat2{}, &gm, nullptr, 0);
    std::vector<u8> buf(n == kGlyphError ? 0 : n);
    if (n == kGlyphError || (n && font->GetGlyphOutline(ch, ggo::kGray8, Mat2{}, &gm, buf.data(), n) != n)) {
      if (error) *error = "a glyph of the labels cannot be drawn";
      return false;
    }
    // A column stacks upright glyphs, each centred on x, one cell apart.
    const i32 ox = style.vertical ? x - gm.cellIncX / 2 : penX;
    // Bitmap rows can be padded, so the pitch may exceed blackBoxX. Grey levels run from 0 to 64,
    // hence the division below, and origin.y counts upwards from the baseline.
    const u32 pitch = GlyphRowBytes(ggo::kGray8, gm.blackBoxX);
    for (u32 gy = 0; gy < gm.blackBoxY; ++gy)
      for (u32 gx = 0; gx < gm.blackBoxX; ++gx)
        if (const u8 v = buf[gy * pitch + gx])
          canvas.Blend(ox + gm.origin.x + static_cast<i32>(gx), baseline - gm.origin.y + static_cast<i32>(gy), style.colour,
                       v / 64.0f);
    if (style.vertical)
      baseline += m.height;
    else
      penX += gm.cellIncX;
  }
  return true;
}

// Colour and alpha are split into separate PNGs, of colour type 2 (RGB) and 0 (grey). A fully
// opaque canvas gets no alpha chunk.
WagImage CanvasImage(const Canvas& canvas, const Point* centre) {
  const u32 w = canvas.Width(), h = canvas.Height();
  const std::vector<u8>& px = canvas.Pixels();
  std::vector<u8> rgb(size_t{w} * h * 3), alpha(size_t{w} * h);
  bool opaque = true;
  for (size_t i = 0; i < alpha.size(); ++i) {
    rgb[i * 3] = px[i * 4], rgb[i * 3 + 1] = px[i * 4 + 1], rgb[i * 3 + 2] = px[i * 4 + 2];
    alpha[i] = px[i * 4 + 3];
    opaque = opaque && alpha[i] == 255;
  }
  WagImage image;
  image.chunks.push_back(WagColourChunk(EncodePng8(w, h, 2, rgb.data()), 0, centre));
  if (!opaque) image.chunks.push_back(WagAlphaChunk(EncodePng8(w, h, 0, alpha.data())));
  return image;
}

std::vector<u8> CanvasPng(const Canvas& canvas) {
  const u32 w = canvas.Width(), h = canvas.Height();
  const std::vector<u8>& px = canvas.Pixels();
  bool opaque = true;
  // Starts at the first alpha byte. One pixel below 255 is enough to keep the alpha channel (type
  // 6, RGBA); otherwise the picture is stored as plain RGB.
  for (size_t i = 3; i < px.size(); i += 4) opaque = opaque && px[i] == 255;
  if (!opaque) return EncodePng8(w, h, 6, px.data());
  std::vector<u8> rgb(size_t{w} * h * 3);
  for (size_t i = 0; i < size_t{w} * h; ++i) rgb[i * 3] = px[i * 4], rgb[i * 3 + 1] = px[i * 4 + 1], rgb[i * 3 + 2] = px[i * 4 + 2];
  return EncodePng8(w, h, 2, rgb.data());
}

}  // namespace lwfix
