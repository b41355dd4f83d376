#include "lwfixture/lib/savewin/SaveWindowFixture.h"

#include "Common/SaveControl/SaveDataWindowImage.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace {

using namespace savewinimage;

// Inks of the three focus kinds: idle, focused, pressed.
constexpr Rgba kInk[3] = {{200, 204, 216, 255}, {255, 255, 255, 255}, {255, 214, 120, 255}};

void Box(Canvas& c, i32 x, i32 y, i32 w, i32 h, Rgba top, Rgba bottom, Rgba rim, i32 rimWidth) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  c.Rect(fx, fy, fx + w, fy + h, rim, rim, 0.0f);
  c.Rect(fx + rimWidth, fy + rimWidth, fx + w - rimWidth, fy + h - rimWidth, top, bottom, 0.0f);
}

// A nine-part frame block: corners, edges and a centre of 16-pixel cells.
void Frame(Canvas& c, u32 frame, Rgba fill, Rgba rim) {
  const i32 x = FrameX(frame);
  if (frame == FrameCursor) {
    // Only the rim: the item shows through.
    for (i32 k = 0; k < 3; ++k) {
      const float o = static_cast<float>(k);
      c.Rect(x + o, o, x + kFrameBlock - o, o + 1, rim, rim, 0.0f);
      c.Rect(x + o, kFrameBlock - o - 1, x + kFrameBlock - o, kFrameBlock - o, rim, rim, 0.0f);
      c.Rect(x + o, o, x + o + 1, kFrameBlock - o, rim, rim, 0.0f);
      c.Rect(x + kFrameBlock - o - 1, o, x + kFrameBlock - o, kFrameBlock - o, rim, rim, 0.0f);
    }
    return;
  }
  Box(c, x, 0, kFrameBlock, kFrameBlock, fill, Mix(fill, Rgba{0, 0, 0, fill.a}, 0.3f), rim, 2);
}

bool Label(Canvas& c, const std::u16string& text, i32 x, i32 y, i32 w, i32 h, i32 size, Rgba ink, std::string* error) {
  LabelStyle s;
  s.face = u"ＭＳ ゴシック";
  s.height = size;
  s.colour = ink;
  const i32 width = LabelWidth(text, s);
  return DrawLabel(c, text, s, x + (w - width) / 2, y + (h + size) / 2 - size / 6, error);
}

// A triangle pointing left or right, centred in a square cell.
void Arrow(Canvas& c, i32 x, i32 y, bool right, Rgba ink) {
  for (i32 row = 0; row < 20; ++row) {
    const i32 half = row < 10 ? row : 19 - row;
    for (i32 col = 0; col <= half; ++col) {
      const i32 px = right ? x + 14 + col : x + 26 - col;
      c.Set(static_cast<u32>(px), static_cast<u32>(y + 10 + row), ink);
    }
  }
}

// The main window is a veil over the whole screen: an opaque night blue
// that hides the scene behind (a stray word of its text would show between
// the slots), without a rim, since the screen's edge is its edge.
void Veil(Canvas& c) {
  const i32 x = FrameX(FrameMain);
  c.Rect(static_cast<float>(x), 0, static_cast<float>(x + kFrameBlock), kFrameBlock, Rgba{14, 20, 44, 255},
         Rgba{14, 20, 44, 255}, 0.0f);
}

// The well of a slot's picture: a sunken plate with a faint lantern, which
// the thumbnail of a save covers but for its rim.
void Well(Canvas& c) {
  const float x = kWellX, y = kWellY, w = kWellWidth, h = kWellHeight;
  c.Rect(x, y, x + w, y + h, Rgba{8, 10, 20, 255}, Rgba{8, 10, 20, 255}, 0.0f);
  c.Rect(x + 1, y + 1, x + w, y + h, Rgba{120, 136, 172, 255}, Rgba{120, 136, 172, 255}, 0.0f);
  c.Rect(x + 1, y + 1, x + w - 1, y + h - 1, Rgba{16, 20, 36, 255}, Rgba{28, 34, 58, 255}, 0.0f);
  const float cx = x + w / 2, cy = y + h / 2;
  c.Glow(cx, cy, 30, Rgba{255, 200, 120, 36});
  c.Ellipse(cx, cy, 11, 15, Rgba{92, 84, 76, 255}, Rgba{60, 52, 48, 255}, 1.0f);
  c.Rect(cx - 8, cy - 19, cx + 8, cy - 15, Rgba{52, 48, 48, 255}, Rgba{52, 48, 48, 255}, 0.0f);
  c.Rect(cx - 8, cy + 15, cx + 8, cy + 19, Rgba{52, 48, 48, 255}, Rgba{52, 48, 48, 255}, 0.0f);
}

bool Paint(Canvas& c, std::string* error) {
  const Rgba teal{20, 56, 64, 224}, slotSave{40, 64, 112, 224}, slotLoad{40, 96, 72, 224};
  const Rgba glow{255, 255, 255, 96}, rim{176, 196, 232, 255}, gold{240, 208, 128, 255};
  Veil(c);
  Frame(c, FrameHelp, teal, rim);
  Frame(c, FrameSlotSave, slotSave, rim);
  Frame(c, FrameSlotLoad, slotLoad, rim);
  Frame(c, FrameHighlight, glow, Rgba{255, 255, 255, 160});
  Frame(c, FrameCursor, {}, Rgba{255, 255, 255, 255});

  Well(c);

  // Button bases: idle and active, for wide, square and ring buttons.
  const Rgba idleTop{52, 64, 96, 255}, idleBottom{32, 40, 64, 255}, activeTop{88, 112, 168, 255},
      activeBottom{56, 72, 120, 255};
  const struct {
    i32 x, w;
  } bases[3] = {{0, kWideWidth}, {kSquareBaseX, kSquareSize}, {kRingBaseX, kRingWidth}};
  for (const auto& b : bases) {
    Box(c, b.x, kWideBaseY, b.w, kWideHeight, idleTop, idleBottom, rim, 2);
    Box(c, b.x + b.w, kWideBaseY, b.w, kWideHeight, activeTop, activeBottom, gold, 2);
  }

  // Labels in the three inks.
  const char16_t* wide[WideLabelCount] = {u"セーブへ", u"ロードへ", u"ゲーム終了", u"タイトル", u"閉じる"};
  for (i32 k = 0; k < 3; ++k) {
    for (u32 l = 0; l < WideLabelCount; ++l) {
      if (!Label(c, wide[l], kWideWidth * k, kWideLabelY + kWideHeight * static_cast<i32>(l), kWideWidth, kWideHeight,
                 20, kInk[k], error)) {
        return false;
      }
    }
    for (i32 n = 0; n < 10; ++n) {
      const std::u16string digits = plat::Utf8ToUtf16(std::to_string(n + 1));
      if (!Label(c, digits, kSquareSize * n, kDigitLabelY + kSquareSize * k, kSquareSize, kSquareSize, 20, kInk[k],
                 error)) {
        return false;
      }
    }
    Arrow(c, kArrowLabelX + kSquareSize * k, kArrowLabelY, false, kInk[k]);
    Arrow(c, kArrowLabelX + kSquareSize * k, kArrowLabelY + kSquareSize, true, kInk[k]);
    if (!Label(c, u"AUTO", kRingWidth * k, kRingLabelY, kRingWidth, kRingHeight, 18, kInk[k], error) ||
        !Label(c, u"QUICK", kRingWidth * k, kRingLabelY + kRingHeight, kRingWidth, kRingHeight, 18, kInk[k], error)) {
      return false;
    }
  }

  // The rail behind the tabs (the rest of the strip stays clear) and the two mode plates.
  Box(c, kStripX + kRailLeft, kStripY, kRailRight - kRailLeft, kRailHeight, Rgba{10, 14, 30, 255},
      Rgba{26, 34, 64, 255}, Rgba{96, 112, 150, 255}, 1);
  const struct {
    i32 x;
    const char16_t* text;
    Rgba fill;
  } plates[2] = {{kPlateSaveX, u"SAVE", {64, 96, 176, 232}}, {kPlateLoadX, u"LOAD", {48, 136, 88, 232}}};
  for (const auto& p : plates) {
    Box(c, p.x, kPlateY, kPlateWidth, kPlateHeight, p.fill, Mix(p.fill, Rgba{0, 0, 0, p.fill.a}, 0.4f), gold, 2);
    if (!Label(c, p.text, p.x, kPlateY, kPlateWidth, kPlateHeight, 24, kInk[1], error)) return false;
  }
  return true;
}

}  // namespace

std::vector<u8> BuildSaveDataWindowWag(std::string* error) {
  Canvas canvas(static_cast<u32>(kImageWidth), static_cast<u32>(kImageHeight));
  std::string why;
  if (!Paint(canvas, &why)) {
    if (error) *error = why;
    return {};
  }
  WagSet set;
  set.images.push_back(CanvasImage(canvas));
  return BuildWag(set);
}

bool WriteSaveWindowData(const std::u16string& dataRoot) {
  std::u16string root = dataRoot;
  if (!root.empty() && root.back() != u'/') root += u'/';
  if (!plat::CreateDirectoryTree(root + u"wnd")) return false;
  const std::vector<u8> bytes = BuildSaveDataWindowWag();
  return !bytes.empty() && WriteFileBytes(plat::Utf16ToUtf8(root + u"wnd/SaveDataWindow.wag"), bytes.data(), bytes.size());
}

}  // namespace lwfix
