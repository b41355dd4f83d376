#include "lwfixture/lib/skin/SkinFixture.h"

#include <functional>

#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/FixtureImage.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace {

// The demo skin: every statement of the vocabulary at least once. The
// places of the frame parts, the ornament and the icon cells are those
// SkinWindowPixels draws. The faces sit inside the message window's right
// part, left of the ornament and the page-end icon, where no line of the
// demo's text reaches. The face window's frame is drawn over the faces and
// on every page, with faces or without, so it is only four corner marks.
const char kDemoSkin[] = R"(Skin "Normal" {
    Option NameExist FaceExist;
    DefaultPosition 240 520;
    ImageSet "window.wag";
    MessageWindow {
        MinSize 200 80;
        MaxSize 1280 400;
        DefaultSize 800 180;
        Text {
            AreaMargin 24 20 24 16;
            FontFace Mincho;
            TextFontSize 26;
            TextFontWeight Bold;
            RubyFontSize 12;
            RubyFontWeight Normal;
            LineSpace 6;
            LineHeight Default;
            CharSpace 1;
            CharAline Start;
            CharFeedTime 30;
            PageFeedTime 500 20;
        }
        Variable {
            AreaMargin {
                Left Begin 0;
                Top Begin 0;
                Right End 0;
                Bottom End 0;
            }
            MaxSize 1280 720;
            MinSize 48 48;
            Opacity Base;
            Blend Normal;
            Image 0;
            StatusOffset {
                Ready 0 0;
                Select 0 64;
                Hold 0 64;
                Disable 0 0;
                CheckedReady 0 0;
                CheckedSelect 0 0;
                CheckedHold 0 0;
                CheckedDisable 0 0;
            }
            Frame {
                Left 16;
                Right 16;
                Top 16;
                Bottom 16;
                HCenter 32;
                VCenter 32;
            }
            Parts {
                TopLeft 0 0 Fixed Fixed;
                TopRight 48 0 Fixed Fixed;
                BottomLeft 0 48 Fixed Fixed;
                BottomRight 48 48 Fixed Fixed;
                Top 16 0 Stretch Fixed;
                Bottom 16 48 Stretch Fixed;
                Left 0 16 Fixed Stretch;
                Right 48 16 Fixed Stretch;
                Center 16 16 Wrap Wrap;
            }
        }
        Fixed {
            AreaMargin {
                Left End -40;
                Top Begin 8;
            }
            Opacity 200;
            Blend Add;
            Image 0 128 0 32 32;
            StatusOffset {
                Ready 0 0;
            }
        }
    }
    NameWindow {
        Position Begin 16 Begin -44;
        Size {
            LeftMargin 12;
            RightMargin 12;
            WidthMin 120;
            WidthMax 400;
            Height 40;
        }
        Text {
            AreaMargin 12 8 12 8;
            TextFontSize 22;
        }
        Fixed {
            AreaMargin {
                Left Begin 0;
                Top Begin 0;
            }
            Opacity Frame;
            Image 0 432 0 240 40;
        }
    }
    FaceWindow {
        Position End -200 Begin 10;
        Face Begin 0 Begin 0;
        DefaultSize 160 160;
        Fixed {
            AreaMargin {
                Left Begin 0;
                Top Begin 0;
            }
            Image 0 256 0 160 160;
        }
    }
    WaitIcon Push {
        Option TextEnd HLeft VBottom;
        AreaMargin {
            Left Begin 4;
            Top End 0;
        }
        Opacity Frame;
        Blend Normal;
        Image 0 0 64 32 32;
        Animation {
            Frame 4;
            Interval 120;
            NextCell 32 0;
        }
    }
    WaitIcon PageEnd {
        Option Window HRight VBottom;
        AreaMargin {
            Left End -40;
            Top End -40;
        }
        Image 0 0 96 32 32;
        Animation {
            Frame 4;
            Interval 120;
            NextCell 32 0;
        }
    }
    WaitIcon HiddenAuto {
        Image 0 128 64 32 32;
    }
}
)";

using PixelFn = std::function<u32(u32 x, u32 y)>;  // 0xAARRGGBB

std::vector<u8> Paint(u32 width, u32 height, const PixelFn& pixel) {
  std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      const u32 c = pixel(x, y);
      u8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<u8>(c >> 16), p[1] = static_cast<u8>(c >> 8), p[2] = static_cast<u8>(c), p[3] = static_cast<u8>(c >> 24);
    }
  }
  return rgba;
}

bool Inside(u32 x, u32 y, u32 l, u32 t, u32 r, u32 b) { return x >= l && x < r && y >= t && y < b; }
// On the border of width w of the rectangle.
bool Border(u32 x, u32 y, u32 l, u32 t, u32 r, u32 b, u32 w) {
  return Inside(x, y, l, t, r, b) && !Inside(x, y, l + w, t + w, r - w, b - w);
}

// A 64 x 64 frame block: a bright rim, a darker inner band, a see-through centre.
u32 FrameBlock(u32 x, u32 y, u32 rim, u32 fill) {
  if (Border(x, y, 0, 0, 64, 64, 3)) return rim;
  if (Border(x, y, 3, 3, 61, 61, 5)) return fill | 0xFF000000u;
  return (fill & 0xFFFFFF) | 0xB0000000u;
}

u32 WindowPixel(u32 x, u32 y) {
  if (Inside(x, y, 0, 0, 64, 64)) return FrameBlock(x, y, 0xFFE0F0FF, 0x203060);
  if (Inside(x, y, 64, 0, 128, 64)) return FrameBlock(x - 64, y, 0xFFFFE0A0, 0x604020);
  if (Inside(x, y, 128, 0, 160, 32)) {  // the ornament: a diamond
    const i32 dx = static_cast<i32>(x) - 144, dy = static_cast<i32>(y) - 16;
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) < 14 ? 0xFF80C0FFu : 0;
  }
  if (Inside(x, y, 0, 64, 160, 128)) {  // wait-icon cells: a dot moving down the cell
    const u32 cell = x / 32, row = (y - 64) / 32;
    const u32 cx = x % 32, cy = (y - 64) % 32, top = 4 + cell * 4;
    const bool dot = cx >= 10 && cx < 22 && cy >= top && cy < top + 12;
    return dot ? (row ? 0xFFFF9040u : 0xFFFFFFFFu) : 0;
  }
  return 0;
}

// The face window's frame, 160 x 160 beside the frames at x 256: a mark in
// each corner, open everywhere else.
u32 FacePixel(u32 x, u32 y) {
  const u32 cx = x < 80 ? x : 159 - x, cy = y < 80 ? y : 159 - y;  // distance from the nearest corner's edges
  const bool mark = (cx < 3 && cy < 24) || (cy < 3 && cx < 24);
  return mark ? 0xD0E0F0FFu : 0;
}

// The name plate: one cell of 240 x 40, a light rim round a warm band.
u32 NamePlatePixel(u32 x, u32 y) {
  if (Border(x, y, 0, 0, 240, 40, 2)) return 0xFFFFE0A0u;
  return Inside(x, y, 2, 2, 238, 38) ? 0xE0604020u : 0;
}

u32 SkinPixel(u32 x, u32 y) {
  if (x < 256) return WindowPixel(x, y);
  if (Inside(x, y, 256, 0, 416, 160)) return FacePixel(x - 256, y);
  if (Inside(x, y, 432, 0, 672, 40)) return NamePlatePixel(x - 432, y);
  return 0;
}

// The band's frame has a whole border at every size of both dialogs: the
// message dialog takes its right and bottom parts from x 216 and y 48, the
// query dialog from x 222 and y 38, both 64 x 24, so the right line stands
// where both right parts hold it and the bottom line where both bottom
// parts do; the body fills the inside of the frame the same way.
u32 DialogPixel(u32 x, u32 y) {
  // Band frame (y 0..72) and body (y 72..144), 288 wide.
  if (Inside(x, y, 0, 0, 288, 72)) return Border(x, y, 6, 6, 279, 59, 3) ? 0xFFF0F0FFu : 0;
  if (Inside(x, y, 0, 72, 288, 144)) return Inside(x, y, 6, 78, 279, 131) ? 0xC8142040u : 0;
  // Check boxes: eight 17-pixel rows at x 288 (normal, focused, pressed,
  // disabled; then the same ticked, with a mark); the label is drawn over them.
  if (Inside(x, y, 288, 0, 512, 136)) {
    const u32 row = y / 17, lx = x - 288, ly = y % 17;
    const u32 rim = (row % 4) == 1 ? 0xFFFFE040u : (row % 4) == 2 ? 0xFFFF8040u : 0xFFFFFFFFu;
    if (Border(lx, ly, 2, 2, 15, 15, 2)) return rim;
    if (row >= 4 && Inside(lx, ly, 5, 5, 12, 12)) return 0xFF40FF80u;
    return 0;
  }
  // Button strips: normal at y 288, focused and pressed 72 lower.
  if (Inside(x, y, 0, 288, 270, 356)) {
    if (Border(x, y, 6, 294, 264, 350, 2)) return 0xFFE0E8FFu;
    return Inside(x, y, 6, 294, 264, 350) ? 0xE0284880u : 0;
  }
  if (Inside(x, y, 0, 360, 270, 428)) {
    if (Border(x, y, 6, 366, 264, 422, 2)) return 0xFFFFFFFFu;
    return Inside(x, y, 6, 366, 264, 422) ? 0xE8D08030u : 0;
  }
  return 0;
}

// A game pad, 81 x 60: a dark body with a light rim, a cross on the left,
// four buttons on the right, on a see-through ground.
u32 PadPixel(u32 x, u32 y) {
  const auto disc = [&](i32 cx, i32 cy, i32 r) {
    const i32 dx = static_cast<i32>(x) - cx, dy = static_cast<i32>(y) - cy;
    return dx * dx + dy * dy <= r * r;
  };
  if (!Inside(x, y, 4, 12, 77, 52)) return 0;
  if (Inside(x, y, 14, 26, 32, 32) || Inside(x, y, 20, 20, 26, 38)) return 0xFFF0F0F0u;
  if (disc(56, 23, 4)) return 0xFF40C060u;
  if (disc(64, 31, 4)) return 0xFFE04040u;
  if (disc(48, 31, 4)) return 0xFF4080E0u;
  if (disc(56, 39, 4)) return 0xFFE0C040u;
  return Border(x, y, 4, 12, 77, 52, 2) ? 0xFFC8D0E0u : 0xFF303848u;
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

std::string ToCp932(const std::string& utf8) { return plat::Utf16ToCp932(plat::Utf8ToUtf16(utf8)); }

}  // namespace

const std::string& DemoSkinSource() {
  static const std::string source = kDemoSkin;
  return source;
}

bool SkinSourceToText(const std::string& utf8, std::string* out) {
  *out = ToCp932(utf8);
  return true;
}

bool SkinSourceToBinary(const std::string& utf8, std::vector<u8>* out, std::string* error) {
  FixtureImage image;
  if (!ConvertDefTextToBinary(ToCp932(utf8), &image, error)) return false;
  *out = image.Bytes();
  return true;
}

std::string DemoSkinText() { return ToCp932(DemoSkinSource()); }

std::vector<u8> DemoSkinBinary() {
  std::vector<u8> out;
  SkinSourceToBinary(DemoSkinSource(), &out, nullptr);
  return out;
}

// Wider than 1024, so the picture lies in a texture of edge 2048: the edge
// of the one skin texture a message window of the adventure has.
std::vector<u8> SkinWindowPixels(u32* width, u32* height) {
  *width = 1088;
  *height = 256;
  return Paint(1088, 256, &SkinPixel);
}

std::vector<u8> BuildSkinWindowWag() {
  WagSet set;
  u32 w = 0, h = 0;
  const std::vector<u8> rgba = SkinWindowPixels(&w, &h);
  set.images.push_back(RgbaImage(rgba, w, h));
  return BuildWag(set);
}

std::vector<u8> DialogPixels(u32* width, u32* height) {
  *width = *height = 512;
  std::vector<u8> rgba = Paint(512, 512, &DialogPixel);
  // The check box's label, in each of its eight looks, in the rim's colour.
  Canvas canvas(512, 512);
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) {
      const u8* p = &rgba[(static_cast<size_t>(y) * 512 + x) * 4];
      canvas.Set(x, y, {p[0], p[1], p[2], p[3]});
    }
  for (u32 row = 0; row < 8; ++row) {
    LabelStyle style;
    style.face = u"ＭＳ ゴシック";
    style.height = 14;
    const u32 look = row % 4;
    style.colour = look == 1 ? Rgba{255, 224, 64, 255} : look == 2 ? Rgba{255, 128, 64, 255} : Rgba{255, 255, 255, 255};
    if (!DrawLabel(canvas, kCheckBoxLabel, style, 288 + 22, static_cast<i32>(row * 17 + 13), nullptr)) break;
  }
  return canvas.Pixels();
}

std::vector<u8> BuildDialogWag() {
  WagSet set;
  u32 w = 0, h = 0;
  const std::vector<u8> rgba = DialogPixels(&w, &h);
  set.images.push_back(RgbaImage(rgba, w, h));
  return BuildWag(set);
}

std::vector<u8> ControllerNoticePixels(u32* width, u32* height) {
  *width = 81;
  *height = 60;
  return Paint(81, 60, &PadPixel);
}

std::vector<u8> BuildControllerNoticeWag() {
  WagSet set;
  u32 w = 0, h = 0;
  const std::vector<u8> rgba = ControllerNoticePixels(&w, &h);
  set.images.push_back(RgbaImage(rgba, w, h));
  return BuildWag(set);
}

bool WriteSkinData(const std::u16string& dataRoot, bool binary) {
  std::u16string root = dataRoot;
  if (!root.empty() && root.back() != u'/') root += u'/';
  if (!plat::CreateDirectoryTree(root + u"wnd")) return false;
  const auto write = [&](const std::u16string& name, const void* data, size_t n) {
    return WriteFileBytes(plat::Utf16ToUtf8(root + name), data, n);
  };
  bool ok;
  if (binary) {
    const std::vector<u8> bytes = DemoSkinBinary();
    ok = !bytes.empty() && write(u"skin.bin", bytes.data(), bytes.size());
  } else {
    const std::string text = DemoSkinText();
    ok = write(u"skin.dtax", text.data(), text.size());
  }
  const std::vector<u8> window = BuildSkinWindowWag(), dialog = BuildDialogWag();
  return ok && write(u"wnd/window.wag", window.data(), window.size()) &&
         write(u"wnd/dialog.wag", dialog.data(), dialog.size());
}

}  // namespace lwfix
