#include "lwfixture/lib/choice/ChoiceFixture.h"

#include "Common/WindowControl/DestImage.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace {

using namespace destimage;

constexpr Rgba kGold{232, 196, 120, 255};
constexpr Rgba kGoldDeep{176, 128, 60, 255};
constexpr Rgba kEmber{255, 170, 80, 255};
constexpr i32 kLUILooks = 7;

// A bar: the rounded left cap in columns 0-31, the tile in 32-63 (only a
// vertical gradient, so it repeats without a seam).
void Bar(Canvas& c, i32 rowY, Rgba top, Rgba bottom, Rgba rim) {
  const float y0 = static_cast<float>(rowY) + 4.0f, y1 = static_cast<float>(rowY + kBandHeight) - 4.0f;
  const float mid = (y0 + y1) * 0.5f, half = (y1 - y0) * 0.5f;
  const float right = static_cast<float>(kFrameCap + kFrameMiddle) + 2.0f;
  // The tile holds nothing but the gradient and the rim; the cap's round end
  // is painted apart and copied over columns 0-31 afterwards.
  c.Rect(16.0f, y0, right, y1, top, bottom);
  c.Rect(16.0f, y0, right, y0 + 1.5f, rim, rim, 0.5f);
  Canvas cap(kFrameCap, static_cast<u32>(kHeight));
  cap.Ellipse(30.0f, mid, 26.0f, half, Mix(top, bottom, 0.5f), bottom);
  cap.Rect(30.0f, y0, 40.0f, y1, top, bottom);
  cap.Rect(12.0f, y0, 40.0f, y0 + 1.5f, rim, rim, 0.5f);
  for (u32 y = static_cast<u32>(rowY); y < static_cast<u32>(rowY + kBandHeight); ++y)
    for (u32 x = 0; x < static_cast<u32>(kFrameCap); ++x) c.Set(x, y, cap.At(x, y));
}

// The decoration: a lantern at the left, gold rules along the bar, a closing
// post at the right end (the frame's right end is square).
void Decoration(Canvas& c) {
  const float top = static_cast<float>(kDecorationY) + 7.0f, bottom = static_cast<float>(kDecorationY + kBandHeight) - 8.0f;
  const float mid = (top + bottom) * 0.5f;
  // Rules: across the middle tile and into both ornaments.
  c.Rect(52.0f, top, static_cast<float>(kWidth) - 4.0f, top + 1.5f, kGold, kGold, 0.5f);
  c.Rect(52.0f, bottom - 1.5f, static_cast<float>(kWidth) - 4.0f, bottom, kGoldDeep, kGoldDeep, 0.5f);
  // The lantern: a warm glow, a paper body and two caps.
  c.Glow(36.0f, mid, 22.0f, Rgba{255, 150, 60, 110});
  c.Ellipse(36.0f, mid, 11.0f, 15.0f, Rgba{255, 236, 180, 255}, kEmber);
  c.Rect(29.0f, mid - 19.0f, 43.0f, mid - 15.0f, kGold, kGoldDeep);
  c.Rect(29.0f, mid + 15.0f, 43.0f, mid + 19.0f, kGoldDeep, kGold);
  c.Rect(35.0f, mid - 25.0f, 37.0f, mid - 19.0f, kGoldDeep, kGoldDeep, 0.5f);
  // The right end: a small knot and a post.
  const float knot = static_cast<float>(kDecorationRightX) + 52.0f;
  c.Ellipse(knot, top + 0.75f, 3.5f, 3.5f, kGold, kGoldDeep);
  c.Ellipse(knot, bottom - 0.75f, 3.5f, 3.5f, kGold, kGoldDeep);
  c.Rect(static_cast<float>(kWidth) - 5.0f, top - 2.0f, static_cast<float>(kWidth) - 1.0f, bottom + 2.0f, kGold,
         kGoldDeep, 0.75f);
}

bool WriteBytes(const std::u16string& path, const std::vector<u8>& bytes) {
  return !bytes.empty() && WriteFileBytes(plat::Utf16ToUtf8(path), bytes.data(), bytes.size());
}

}  // namespace

Canvas DestCanvas() {
  Canvas c(kWidth, kHeight);
  Decoration(c);
  Bar(c, kFrameY, Rgba{28, 36, 66, 215}, Rgba{12, 14, 30, 230}, Rgba{120, 130, 170, 200});
  Bar(c, kHighlightY, Rgba{255, 206, 120, 150}, Rgba{190, 96, 30, 110}, Rgba{255, 240, 200, 220});
  return c;
}

Canvas PadControlsCanvas() {
  using namespace padparts;
  Canvas c(256, 256);
  // Looks 0-2 normal (idle, pointed, pressed), 3-5 held, 6 disabled.
  const Rgba faces[kLUILooks] = {{52, 70, 110, 255},  {84, 110, 170, 255},  {30, 40, 70, 255},  {70, 70, 84, 255},
                                 {96, 96, 112, 255},  {50, 50, 60, 255},    {60, 60, 60, 160}};
  const Rgba rims[kLUILooks] = {{150, 170, 210, 255}, {255, 210, 130, 255}, {255, 180, 90, 255}, {120, 120, 130, 255},
                                {170, 170, 180, 255}, {140, 140, 150, 255}, {90, 90, 90, 160}};
  for (i32 look = 0; look < kLUILooks; ++look) {
    const float y = static_cast<float>(look * kButtonHeight);
    c.Rect(1.0f, y + 1.0f, kButtonWidth - 1.0f, y + kButtonHeight - 1.0f, rims[look], rims[look]);
    c.Rect(3.0f, y + 3.0f, kButtonWidth - 3.0f, y + kButtonHeight - 3.0f, Mix(faces[look], rims[look], 0.25f),
           faces[look]);
    const float ay = static_cast<float>(look * kArrow);
    for (i32 k = 0; k < 2; ++k) {
      const float x = static_cast<float>(k ? kFarX : kNearX);
      c.Rect(x + 0.5f, ay + 0.5f, x + kArrow - 0.5f, ay + kArrow - 0.5f, faces[look], faces[look], 0.5f);
      // A triangle of rows: up for the near button, down for the far one.
      for (i32 row = 0; row < 6; ++row) {
        const float w = static_cast<float>(row + 1);
        const float ry = ay + 5.0f + static_cast<float>(k ? 5 - row : row);
        c.Rect(x + 8.0f - w, ry, x + 8.0f + w, ry + 1.0f, rims[look], rims[look], 0.5f);
      }
    }
    c.Rect(static_cast<float>(kTrackX), ay, static_cast<float>(kTrackX + kArrow), ay + kArrow, Mix(faces[look], Rgba{0, 0, 0, 255}, 0.4f),
           Mix(faces[look], Rgba{0, 0, 0, 255}, 0.4f), 0.01f);
    c.Rect(static_cast<float>(kBoxX) + 2.0f, ay, static_cast<float>(kBoxX + kArrow) - 2.0f, ay + kArrow, rims[look],
           rims[look], 0.5f);
  }
  return c;
}

std::vector<u8> BuildDestWag() {
  WagSet set;
  set.images.push_back(CanvasImage(DestCanvas()));
  return BuildWag(set);
}

bool WriteChoiceData(const std::u16string& dataRoot) {
  std::u16string root = dataRoot;
  if (!root.empty() && root.back() != u'/') root += u'/';
  return plat::CreateDirectoryTree(root + u"wnd") && WriteBytes(root + u"wnd/Dest.wag", BuildDestWag());
}

}  // namespace lwfix
