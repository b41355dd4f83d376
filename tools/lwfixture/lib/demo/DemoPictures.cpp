#include "lwfixture/lib/demo/DemoPictures.h"

#include <algorithm>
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

Canvas PaintLighthouseView() {
  // From the lamp's gallery at dusk: the sea and the harbour town far below,
  // its street of lanterns along the shore, the lamp's beam over the sky.
  Canvas c(kScreenWidth, kScreenHeight);
  c.VerticalGradient({18, 26, 74, 255}, {244, 150, 92, 255}, 0, 250);  // sky to the horizon
  c.Noise(61, 180, 5, 0, 0, kScreenWidth, 250);
  c.Rect(0, 250, kScreenWidth, kScreenHeight, {54, 84, 126, 255}, {16, 30, 58, 255}, 0.5f);  // the sea
  c.Noise(62, 40, 8, 0, 250, kScreenWidth, kScreenHeight);
  for (u32 i = 0; i < 60; ++i) {  // the sunset's glints on the water
    const float x = ValueNoise(63, i * 41.0f, 0, 4) * kScreenWidth, y = 256 + ValueNoise(64, i * 59.0f, 0, 4) * 200;
    c.Ellipse(x, y, 10 - y / 60, 1.2f, {255, 200, 150, 140}, {255, 170, 120, 0}, 1.0f);
  }
  // A boat far out, coming in with a lantern at its bow.
  for (i32 y = 352; y < 360; ++y) {
    const float half = 26 - (y - 352) * 1.5f;
    c.Rect(330 - half, static_cast<float>(y), 330 + half, y + 1.0f, {96, 44, 36, 255}, {96, 44, 36, 255}, 0.8f);
  }
  for (i32 y = 318; y < 351; ++y) {
    const float w = (y - 318) * 0.6f;
    c.Rect(332, static_cast<float>(y), 332 + w, y + 1.0f, {236, 226, 206, 255}, {236, 226, 206, 255}, 0.6f);
  }
  c.Rect(330, 314, 332, 352, {60, 44, 34, 255}, {60, 44, 34, 255}, 0.5f);
  c.Glow(304, 350, 10, {255, 190, 90, 220});
  // The shore curving from the right across the bottom: sand, then the town.
  c.Ellipse(1180, 760, 760, 330, {214, 190, 146, 255}, {170, 146, 108, 255}, 3.0f);
  c.Ellipse(1200, 790, 740, 320, {78, 70, 70, 255}, {48, 42, 46, 255}, 3.0f);
  for (u32 i = 0; i < 90; ++i) {  // roofs seen from above, smaller towards the horizon
    const float t = ValueNoise(65, i * 37.0f, 0, 4), u = ValueNoise(66, i * 53.0f, 0, 4);
    const float x = 480 + t * 820, y = 520 + u * 200 - (x - 480) * 0.12f;
    const float s = 6 + (y - 440) / 30;
    const Rgba roof = i % 3 ? Rgba{150, 62, 52, 255} : Rgba{70, 78, 100, 255};
    c.Rect(x - s, y - s * 0.6f, x + s, y + s * 0.6f, roof, Mix(roof, {0, 0, 0, 255}, 0.35f), 0.8f);
  }
  for (u32 i = 0; i < 26; ++i) {  // the lanterns of the harbour street along the shore
    const float t = i / 25.0f, x = 470 + t * 810, y = 560 - 150 * t + 40 * t * t;
    c.Glow(x, y, 9, {255, 190, 90, 200});
    c.Ellipse(x, y, 2.2f, 2.6f, {255, 240, 190, 255}, {255, 170, 80, 255}, 0.8f);
  }
  for (u32 k = 0; k < 24; ++k) {  // the beam, widening away from the lamp
    const float t = k / 23.0f;
    c.Glow(40 + t * 700, 200 - t * 150, 18 + t * 70, {255, 246, 210, 28});
  }
  // The gallery's iron railing in the foreground.
  c.Rect(0, 600, kScreenWidth, 614, {40, 36, 40, 255}, {24, 22, 26, 255}, 1.0f);
  c.Rect(0, 690, kScreenWidth, kScreenHeight, {46, 42, 46, 255}, {20, 18, 22, 255}, 1.0f);
  for (u32 i = 0; i < 17; ++i) c.Rect(i * 80.0f + 20, 610, i * 80.0f + 30, 692, {36, 32, 36, 255}, {20, 18, 22, 255}, 1.0f);
  return c;
}

Canvas PaintPier() {
  // The pier at nightfall running out to sea, its posts' lanterns lit, and a
  // sailing boat come in alongside it.
  Canvas c(kScreenWidth, kScreenHeight);
  c.VerticalGradient({30, 24, 66, 255}, {210, 110, 100, 255}, 0, 360);
  c.Noise(67, 160, 5, 0, 0, kScreenWidth, 360);
  c.Ellipse(300, 120, 26, 26, {250, 246, 224, 255}, {226, 216, 180, 255}, 1.5f);  // the moon
  c.Rect(0, 360, kScreenWidth, kScreenHeight, {44, 58, 100, 255}, {12, 20, 44, 255}, 0.5f);  // the sea
  c.Noise(68, 36, 10, 0, 360, kScreenWidth, kScreenHeight);
  // The planks: a trapezoid from the bottom to the horizon.
  const float nearL = 360, nearR = 920, farL = 610, farR = 670, top = 380;
  for (i32 y = static_cast<i32>(top); y < static_cast<i32>(kScreenHeight); ++y) {
    const float t = (y - top) / (kScreenHeight - top);
    const float l = farL + (nearL - farL) * t, r = farR + (nearR - farR) * t;
    const bool seam = static_cast<i32>(std::pow(t, 0.5f) * 30) % 2 == 0;
    const Rgba wood = seam ? Rgba{150, 108, 70, 255} : Rgba{132, 94, 60, 255};
    c.Rect(l, static_cast<float>(y), r, y + 1.0f, Mix(wood, {40, 30, 40, 255}, 1 - t), Mix(wood, {40, 30, 40, 255}, 1 - t), 0.5f);
  }
  for (int side = 0; side < 2; ++side)  // the posts, each with its lantern
    for (u32 i = 0; i < 6; ++i) {
      const float t = 1.0f - i / 6.0f, x = side ? farR + (nearR - farR) * t : farL + (nearL - farL) * t;
      const float y = top + (kScreenHeight - top) * t, h = 20 + 150 * t, w = 2 + 8 * t;
      c.Rect(x - w, y - h, x + w, y, {70, 50, 36, 255}, {40, 28, 22, 255}, 1.0f);
      PaintLantern(c, x, y - h - 8 * t - 4, 3 + 12 * t, 0.9f);
    }
  // The boat at the right of the pier: hull, mast and sail.
  for (i32 y = 536; y < 592; ++y) {  // the hull from its side, narrowing to the keel
    const float t = (y - 536) / 56.0f, half = 180 * (1 - 0.4f * t * t);
    const Rgba wood = Mix({160, 70, 52, 255}, {84, 34, 28, 255}, t);
    c.Rect(1060 - half, static_cast<float>(y), 1060 + half, y + 1.0f, wood, wood, 0.8f);
  }
  c.Rect(876, 532, 1244, 540, {236, 222, 196, 255}, {200, 186, 160, 255}, 1.0f);  // its rail
  c.Ellipse(1060, 600, 190, 8, {10, 16, 36, 160}, {10, 16, 36, 0}, 2.0f);      // its shadow on the water
  c.Rect(1056, 250, 1064, 540, {80, 60, 44, 255}, {60, 44, 34, 255}, 1.0f);
  for (i32 y = 270; y < 520; ++y) {
    const float w = (y - 270) * 0.62f;
    c.Rect(1066, static_cast<float>(y), 1066 + w, y + 1.0f, {248, 242, 226, 255}, {220, 212, 196, 255}, 0.5f);
  }
  return c;
}

Canvas PaintMarketBack() {
  // Behind the stalls after closing: their striped awnings from the back,
  // crates and baskets on the paving, one lantern left burning.
  Canvas c(kScreenWidth, kScreenHeight);
  c.VerticalGradient({150, 128, 106, 255}, {96, 80, 70, 255}, 0, 470);  // the plaster wall
  c.Noise(69, 90, 9, 0, 0, kScreenWidth, 470);
  c.Rect(0, 470, kScreenWidth, kScreenHeight, {92, 86, 84, 255}, {56, 52, 52, 255}, 0.5f);  // the paving
  for (u32 i = 0; i < 12; ++i) c.Rect(0, 480 + i * 22.0f, kScreenWidth, 481 + i * 22.0f, {70, 66, 64, 255}, {70, 66, 64, 255});
  const Rgba awnings[3] = {{206, 60, 56, 255}, {60, 120, 190, 255}, {222, 160, 52, 255}};
  for (u32 s = 0; s < 3; ++s) {
    const float x0 = 40 + s * 420.0f, x1 = x0 + 380;
    c.Rect(x0 + 20, 200, x1 - 20, 470, {116, 84, 58, 255}, {80, 58, 40, 255}, 1.0f);  // the stall's back boards
    for (u32 k = 0; k < 8; ++k) {
      const Rgba stripe = k % 2 ? Rgba{236, 226, 212, 255} : awnings[s];
      c.Rect(x0 + k * 47.5f, 130, x0 + (k + 1) * 47.5f, 205, stripe, Mix(stripe, {0, 0, 0, 255}, 0.25f), 1.0f);
    }
    for (u32 k = 0; k < 3; ++k) {  // crates stacked against it
      const float cx = x0 + 50 + k * 110.0f, cy = 430 + (k % 2) * 40.0f;
      c.Rect(cx, cy, cx + 96, cy + 80, {170, 130, 84, 255}, {120, 88, 56, 255}, 1.0f);
      c.Rect(cx, cy + 36, cx + 96, cy + 42, {110, 80, 52, 255}, {110, 80, 52, 255});
    }
    for (u32 k = 0; k < 5; ++k)  // fruit in a basket on top
      c.Ellipse(x0 + 90 + k * 14.0f, 420 - (k % 2) * 6.0f, 9, 9, awnings[(s + k) % 3], {90, 40, 30, 255}, 1.0f);
  }
  c.Glow(640, 300, 260, {255, 190, 100, 70});
  PaintLantern(c, 640, 300, 30, 1.0f);
  c.Rect(638, 0, 642, 268, {40, 30, 26, 255}, {40, 30, 26, 255}, 0.5f);
  return c;
}

bool PaintBackground(u32 n, const DemoLabels& labels, Canvas* out, std::string* error) {
  if (n == kBgStreet) return PaintStreet(labels, out, error);
  if (n == kBgInterior) *out = PaintInterior();
  else if (n == kBgLighthouse) *out = PaintLighthouseView();
  else if (n == kBgPier) *out = PaintPier();
  else if (n == kBgMarket) *out = PaintMarketBack();
  else if (std::find(std::begin(kCgNumbers), std::end(kCgNumbers), n) != std::end(kCgNumbers))
    return PaintCg(n, labels, out, error);
  else
    *out = PaintPlaceholder(n);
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
