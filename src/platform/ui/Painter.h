#pragma once
// Paints dialogs into an ARGB image in a plain classic look: raised and
// sunken edges, focus rectangles, grey text for disabled controls, a title
// bar. Text goes through the font layer (the template's face, or its
// stand-in). Owner-drawn controls are painted by their dialog procedure
// (DrawItem with a DrawContext); list views ask for their cells' colours
// (Notify CustomDraw).
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/font/Font.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Dialog.h"

namespace plat::ui {

// The face every dialog is painted with: the proportional Gothic stand-in,
// one fixed font file, so that paintings are the same on every machine that
// has it. The templates' own faces only choose the size.
inline constexpr const char16_t* kDialogFace = u"ＭＳ Ｐゴシック";

// Colours (0xAARRGGBB).
namespace colour {
constexpr u32 Face = 0xFFF0F0F0, Shadow = 0xFFA0A0A0, DarkShadow = 0xFF696969, Light = 0xFFFFFFFF, Text = 0xFF000000,
              GrayText = 0xFF6D6D6D, Window = 0xFFFFFFFF, Highlight = 0xFF0078D7, HighlightText = 0xFFFFFFFF,
              Title = 0xFF0078D7, TitleText = 0xFFFFFFFF, Frame = 0xFF646464;
}

// A clipped drawing surface over an image, with an origin.
class Canvas {
 public:
  Canvas(gfx::Image* image, Point origin, Rect clip);
  Canvas Sub(const Rect& r) const;  // origin moved to r's corner, clip narrowed to r
  void Fill(const Rect& r, u32 argb);
  void Pixel(i32 x, i32 y, u32 argb);
  void Blend(i32 x, i32 y, u32 rgb, u32 alpha255);
  void HLine(i32 x0, i32 x1, i32 y, u32 argb);
  void VLine(i32 x, i32 y0, i32 y1, u32 argb);
  void Frame(const Rect& r, u32 argb);
  // Two-pixel edges: raised (buttons) or sunken (edits, lists).
  void Raised(const Rect& r);
  void Sunken(const Rect& r);
  void FocusRect(const Rect& r);
  void Disc(i32 cx, i32 cy, i32 radius, u32 argb);
  gfx::Image* Image() const { return image_; }

 private:
  gfx::Image* image_;
  Point origin_;
  Rect clip_;  // in image coordinates
};

class Painter;

// What an owner-drawn control's DrawItem message carries.
struct DrawContext {
  Painter* painter = nullptr;
  Canvas* canvas = nullptr;  // origin at the control's top-left corner
  Rect rect;                 // the control, from (0, 0)
  bool pressed = false, disabled = false, focused = false;
};

class Painter {
 public:
  Painter();
  ~Painter();
  // A top-level dialog with its frame and title bar: the image is the
  // window's size (client plus frame).
  gfx::Image PaintWindow(Dialog& d);
  // The client area only, into `canvas` (origin at the client's corner).
  void PaintClient(Dialog& d, Canvas& canvas);
  // Text in one line at (x, y) (the top of the line); answers the width.
  i32 DrawText(Canvas& c, i32 x, i32 y, std::u16string_view text, u32 argb, int points, std::u16string_view face,
               int underline = -1);
  i32 TextWidth(std::u16string_view text, int points, std::u16string_view face);
  i32 LineHeightOf(int points, std::u16string_view face);
  // The height of a text wrapped into `width` as a static control shows it.
  i32 TextBlockHeight(std::u16string_view text, i32 width, int points, std::u16string_view face);
  // A message-box style icon (box::Icon* bits) in a 32 x 32 square.
  void DrawIcon(Canvas& c, i32 x, i32 y, u32 iconBits);

  static constexpr i32 kBorder = 3, kTitleHeight = 26;
  // The window's outer size for a dialog's client size.
  static Size WindowSize(Size client) { return {client.cx + 2 * kBorder, client.cy + kTitleHeight + 2 * kBorder}; }
  // What a top-level dialog's window covers where it stands: its frame's
  // corner and outer size.
  static Rect OuterRect(const Dialog& d) {
    const Rect w = d.WindowRect();
    const Size outer = WindowSize(d.ClientSize());
    return {w.left, w.top, w.left + outer.cx, w.top + outer.cy};
  }

 private:
  font::Font* FontFor(int points, std::u16string_view face);
  void PaintControl(Dialog& d, Control& c, Canvas& canvas, bool focused);
  void PaintList(Dialog& d, Control& c, Canvas& canvas);
  void PaintTree(Control& c, Canvas& canvas, int points, std::u16string_view face);
  void PaintTrack(Control& c, Canvas& canvas, bool focused);
  void PaintDropList(Dialog& root, Canvas& canvas);
  void PaintSystemMenu(Dialog& root, Canvas& canvas);
  std::vector<std::pair<std::u16string, int>> BreakLines(std::u16string_view text, i32 width, int points,
                                                         std::u16string_view face, bool wrap);
  void TextBlock(Canvas& c, const Rect& r, std::u16string_view text, u32 argb, int points, std::u16string_view face,
                 bool wrap, int align, int underline);
  std::map<std::pair<int, std::u16string>, std::unique_ptr<font::Font>> fonts_;
};

}  // namespace plat::ui
