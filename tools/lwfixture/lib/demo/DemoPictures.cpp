#include "lwfixture/lib/demo/DemoPictures.h"

#include <cmath>
#include <map>
#include <string>

#include "lwfixture/lib/demo/DemoLayout.h"
#include "platform/base/Text.h"

namespace lwfix::demo {

namespace {

// Each character's colours: hair, dress, skin.
struct Palette {
  Rgba hair, hairShade, dress, dressShade, skin, skinShade, eyes;
};
const Palette kPalettes[kBustupCharacters] = {
    {{92, 58, 40, 255}, {52, 30, 22, 255}, {176, 54, 62, 255}, {104, 26, 40, 255}, {250, 222, 204, 255},
     {222, 180, 164, 255}, {70, 110, 160, 255}},
    {{40, 44, 72, 255}, {18, 20, 40, 255}, {60, 120, 110, 255}, {24, 64, 62, 255}, {244, 214, 196, 255},
     {214, 172, 156, 255}, {130, 70, 40, 255}},
};

// A face at (cx, cy) with radius r: head, hair, eyes and a mouth that shows the expression.
void PaintHead(Canvas& c, const Palette& p, float cx, float cy, float r, u32 expression) {
  c.Ellipse(cx, cy - r * 0.15f, r * 1.12f, r * 1.1f, p.hair, p.hairShade, 2.0f);          // back hair
  c.Ellipse(cx, cy, r * 0.86f, r, p.skin, p.skinShade, 1.5f);                               // face
  c.Ellipse(cx, cy - r * 0.7f, r * 0.95f, r * 0.45f, p.hair, p.hairShade, 1.5f);            // fringe
  const float ey = cy + r * 0.05f, ex = r * 0.34f;
  for (int side = -1; side <= 1; side += 2) {
    if (expression == 2) {  // eyes closed in a smile
      c.Rect(cx + side * ex - r * 0.14f, ey - r * 0.02f, cx + side * ex + r * 0.14f, ey + r * 0.04f, p.hairShade, p.hairShade, 1.0f);
    } else {
      c.Ellipse(cx + side * ex, ey, r * 0.13f, r * 0.17f, {255, 255, 255, 255}, {230, 230, 240, 255}, 1.0f);
      c.Ellipse(cx + side * ex, ey + r * 0.02f, r * 0.09f, r * 0.13f, p.eyes, p.hairShade, 1.0f);
      c.Ellipse(cx + side * ex + r * 0.03f, ey - r * 0.05f, r * 0.03f, r * 0.03f, {255, 255, 255, 255}, {255, 255, 255, 255}, 0.8f);
    }
  }
  const float my = cy + r * 0.5f;
  const Rgba mouth{170, 70, 80, 255};
  if (expression == 0) c.Rect(cx - r * 0.12f, my, cx + r * 0.12f, my + r * 0.03f, mouth, mouth, 1.0f);
  if (expression == 1) c.Ellipse(cx, my, r * 0.1f, r * 0.12f, mouth, {120, 40, 50, 255}, 1.0f);  // surprised
  if (expression == 2) c.Ellipse(cx, my, r * 0.16f, r * 0.07f, mouth, {120, 40, 50, 255}, 1.0f);  // laughing
  c.Glow(cx - r * 0.5f, cy + r * 0.3f, r * 0.2f, {255, 150, 150, 90});
  c.Glow(cx + r * 0.5f, cy + r * 0.3f, r * 0.2f, {255, 150, 150, 90});
}

}  // namespace

bool ParseLabels(const std::string& text, DemoLabels* out, std::string* error) {
  std::map<std::string, std::u16string*> keys = {
      {"shopSign", &out->shopSign}, {"banner", &out->banner}, {"cgTitle", &out->cgTitle}};
  size_t start = 0, lineNo = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    auto it = eq == std::string::npos ? keys.end() : keys.find(line.substr(0, eq));
    if (it == keys.end()) {
      if (error) *error = "line " + std::to_string(lineNo) + ": unknown label";
      return false;
    }
    *it->second = plat::Utf8ToUtf16(line.substr(eq + 1));
  }
  for (const auto& [key, value] : keys)
    if (value->empty()) {
      if (error) *error = "the label " + key + " is missing";
      return false;
    }
  return true;
}

namespace {

// The roofs, windows and street of the town below `horizon`.
void PaintTown(Canvas& c, float horizon, u32 seed) {
  const float w = static_cast<float>(c.Width()), bottom = static_cast<float>(c.Height());
  for (u32 i = 0; i * 150.0f - 30.0f < w; ++i) {
    const float x0 = i * 150.0f - 30.0f, hw = 140.0f + ((i + seed) % 3) * 20.0f, top = horizon + ((i + seed) % 4) * 22.0f;
    c.Rect(x0, top + 40, x0 + hw, bottom - 100, {70, 52, 58, 255}, {40, 30, 36, 255});
    c.Rect(x0 - 10, top, x0 + hw + 10, top + 44, {54, 40, 52, 255}, {30, 24, 34, 255});
    c.Rect(x0 + hw * 0.3f, top + 80, x0 + hw * 0.55f, top + 130, {255, 214, 130, 255}, {220, 150, 80, 255});
  }
  c.Rect(0, bottom - 120, w, bottom, {96, 80, 74, 255}, {60, 50, 48, 255}, 0.5f);
}

// A paper lantern with its glow.
void PaintLantern(Canvas& c, float x, float y, float size, float glow) {
  c.Glow(x, y, size * 3.0f, {255, 190, 90, static_cast<u8>(110 * glow)});
  c.Ellipse(x, y, size * 0.8f, size, {255, 232, 170, 255}, {230, 92, 50, 255}, 1.5f);
  c.Rect(x - size * 0.35f, y - size * 1.1f, x + size * 0.35f, y - size * 0.9f, {50, 36, 30, 255}, {50, 36, 30, 255});
  c.Rect(x - size * 0.35f, y + size * 0.9f, x + size * 0.35f, y + size * 1.1f, {50, 36, 30, 255}, {50, 36, 30, 255});
}

}  // namespace

bool PaintStreet(const DemoLabels& labels, Canvas* out, std::string* error) {
  Canvas c(kScreenWidth, kScreenHeight);
  c.VerticalGradient({34, 40, 92, 255}, {236, 140, 96, 255}, 0, 430);  // dusk sky
  c.Noise(11, 160, 6, 0, 0, kScreenWidth, 430);
  PaintTown(c, 330.0f, 0);
  // The shop with its vertical sign.
  c.Rect(1150, 290, 1230, 500, {120, 40, 36, 255}, {80, 24, 24, 255}, 1.0f);
  LabelStyle sign;
  sign.height = 56;
  sign.colour = {250, 236, 210, 255};
  sign.vertical = true;
  if (!DrawLabel(c, labels.shopSign, sign, 1190, 304, error)) return false;
  // The lanterns on a string and the festival banner between them.
  for (u32 i = 0; i < 8; ++i) PaintLantern(c, 90.0f + i * 160.0f, 210.0f + 18.0f * std::sin(i * 0.9f), 26.0f, 1.0f);
  LabelStyle banner;
  banner.face = u"ＭＳ ゴシック";
  banner.height = 40;
  banner.weight = 700;
  banner.colour = {60, 20, 20, 255};
  const i32 bw = LabelWidth(labels.banner, banner);
  c.Rect(640.0f - bw / 2.0f - 24, 80, 640.0f + bw / 2.0f + 24, 136, {250, 240, 220, 255}, {226, 210, 180, 255}, 1.0f);
  if (!DrawLabel(c, labels.banner, banner, 640 - bw / 2, 124, error)) return false;
  *out = std::move(c);
  return true;
}

Canvas PaintInterior() {
  Canvas c(kScreenWidth, kScreenHeight);
  c.VerticalGradient({92, 66, 50, 255}, {52, 36, 30, 255}, 0, 520);  // wall
  c.Noise(21, 64, 8, 0, 0, kScreenWidth, 520);
  c.Rect(0, 520, kScreenWidth, kScreenHeight, {120, 86, 56, 255}, {80, 56, 38, 255}, 0.5f);  // floor
  for (u32 i = 0; i < 10; ++i) c.Rect(i * 128.0f, 520, i * 128.0f + 3, kScreenHeight, {70, 48, 32, 255}, {60, 40, 28, 255});
  c.Rect(820, 120, 1100, 380, {40, 50, 90, 255}, {24, 30, 60, 255});      // a window at night
  c.Rect(955, 120, 965, 380, {80, 60, 46, 255}, {80, 60, 46, 255});
  c.Rect(300, 430, 760, 470, {140, 100, 64, 255}, {100, 70, 44, 255});    // a table
  c.Glow(530, 380, 220.0f, {255, 200, 110, 90});
  c.Ellipse(530, 390, 26.0f, 34.0f, {255, 240, 190, 255}, {240, 110, 60, 255}, 1.5f);  // the lantern
  return c;
}

Canvas PaintBustup(u32 character, u32 expression) {
  const Palette& p = kPalettes[character % kBustupCharacters];
  Canvas c(kBustupWidth, kBustupHeight);
  const float cx = kBustupWidth / 2.0f;
  c.Ellipse(cx, 560, 170, 220, p.dress, p.dressShade, 3.0f);        // shoulders and body
  c.Rect(cx - 28, 300, cx + 28, 380, p.skin, p.skinShade, 2.0f);     // neck
  PaintHead(c, p, cx, 220, 120, expression);
  if (character == 1) c.Ellipse(cx + 110, 130, 30, 20, {230, 210, 120, 255}, {180, 150, 60, 255}, 1.5f);  // a hair ornament
  return c;
}

Canvas PaintFace(u32 character, u32 expression) {
  const Palette& p = kPalettes[character % kBustupCharacters];
  Canvas c(kFaceWidth, kFaceHeight);
  c.Ellipse(80, 170, 70, 40, p.dress, p.dressShade, 2.0f);
  PaintHead(c, p, 80, 80, 58, expression);
  return c;
}

bool PaintCg(u32 n, const DemoLabels& labels, Canvas* out, std::string* error) {
  if (n == kCgTall) {
    // Sky lanterns rising over the town at night: the viewer scrolls it.
    Canvas c(kScreenWidth, kCgTallHeight);
    c.VerticalGradient({8, 10, 36, 255}, {70, 46, 90, 255}, 0, 1100);
    c.Noise(41, 200, 5, 0, 0, kScreenWidth, 1100);
    for (u32 i = 0; i < 60; ++i) {  // stars
      const float x = ValueNoise(42, i * 37.0f, 0, 8) * kScreenWidth, y = ValueNoise(43, i * 53.0f, 0, 8) * 700.0f;
      c.Glow(x, y, 3.0f, {255, 255, 230, 200});
    }
    for (u32 i = 0; i < 14; ++i) {
      const float t = i / 14.0f;
      PaintLantern(c, 80.0f + ValueNoise(44, i * 29.0f, 0, 4) * 1120.0f, 120.0f + t * 900.0f, 10.0f + t * 18.0f, 0.8f);
    }
    PaintTown(c, 1050.0f, 1);
    LabelStyle title;
    title.height = 48;
    title.colour = {255, 240, 200, 255};
    if (!DrawLabel(c, labels.cgTitle, title, 80, 110, error)) return false;
    *out = std::move(c);
    return true;
  }
  if (n == kCgNumbers[1]) {
    // The two of them sharing a lantern in the room.
    Canvas c = PaintInterior();
    for (u32 k = 0; k < kBustupCharacters; ++k) {
      const Canvas fig = PaintBustup(k, 2);
      const i32 ox = k == 0 ? 260 : 620, oy = 160;
      for (u32 y = 0; y < fig.Height() && oy + y < kScreenHeight; ++y)
        for (u32 x = 0; x < fig.Width(); ++x) c.Blend(ox + x, oy + y, fig.At(x, y), 1.0f);
    }
    PaintLantern(c, 640, 560, 30.0f, 1.0f);
    *out = std::move(c);
    return true;
  }
  // Morning over the roofs (267) and the festival's last night (408).
  Canvas c(kScreenWidth, kScreenHeight);
  if (n == kCgNumbers[2])
    c.VerticalGradient({120, 170, 230, 255}, {255, 214, 170, 255}, 0, 420);
  else
    c.VerticalGradient({20, 16, 50, 255}, {140, 60, 80, 255}, 0, 420);
  c.Noise(45 + n, 180, 6, 0, 0, kScreenWidth, 420);
  PaintTown(c, 360.0f, n);
  if (n != kCgNumbers[2])
    for (u32 i = 0; i < 10; ++i) PaintLantern(c, 64.0f + i * 128.0f, 260.0f + 30.0f * std::sin(i * 1.3f), 20.0f, 1.0f);
  else
    c.Glow(900, 300, 160.0f, {255, 240, 200, 200});  // the sun
  *out = std::move(c);
  return true;
}

Canvas PaintPlaceholder(u32 n) {
  const Rgba colours[4] = {{60, 50, 70, 255}, {70, 60, 50, 255}, {50, 60, 70, 255}, {60, 70, 50, 255}};
  return Canvas(kPlaceholderWidth, kPlaceholderHeight, colours[n % 4]);
}

Canvas PaintLanternFrame(u32 i) {
  // The flame breathes: the glow grows and shrinks over the frames.
  Canvas c(kAnimationWidth, kAnimationHeight);
  c.VerticalGradient({30, 22, 30, 255}, {60, 40, 36, 255}, 0, kAnimationHeight);
  const float breath = 0.6f + 0.4f * std::sin(i * 2.0f * 3.14159265f / kAnimationFrames);
  PaintLantern(c, kAnimationWidth / 2.0f, kAnimationHeight / 2.0f, 40.0f + 6.0f * breath, breath);
  return c;
}

Canvas PaintMask(u32 index) {
  Canvas c(kMaskWidth, kMaskHeight);
  for (u32 y = 0; y < kMaskHeight; ++y)
    for (u32 x = 0; x < kMaskWidth; ++x) {
      float v = 0;
      switch (index % kMaskCount) {
        case 0: v = static_cast<float>(x) / (kMaskWidth - 1); break;                       // wipe from the left
        case 1: v = std::hypot(x - 320.0f, y - 180.0f) / 367.0f; break;                   // circle from the centre
        case 2: v = ValueNoise(31, x, y, 48) * 0.8f + static_cast<float>(y) / kMaskHeight * 0.2f; break;  // clouds
        default: v = static_cast<float>((x / 40 + y / 40) % 2) * 0.5f + static_cast<float>(x) / kMaskWidth * 0.5f; break;
      }
      const u8 g = static_cast<u8>(std::fmin(v, 1.0f) * 255.0f + 0.5f);
      c.Set(x, y, {g, g, g, 255});
    }
  return c;
}

}  // namespace lwfix::demo
