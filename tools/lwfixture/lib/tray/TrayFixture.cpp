#include "lwfixture/lib/tray/TrayFixture.h"

#include <functional>

#include "Common/BackLogControl/BackLogImage.h"
#include "Common/WindowControl/SystemTrayImage.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace {

using PixelFn = std::function<u32(i32 x, i32 y)>;  // 0xAARRGGBB

std::vector<u8> Paint(u32 width, u32 height, const PixelFn& pixel) {
  std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      const u32 c = pixel(static_cast<i32>(x), static_cast<i32>(y));
      u8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<u8>(c >> 16), p[1] = static_cast<u8>(c >> 8), p[2] = static_cast<u8>(c);
      p[3] = static_cast<u8>(c >> 24);
    }
  }
  return rgba;
}

bool Inside(i32 x, i32 y, i32 l, i32 t, i32 w, i32 h) { return x >= l && x < l + w && y >= t && y < t + h; }
bool Rim(i32 x, i32 y, i32 l, i32 t, i32 w, i32 h, i32 r) {
  return Inside(x, y, l, t, w, h) && !Inside(x, y, l + r, t + r, w - 2 * r, h - 2 * r);
}

// RGB colour PNG plus a grey alpha PNG, as the image sets store them.
WagImage RgbaImage(const std::vector<u8>& rgba, u32 width, u32 height) {
  std::vector<u8> rgb(static_cast<size_t>(width) * height * 3), alpha(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < alpha.size(); ++i) {
    rgb[i * 3] = rgba[i * 4], rgb[i * 3 + 1] = rgba[i * 4 + 1], rgb[i * 3 + 2] = rgba[i * 4 + 2];
    alpha[i] = rgba[i * 4 + 3];
  }
  const std::vector<u8> colour = EncodePng8(width, height, 2, rgb.data());
  const std::vector<u8> a = EncodePng8(width, height, 0, alpha.data());
  return WagSimpleImage(colour, &a);
}

std::vector<u8> SingleImageWag(const std::vector<u8>& rgba, u32 width, u32 height) {
  WagSet set;
  set.images.push_back(RgbaImage(rgba, width, height));
  return BuildWag(set);
}

// ---- the button row ----

// A glyph of 5 x 5 cells per button, so each button shows what it does.
constexpr const char* kButtonGlyphs[trayimage::kButtonCount] = {
    "#...#"  // auto: a play mark with a bar
    "##..#"
    "###.#"
    "##..#"
    "#...#",
    "#.#.."  // skip: a double play mark
    "##.#."
    "#####"
    "##.#."
    "#.#..",
    "#####"  // backlog: lines of text
    "....."
    "####."
    "....."
    "###..",
    "####."  // save: a floppy
    "#..##"
    "#...#"
    "#.#.#"
    "#####",
    "..#.."  // load: an arrow down into a tray
    "..#.."
    "#####"
    ".###."
    "..#..",
    "####."  // quick save: a floppy with a mark
    "#..##"
    "#.#.#"
    "#...#"
    "#####",
    "..#.."  // quick load: an arrow up
    ".###."
    "#####"
    "..#.."
    "..#..",
    ".#.#."  // settings: a cog
    "#####"
    "##.##"
    "#####"
    ".#.#.",
    "##.##"  // the ninth switches between window and full screen: four corners
    "#...#"
    "....."
    "#...#"
    "##.##",
};

// Face colours of the three looks: normal, focused, disabled.
constexpr u32 kLookFace[3] = {0xFF304868u, 0xFF5880B8u, 0xFF505050u};
constexpr u32 kLookRim[3] = {0xFF90B0D8u, 0xFFF0F8FFu, 0xFF787878u};
constexpr u32 kLookInk[3] = {0xFFE8F0F8u, 0xFFFFFFFFu, 0xFF909090u};

// Drawn in the rows of the button the screen shows (a tab standing on the
// screen's bottom edge); the rows below it stay clear.
u32 ButtonPixel(i32 button, i32 look, i32 x, i32 y) {
  const i32 w = trayimage::kButtonWidth, h = trayimage::kButtonShownHeight;
  if (y >= h) return 0;
  // Rimmed at the top and sides; the screen's edge closes it below.
  if (Rim(x, y, 0, 0, w, h + 2, 2)) return kLookRim[look];
  // The glyph: 5 x 5 cells of 4 pixels, centred.
  const i32 gx = (x - (w - 20) / 2) / 4, gy = (y - (h - 20) / 2) / 4;
  if (x >= (w - 20) / 2 && y >= (h - 20) / 2 && gx < 5 && gy < 5 && kButtonGlyphs[button][gy * 5 + gx] == '#') {
    return kLookInk[look];
  }
  // A light top edge for depth.
  return y < h / 2 ? kLookFace[look] + 0x00080808u : kLookFace[look];
}

// The auto-save notice: a night-blue plate with a gold rim, one of the
// demo's paper lanterns glowing at its left and the words "オートセーブ".
Canvas NoticeCanvas() {
  const float w = trayimage::kNoticeWidth, h = trayimage::kNoticeHeight;
  Canvas c(trayimage::kNoticeWidth, trayimage::kNoticeHeight);
  c.Rect(0, 0, w, h, Rgba{214, 180, 104, 255}, Rgba{150, 112, 52, 255}, 0.0f);
  c.Rect(2, 2, w - 2, h - 2, Rgba{30, 38, 72, 235}, Rgba{14, 18, 40, 235}, 0.0f);
  c.Glow(24, h / 2, 20, Rgba{255, 190, 90, 150});
  c.Rect(17, 9, 31, 12, Rgba{60, 40, 30, 255}, Rgba{60, 40, 30, 255}, 0.5f);
  c.Rect(17, 36, 31, 39, Rgba{60, 40, 30, 255}, Rgba{60, 40, 30, 255}, 0.5f);
  c.Ellipse(24, h / 2, 10, 13, Rgba{255, 244, 200, 255}, Rgba{232, 110, 60, 255}, 1.5f);
  LabelStyle words;
  words.face = u"ＭＳ ゴシック";
  words.height = 20;
  words.colour = Rgba{250, 240, 214, 255};
  // Without the font the plate shows without its words; the painter's font
  // check has warned already.
  const std::u16string text = u"オートセーブ";
  const i32 left = 44 + (trayimage::kNoticeWidth - 44 - 6 - LabelWidth(text, words)) / 2;
  DrawLabel(c, text, words, left, trayimage::kNoticeHeight / 2 + 7, nullptr);
  return c;
}

u32 TrayPixel(i32 x, i32 y) {
  for (u32 b = 0; b < trayimage::kButtonCount; ++b) {
    const i32 top = trayimage::kButtonSourceY[b];
    for (i32 look = 0; look < 3; ++look) {
      const i32 left = look * 80;
      if (Inside(x, y, left, top, trayimage::kButtonWidth, trayimage::kButtonHeight)) {
        return ButtonPixel(static_cast<i32>(b), look, x - left, y - top);
      }
    }
  }
  return 0;
}

// ---- the backlog ----

u32 ArrowPixel(i32 x, i32 y, bool up, bool active) {
  const i32 s = logimage::kArrowSize;
  if (Rim(x, y, 0, 0, s, s, 2)) return active ? 0xFFF0F0FFu : 0xFF8090B0u;
  // A triangle pointing up or down.
  const i32 row = up ? y - 12 : s - 1 - y - 12;
  if (row >= 0 && row < 20 && x >= s / 2 - row && x < s / 2 + row) return active ? 0xFFFFFFFFu : 0xFFC0C8D8u;
  return active ? 0xE0405878u : 0xC0283040u;
}

u32 IconPixel(i32 icon, i32 x, i32 y) {
  const i32 dx = x - 20, dy = y - 20;
  const i32 d = dx * dx + dy * dy;
  if (d > 18 * 18) return 0;
  static constexpr u32 kFill[4] = {0xFF3870C0u, 0xFF606060u, 0xFFC07030u, 0xFFE0A040u};
  // A speaker; the voice-off icon is crossed, the replay icons show waves.
  if (Inside(x, y, 10, 15, 6, 10) || (x >= 16 && x < 22 && y >= 20 - (x - 12) && y < 20 + (x - 12))) {
    return 0xFFFFFFFFu;
  }
  if (icon == 1 && (dx == dy || dx == -dy) && d < 12 * 12) return 0xFFFF4040u;
  if (icon >= 2 && x >= 25 && (d / 16) % 2 == (icon == 2 ? 0 : 1)) return 0xFFFFFFFFu;
  return kFill[icon];
}

u32 LogPixel(i32 x, i32 y) {
  using namespace logimage;
  if (Inside(x, y, kBackdropX, kBackdropY, kBackdropWidth, kBackdropHeight)) {
    // A dark blue gradient with a faint grid of ruled lines.
    const u32 shade = static_cast<u32>(24 + y / 16);
    const bool rule = (y % 32) == 31;
    return 0xFF000000u | (shade / 2) << 16 | (shade * 3 / 4) << 8 | (rule ? shade + 24 : shade);
  }
  if (Inside(x, y, kTitleX, kTitleY, kTitleWidth, kTitleHeight)) {
    const i32 tx = x - kTitleX, ty = y - kTitleY;
    if (Rim(tx, ty, 0, 0, kTitleWidth, kTitleHeight, 2)) return 0xFFE0C080u;
    // "LOG" as three blocks.
    for (i32 k = 0; k < 3; ++k) {
      if (Inside(tx, ty, 18 + 22 * k, 8, 16, 16) && !Inside(tx, ty, 22 + 22 * k, 12, 8, 8)) return 0xFFFFF0D0u;
    }
    return 0xFF604020u;
  }
  if (Inside(x, y, kBoxX, kBoxY, kBoxSize, kBoxSize)) {
    return Rim(x - kBoxX, y - kBoxY, 0, 0, kBoxSize, kBoxSize, 2) ? 0xFFF0F0FFu : 0xFF6080B0u;
  }
  for (const i32 ax : {kArrowRestX, kArrowActiveX}) {
    if (Inside(x, y, ax, kArrowTopY, kArrowSize, kArrowSize)) {
      return ArrowPixel(x - ax, y - kArrowTopY, true, ax == kArrowActiveX);
    }
    if (Inside(x, y, ax, kArrowBottomY, kArrowSize, kArrowSize)) {
      return ArrowPixel(x - ax, y - kArrowBottomY, false, ax == kArrowActiveX);
    }
  }
  const i32 iconX[4] = {kIconVoiceX, kIconOffX, kIconReplayX[0], kIconReplayX[1]};
  for (i32 k = 0; k < 4; ++k) {
    if (Inside(x, y, iconX[k], kIconY, kIconSize, kIconSize)) return IconPixel(k, x - iconX[k], y - kIconY);
  }
  return 0;
}

}  // namespace

std::vector<u8> SystemTrayPixels(u32* width, u32* height) {
  *width = trayimage::kImageWidth;
  *height = trayimage::kImageHeight;
  std::vector<u8> rgba = Paint(*width, *height, &TrayPixel);
  const Canvas notice = NoticeCanvas();
  for (u32 y = 0; y < notice.Height(); ++y) {
    for (u32 x = 0; x < notice.Width(); ++x) {
      const Rgba p = notice.At(x, y);
      u8* out = &rgba[(static_cast<size_t>(trayimage::kNoticeY + y) * *width + trayimage::kNoticeX + x) * 4];
      out[0] = p.r, out[1] = p.g, out[2] = p.b, out[3] = p.a;
    }
  }
  return rgba;
}

std::vector<u8> BuildSystemTrayWag() {
  u32 w = 0, h = 0;
  const std::vector<u8> rgba = SystemTrayPixels(&w, &h);
  return SingleImageWag(rgba, w, h);
}

std::vector<u8> LogPixels(u32* width, u32* height) {
  *width = logimage::kImageWidth;
  *height = logimage::kImageHeight;
  return Paint(*width, *height, &LogPixel);
}

std::vector<u8> BuildLogWag() {
  u32 w = 0, h = 0;
  const std::vector<u8> rgba = LogPixels(&w, &h);
  return SingleImageWag(rgba, w, h);
}

bool WriteTrayData(const std::u16string& dataRoot) {
  std::u16string root = dataRoot;
  if (!root.empty() && root.back() != u'/') root += u'/';
  if (!plat::CreateDirectoryTree(root + u"wnd")) return false;
  const auto write = [&](const std::u16string& name, const std::vector<u8>& bytes) {
    return !bytes.empty() && WriteFileBytes(plat::Utf16ToUtf8(root + name), bytes.data(), bytes.size());
  };
  return write(u"wnd/SystemTray.wag", BuildSystemTrayWag()) && write(u"wnd/Log.wag", BuildLogWag());
}

}  // namespace lwfix
