#include "lwfixture/lib/fieldmap/FieldMapPictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoPictures.h"
#include "platform/base/Text.h"

namespace lwfix {
namespace {

constexpr Rgba kGold{214, 180, 104, 255};
constexpr Rgba kGoldShade{150, 112, 52, 255};
constexpr Rgba kNight{22, 26, 54, 255};
constexpr Rgba kNightShade{10, 12, 30, 255};

// A rectangle with hard edges over [x0, x1) x [y0, y1).
void Fill(Canvas& c, float x0, float y0, float x1, float y1, Rgba top, Rgba bottom) {
  c.Rect(x0, y0, x1, y1, top, bottom, 0.01f);
}

// A stroke of round dots from (x0, y0) to (x1, y1).
void Stroke(Canvas& c, float x0, float y0, float x1, float y1, float width, Rgba colour) {
  const float length = std::hypot(x1 - x0, y1 - y0);
  const int steps = std::max(1, static_cast<int>(length / 2.0f));
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / steps;
    c.Ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, width / 2, colour, colour, 1.0f);
  }
}

// Lays `picture` over the canvas with its top-left at (x, y).
void Paste(Canvas& c, const Canvas& picture, i32 x, i32 y, float opacity = 1.0f) {
  for (u32 py = 0; py < picture.Height(); ++py)
    for (u32 px = 0; px < picture.Width(); ++px) c.Blend(x + px, y + py, picture.At(px, py), opacity);
}

// A card with a gold frame; `inner` is the card's ground from top to bottom.
void Card(Canvas& c, float x0, float y0, float x1, float y1, Rgba innerTop, Rgba innerBottom) {
  c.Rect(x0, y0, x1, y1, kGold, kGoldShade, 1.0f);
  c.Rect(x0 + 4, y0 + 4, x1 - 4, y1 - 4, innerTop, innerBottom, 1.0f);
  c.Rect(x0 + 8, y0 + 8, x1 - 8, y0 + 10, {kGold.r, kGold.g, kGold.b, 120}, {kGold.r, kGold.g, kGold.b, 120}, 0.5f);
}

// The bottom bar's parts: a night-blue band under a gold rule, with gold
// ends on the caps; the middle stretches across the screen.
void PaintBarParts(Canvas& c) {
  for (const FieldMapBarPart& p : kFieldMapBarParts) {
    const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
    const float x1 = x0 + p.width, y1 = y0 + p.height;
    Fill(c, x0, y0, x1, y1, {kNight.r, kNight.g, kNight.b, 220}, {kNightShade.r, kNightShade.g, kNightShade.b, 240});
    Fill(c, x0, y0, x1, y0 + 2, kGold, kGold);
    Fill(c, x0, y0 + 3, x1, y0 + 4, kGoldShade, kGoldShade);
  }
  const FieldMapBarPart& left = kFieldMapBarParts[0];
  const FieldMapBarPart& right = kFieldMapBarParts[2];
  Fill(c, left.x, left.y, left.x + 2.0f, left.y + left.height, kGold, kGoldShade);
  Fill(c, right.x + right.width - 2.0f, right.y, right.x + right.width, right.y + right.height, kGold, kGoldShade);
  c.Ellipse(right.x + 7.0f, right.y + 24.0f, 3.0f, 3.0f, kGold, kGoldShade, 1.0f);  // a stud on the right end
}

// Brings the colours of [x0, x1) x [y0, y1) to `light` of themselves.
void Light(Canvas& c, u32 x0, u32 y0, u32 x1, u32 y1, float light) {
  for (u32 y = y0; y < y1; ++y)
    for (u32 x = x0; x < x1; ++x) {
      const Rgba p = c.At(x, y);
      auto f = [light](u8 v) { return static_cast<u8>(v * light + 0.5f); };
      c.Set(x, y, {f(p.r), f(p.g), f(p.b), p.a});
    }
}

// A card's drop shadow and frame at (x0, y0); `inner` its ground from top to bottom.
void CardAt(Canvas& c, u32 x0, u32 y0, Rgba innerTop, Rgba innerBottom) {
  const float x = static_cast<float>(x0), y = static_cast<float>(y0);
  const float w = kFieldMapCardWidth, h = kFieldMapCardHeight;
  Fill(c, x + 3, y + 3, x + w + 3, y + h + 3, {0, 0, 0, 90}, {0, 0, 0, 90});
  Card(c, x, y, x + w, y + h, innerTop, innerBottom);
}

// The card of an event without a face: a paper lantern lit at dusk, the
// sign of the place's own event where no one waits.
void PaintPlaceCard(Canvas& c) {
  const u32 x0 = kFieldMapPlaceCardX, y0 = kFieldMapPlaceCardY, w = kFieldMapCardWidth, h = kFieldMapCardHeight;
  CardAt(c, x0, y0, {40, 48, 96, 255}, {86, 54, 74, 255});
  const float cx = x0 + w / 2.0f, cy = y0 + h * 0.54f;
  c.Glow(cx, cy, 22, {255, 200, 110, 150});
  Fill(c, cx - 0.5f, y0 + 8.0f, cx + 0.5f, cy - 12, {40, 30, 26, 255}, {40, 30, 26, 255});  // its cord
  c.Ellipse(cx, cy, 10, 12.5f, {255, 236, 176, 255}, {226, 96, 52, 255}, 1.2f);
  for (int k = -1; k <= 1; k += 2)  // the ribs
    c.Ellipse(cx + k * 4.5f, cy, 0.6f, 11, {200, 90, 50, 160}, {200, 90, 50, 160}, 0.8f);
  Fill(c, cx - 5, cy - 14.5f, cx + 5, cy - 11.5f, {52, 36, 30, 255}, {52, 36, 30, 255});  // top and bottom caps
  Fill(c, cx - 5, cy + 11.5f, cx + 5, cy + 14.5f, {52, 36, 30, 255}, {52, 36, 30, 255});
  Light(c, x0, y0, x0 + w, y0 + h, kFieldMapCardLight);
}

// The harbour town's landmarks, each fitted into a chip of w x h.
void PaintLighthouse(Canvas& c, float w, float h) {
  c.Glow(w / 2, h * 0.17f, w * 0.5f, {255, 236, 160, 200});
  c.Ellipse(w / 2, h * 0.92f, w * 0.48f, h * 0.08f, {120, 116, 110, 255}, {70, 66, 64, 255}, 1.5f);  // rocks
  const float top = h * 0.25f, bottom = h * 0.88f;
  for (int i = 0; i < 10; ++i) {
    const float y0 = top + (bottom - top) * i / 10, y1 = top + (bottom - top) * (i + 1) / 10;
    const float half = w * (0.16f + 0.12f * i / 10);
    const Rgba band = (i / 2) % 2 ? Rgba{196, 48, 44, 255} : Rgba{246, 242, 232, 255};
    Fill(c, w / 2 - half, y0, w / 2 + half, y1, band, band);
  }
  Fill(c, w / 2 - w * 0.2f, top - h * 0.03f, w / 2 + w * 0.2f, top, {60, 60, 66, 255}, {40, 40, 46, 255});  // gallery
  Fill(c, w / 2 - w * 0.12f, h * 0.12f, w / 2 + w * 0.12f, top - h * 0.03f, {255, 244, 190, 255}, {255, 214, 120, 255});
  c.Ellipse(w / 2, h * 0.11f, w * 0.16f, h * 0.05f, {80, 40, 40, 255}, {50, 24, 24, 255}, 1.0f);  // roof
}

void PaintPier(Canvas& c, float w, float h) {
  for (int i = 0; i < 5; ++i) Fill(c, 6 + i * (w - 12) / 4 - 2, h * 0.35f, 6 + i * (w - 12) / 4 + 2, h * 0.8f, {70, 50, 36, 255}, {50, 36, 26, 255});
  Fill(c, 0, h * 0.3f, w, h * 0.52f, {176, 132, 88, 255}, {130, 94, 60, 255});
  for (int i = 1; i < 8; ++i) Fill(c, i * w / 8, h * 0.3f, i * w / 8 + 1, h * 0.52f, {110, 80, 52, 255}, {110, 80, 52, 255});
  c.Ellipse(w * 0.7f, h * 0.8f, w * 0.2f, h * 0.1f, {150, 70, 50, 255}, {100, 44, 34, 255}, 1.0f);  // a boat
  for (int i = 0; i < 6; ++i) Fill(c, w * 0.7f - 1, h * (0.2f + i * 0.09f), w * 0.7f + 1 + i * w * 0.03f, h * (0.29f + i * 0.09f), {250, 248, 236, 255}, {226, 222, 210, 255});
}

void PaintMarket(Canvas& c, float w, float h) {
  const Rgba awnings[3][2] = {{{206, 60, 56, 255}, {250, 240, 228, 255}},
                             {{60, 120, 190, 255}, {250, 240, 228, 255}},
                             {{222, 160, 52, 255}, {250, 240, 228, 255}}};
  const float stall = w / 3;
  for (int s = 0; s < 3; ++s) {
    const float x0 = s * stall + 2, x1 = (s + 1) * stall - 2, y0 = h * (0.2f + 0.08f * (s % 2));
    Fill(c, x0 + 3, y0 + h * 0.25f, x1 - 3, h * 0.95f, {150, 110, 74, 255}, {104, 74, 50, 255});  // counter
    for (int k = 0; k < 6; ++k) {
      const Rgba stripe = awnings[s][k % 2];
      Fill(c, x0 + (x1 - x0) * k / 6, y0, x0 + (x1 - x0) * (k + 1) / 6, y0 + h * 0.22f, stripe, stripe);
    }
    for (int k = 0; k < 3; ++k)  // fruit on the counter
      c.Ellipse(x0 + 8 + k * (x1 - x0 - 16) / 2, y0 + h * 0.3f, 4, 4, awnings[(s + k) % 3][0], {90, 40, 30, 255}, 1.0f);
  }
}

void PaintMarker(Canvas& c, float w, float h) {
  const float r = std::min(w, h) * 0.4f;
  c.Glow(w / 2, h / 2, r * 1.25f, {255, 220, 140, 160});
  c.Ellipse(w / 2, h / 2, r, r, {250, 226, 150, 255}, {200, 120, 60, 255}, 1.5f);
}

void PaintLandmark(Canvas& c, const std::u16string& chip, float w, float h) {
  if (chip == u"lighthouse") return PaintLighthouse(c, w, h);
  if (chip == u"pier") return PaintPier(c, w, h);
  if (chip == u"market") return PaintMarket(c, w, h);
  PaintMarker(c, w, h);
}

// Houses with red and slate roofs in a loose cluster around (cx, cy).
void PaintHouses(Canvas& c, float cx, float cy, float spread, u32 seed, int count) {
  for (int i = 0; i < count; ++i) {
    const float x = cx + (ValueNoise(seed, i * 31.0f, 0, 4) - 0.5f) * spread * 2;
    const float y = cy + (ValueNoise(seed + 1, i * 47.0f, 0, 4) - 0.5f) * spread;
    const Rgba roof = i % 3 ? Rgba{170, 70, 56, 255} : Rgba{80, 90, 110, 255};
    Fill(c, x - 9, y - 6, x + 9, y + 7, {236, 226, 204, 255}, {200, 188, 166, 255});
    Fill(c, x - 11, y - 10, x + 11, y - 3, roof, Mix(roof, {0, 0, 0, 255}, 0.3f));
  }
}

}  // namespace

u32 FieldMapSheetHeight(u32 faces) {
  const u32 slots = std::min(faces, kFieldMapFaceSlots);
  return std::max(kFieldMapCellHeight, kFieldMapFaceTop + (slots + 1) / 2 * kFieldMapCellHeight);
}

Canvas PaintFieldMapSheet(u32 faces) {
  // The slots stay clear: the map draws each face it loads over its slot.
  Canvas c(kFieldMapSheetWidth, FieldMapSheetHeight(faces));
  PaintBarParts(c);
  PaintPlaceCard(c);
  return c;
}

Point FieldMapCardInCell(i32 faceX, i32 faceY) {
  if (faceX == 0 && faceY == 0) return {static_cast<i32>(kFieldMapPlaceCardX), static_cast<i32>(kFieldMapPlaceCardY)};
  return {static_cast<i32>(kFieldMapCardX), static_cast<i32>(kFieldMapCardY)};
}

Canvas PaintFieldMapFace(u32 number) {
  // The demo's two characters, calm and smiling, each on a ground of its own.
  const u32 character = number % demo::kBustupCharacters;
  const u32 expression = number / demo::kBustupCharacters % 2 ? 2 : 0;
  const Rgba grounds[4][2] = {{{250, 200, 150, 255}, {220, 120, 110, 255}},
                             {{150, 190, 230, 255}, {70, 100, 160, 255}},
                             {{250, 226, 170, 255}, {230, 160, 90, 255}},
                             {{170, 220, 200, 255}, {70, 130, 120, 255}}};
  const Rgba* ground = grounds[number % 4];
  Canvas c(kFieldMapCellWidth, kFieldMapCellHeight);
  const i32 x0 = kFieldMapCardX, y0 = kFieldMapCardY, w = kFieldMapCardWidth, h = kFieldMapCardHeight;
  CardAt(c, x0, y0, kNight, kNightShade);
  // The portrait: the bust-up's head and shoulders, scaled into the card.
  const i32 inner = 4, pw = w - 2 * inner, ph = h - 2 * inner;
  Fill(c, x0 + inner, y0 + inner, x0 + inner + pw, y0 + inner + ph, ground[0], ground[1]);
  const Canvas bust = demo::PaintBustup(character, expression);
  // The head's square in the bust-up, sampled down to the portrait's size.
  const float sx = 76, sy = 60, side = 248;
  for (i32 py = 0; py < ph; ++py) {
    for (i32 px = 0; px < pw; ++px) {
      const u32 bx = static_cast<u32>(sx + (px + 0.5f) * side / pw), by = static_cast<u32>(sy + (py + 0.5f) * side / pw);
      if (bx < bust.Width() && by < bust.Height()) c.Blend(x0 + inner + px, y0 + inner + py, bust.At(bx, by), 1.0f);
    }
  }
  Light(c, x0, y0, x0 + w, y0 + h, kFieldMapCardLight);
  return c;
}

Canvas PaintFieldMapBackground(const FieldMapDefSource& map) {
  Canvas c(kFieldMapScreenWidth, kFieldMapScreenHeight);
  // The sea, deeper towards the bottom right, with a ripple of light.
  c.VerticalGradient({70, 150, 186, 255}, {26, 70, 120, 255}, 0, kFieldMapScreenHeight);
  c.Noise(71, 120, 10);
  for (u32 i = 0; i < 90; ++i) {
    const float x = ValueNoise(72, i * 41.0f, 0, 4) * kFieldMapScreenWidth;
    const float y = ValueNoise(73, i * 59.0f, 0, 4) * kFieldMapScreenHeight;
    c.Ellipse(x, y, 9, 1.5f, {200, 230, 240, 150}, {160, 210, 230, 0}, 1.0f);
  }
  // The island: a sand rim, then grass; a headland to the north-east.
  const Rgba sand{226, 206, 156, 255}, sandShade{200, 178, 130, 255};
  const Rgba grass{118, 160, 84, 255}, grassShade{84, 126, 62, 255};
  c.Ellipse(350, 250, 540, 400, sand, sandShade, 3.0f);
  c.Ellipse(1010, 170, 150, 118, sand, sandShade, 3.0f);
  c.Ellipse(340, 236, 516, 378, grass, grassShade, 4.0f);
  c.Ellipse(1004, 164, 130, 98, grass, grassShade, 4.0f);
  c.Noise(74, 48, 8);
  // The hill in the north-west: rings of darker green.
  for (int ring = 0; ring < 4; ++ring) {
    const float r = 110.0f - ring * 24.0f;
    const Rgba g = Mix(grassShade, {48, 84, 40, 255}, ring / 3.0f);
    c.Ellipse(150, 130, r * 1.2f, r, g, Mix(g, {0, 0, 0, 255}, 0.1f), 2.0f);
  }
  // Trees on the grass.
  for (u32 i = 0; i < 70; ++i) {
    const float x = 40 + ValueNoise(75, i * 37.0f, 0, 4) * 760, y = 40 + ValueNoise(76, i * 53.0f, 0, 4) * 520;
    if (std::hypot((x - 340) / 500, (y - 236) / 360) > 0.92f) continue;  // only on land
    c.Ellipse(x, y, 9, 8, {60, 110, 50, 255}, {34, 70, 32, 255}, 1.5f);
  }
  // The roads that join the places, then the town's houses along them.
  const Rgba road{200, 176, 130, 255};
  Stroke(c, 170, 170, 330, 390, 9, road);   // hill to market
  Stroke(c, 330, 390, 700, 500, 9, road);   // market to the harbour
  Stroke(c, 330, 390, 760, 200, 9, road);   // market to the headland
  Stroke(c, 760, 200, 990, 190, 9, road);
  Stroke(c, 700, 500, 770, 548, 12, road);  // the quay to the pier
  PaintHouses(c, 420, 330, 90, 77, 12);
  PaintHouses(c, 600, 440, 70, 78, 8);
  PaintHouses(c, 250, 470, 60, 79, 6);
  // The landmarks where their chips pop up, a little dimmer than the chips.
  for (const FieldMapPlaceSource& p : map.places) {
    if (p.chip && p.chipWidth > 0 && p.chipHeight > 0) Paste(c, PaintFieldMapChip(p), p.chipX, p.chipY, 0.85f);
  }
  // A compass rose out at sea.
  c.Ellipse(1190, 590, 34, 34, {250, 244, 226, 200}, {210, 196, 160, 200}, 1.5f);
  Stroke(c, 1190, 556, 1190, 624, 4, {120, 40, 40, 255});
  Stroke(c, 1156, 590, 1224, 590, 3, {60, 60, 70, 255});
  return c;
}

Canvas PaintFieldMapChip(const FieldMapPlaceSource& place) {
  const u32 w = static_cast<u32>(std::max(1, place.chipWidth)), h = static_cast<u32>(std::max(1, place.chipHeight));
  Canvas c(w, h);
  PaintLandmark(c, place.chipName, static_cast<float>(w), static_cast<float>(h));
  return c;
}

WagSet BuildFieldMapSheetSet(u32 faces) {
  WagSet set;
  set.images.push_back(CanvasImage(PaintFieldMapSheet(faces)));
  return set;
}

WagSet BuildFieldMapFaceSet(u32 cards) {
  WagSet set;
  for (u32 i = 0; i < cards; ++i) set.images.push_back(CanvasImage(PaintFieldMapFace(i)));
  return set;
}

WagSet BuildFieldMapBgSet(const FieldMapDefSource& map) {
  WagSet set;
  set.images.push_back(CanvasImage(PaintFieldMapBackground(map)));
  for (const FieldMapPlaceSource& p : map.places) {
    if (!p.chip || p.chipName.empty()) continue;
    WagImage image = CanvasImage(PaintFieldMapChip(p));
    image.chunks.push_back(WagNameChunk(plat::Utf16ToCp932(p.chipName)));
    set.images.push_back(std::move(image));
  }
  return set;
}

}  // namespace lwfix
