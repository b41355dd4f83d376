/*
 * Draws a dialog and its child dialogs into an ARGB image, one pixel at a time. PaintWindow makes
 * the image, draws the frame and title, and hands PaintClient a canvas narrowed to the client
 * area; PaintClient paints the controls and calls itself for child dialogs with narrower canvases
 * still. After the first background fill, all drawing ends in Canvas::Pixel or Canvas::Blend,
 * which add the origin and test the clip, so painting code may pass coordinates outside its
 * control. Owner-drawn controls and list cells send messages to the dialog in the middle of a
 * paint, so dialog code runs then. Measuring and drawing share the fonts cached in fonts_, which
 * keeps widths and glyphs in step.
 */
#include "platform/ui/Painter.h"

#include <algorithm>
#include <vector>

#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"

namespace plat::ui {

namespace {

constexpr i32 kRowHeight = 18;
constexpr i32 kHeaderHeight = 20;

// Rectangles leave out their right and bottom edges, so an inset of 3 makes the result 6 narrower
// and 6 lower.
Rect Inset(const Rect& r, i32 d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }
// The same size moved to (0, 0), which fits a canvas made by Sub from the same rectangle.
Rect Local(const Rect& r) { return {0, 0, r.Width(), r.Height()}; }

// Weighs rgb against dst by a, which must be 0 to 255 or ia wraps round. Adding 127 before the
// division rounds to nearest: black over a white channel at a = 127 gives (255 * 128 + 127) / 255
// = 128. The result is opaque whatever alpha dst had.
u32 Mix(u32 dst, u32 rgb, u32 a) {
  const u32 ia = 255 - a;
  const u32 r = (((rgb >> 16) & 0xFF) * a + ((dst >> 16) & 0xFF) * ia + 127) / 255;
  const u32 g = (((rgb >> 8) & 0xFF) * a + ((dst >> 8) & 0xFF) * ia + 127) / 255;
  const u32 b = ((rgb & 0xFF) * a + (dst & 0xFF) * ia + 127) / 255;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

// ---- canvas ---------------------------------------------------------------------

Canvas::Canvas(gfx::Image* image, Point origin, Rect clip) : image_(image), origin_(origin), clip_(clip) {
  // Pixel and Blend test against clip_ alone, so cutting it to the image here is what keeps their
  // index inside the pixel buffer.
  clip_.left = std::max(clip_.left, 0);
  clip_.top = std::max(clip_.top, 0);
  clip_.right = std::min<i32>(clip_.right, static_cast<i32>(image->width));
  clip_.bottom = std::min<i32>(clip_.bottom, static_cast<i32>(image->height));
}

// r is relative to this canvas's origin. With the origin at (3, 29), r = {10, 10, 50, 30} becomes
// {13, 39, 53, 59} in the image before the clip narrows it.
Canvas Canvas::Sub(const Rect& r) const {
  Rect abs{r.left + origin_.x, r.top + origin_.y, r.right + origin_.x, r.bottom + origin_.y};
  abs.left = std::max(abs.left, clip_.left);
  abs.top = std::max(abs.top, clip_.top);
  abs.right = std::min(abs.right, clip_.right);
  abs.bottom = std::min(abs.bottom, clip_.bottom);
  // The new origin is r's corner even when the clip cuts that corner off, so drawing inside keeps
  // its place. Where r and the clip don't meet, the clip comes out empty and nothing is drawn.
  return Canvas(image_, {r.left + origin_.x, r.top + origin_.y}, abs);
}

void Canvas::Pixel(i32 x, i32 y, u32 argb) {
  x += origin_.x;
  y += origin_.y;
  // Tested after the move to image coordinates, which clip_ uses. Negative values must be turned
  // away before the cast to size_t below.
  if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
  image_->pixels[static_cast<size_t>(y) * image_->width + x] = argb;
}

void Canvas::Blend(i32 x, i32 y, u32 rgb, u32 alpha) {
  x += origin_.x;
  y += origin_.y;
  if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom || alpha == 0) return;
  u32& p = image_->pixels[static_cast<size_t>(y) * image_->width + x];
  // Mix reads the pixel already there, so what lies beneath has to be painted first.
  p = Mix(p, rgb, alpha);
}

void Canvas::Fill(const Rect& r, u32 argb) {
  for (i32 y = r.top; y < r.bottom; ++y)
    for (i32 x = r.left; x < r.right; ++x) Pixel(x, y, argb);
}

// x1 itself is not drawn, and an empty or reversed range draws nothing; VLine treats y1 the same
// way.
void Canvas::HLine(i32 x0, i32 x1, i32 y, u32 argb) {
  for (i32 x = x0; x < x1; ++x) Pixel(x, y, argb);
}

void Canvas::VLine(i32 x, i32 y0, i32 y1, u32 argb) {
  for (i32 y = y0; y < y1; ++y) Pixel(x, y, argb);
}

void Canvas::Frame(const Rect& r, u32 argb) {
  HLine(r.left, r.right, r.top, argb);
  HLine(r.left, r.right, r.bottom - 1, argb);
  VLine(r.left, r.top, r.bottom, argb);
  VLine(r.right - 1, r.top, r.bottom, argb);
}

// The light lines stop one pixel short, leaving the top-right and bottom-left corners to the dark
// outer edge. The second pixel of the edge exists only at the bottom and right.
void Canvas::Raised(const Rect& r) {
  HLine(r.left, r.right - 1, r.top, colour::Light);
  VLine(r.left, r.top, r.bottom - 1, colour::Light);
  HLine(r.left, r.right, r.bottom - 1, colour::DarkShadow);
  VLine(r.right - 1, r.top, r.bottom, colour::DarkShadow);
  HLine(r.left + 1, r.right - 1, r.bottom - 2, colour::Shadow);
  VLine(r.right - 2, r.top + 1, r.bottom - 1, colour::Shadow);
}

// The reverse of Raised: the dark second line lies at the top and left, and the light outer edge
// owns the top-right and bottom-left corners.
void Canvas::Sunken(const Rect& r) {
  HLine(r.left, r.right - 1, r.top, colour::Shadow);
  VLine(r.left, r.top, r.bottom - 1, colour::Shadow);
  HLine(r.left + 1, r.right - 2, r.top + 1, colour::DarkShadow);
  VLine(r.left + 1, r.top + 1, r.bottom - 2, colour::DarkShadow);
  HLine(r.left, r.right, r.bottom - 1, colour::Light);
  VLine(r.right - 1, r.top, r.bottom, colour::Light);
}

// Dots are counted from r's own corner, so the pattern moves with the control.
void Canvas::FocusRect(const Rect& r) {
  for (i32 x = r.left; x < r.right; x += 2) {
    Pixel(x, r.top, colour::Text);
    Pixel(x, r.bottom - 1, colour::Text);
  }
  for (i32 y = r.top; y < r.bottom; y += 2) {
    Pixel(r.left, y, colour::Text);
    Pixel(r.right - 1, y, colour::Text);
  }
}

// The centre is the corner shared by pixels cx - 1 and cx, not the middle of a pixel, so a disc of
// radius 6 spans the 12 pixels from cx - 6 to cx + 5.
void Canvas::Disc(i32 cx, i32 cy, i32 radius, u32 argb) {
  // Four samples per pixel give the edge a little softness, the same on every machine.
  for (i32 y = -radius - 1; y <= radius; ++y) {
    for (i32 x = -radius - 1; x <= radius; ++x) {
      u32 in = 0;
      for (i32 sy = 0; sy < 2; ++sy)
        for (i32 sx = 0; sx < 2; ++sx) {
          // A pixel is 4 units wide with samples at 1 and 3, so the radius is 4 * radius units and
          // its square 16 * radius * radius. Whole numbers avoid any floating-point rounding.
          const i32 dx = 4 * x + 1 + 2 * sx, dy = 4 * y + 1 + 2 * sy;  // quarter-pixel units
          in += dx * dx + dy * dy <= 16 * radius * radius;
        }
      // One to four samples inside give alpha 63, 127, 191 or 255. The alpha byte of argb is
      // dropped.
      if (in) Blend(cx + x, cy + y, argb & 0xFFFFFF, in * 255 / 4);
    }
  }
}

// ---- painter --------------------------------------------------------------------

Painter::Painter() = default;
Painter::~Painter() = default;

// Looks up or makes the font for a point size; the face asked for has no effect. The result
// belongs to fonts_, which drops no entry before the painter goes, so callers must not free it. It
// is null when the font could not be made.
font::Font* Painter::FontFor(int points, std::u16string_view face) {
  (void)face;
  const std::u16string name = kDialogFace;
  auto key = std::make_pair(points, name);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second.get();
  std::unique_ptr<font::Font> f;
  font::FontDesc desc;
  desc.faceName = name;
  desc.height = BaseUnits(points).cy;
  if (font::CreateFont(desc, &f) != hr::Ok) f.reset();
  // Taken before the move, which leaves f empty. A failed font is stored as null too, so the next
  // call finds the entry and doesn't try again.
  font::Font* out = f.get();
  fonts_[key] = std::move(f);
  return out;
}

// Two pixels are added to the font's own height; without a font the height comes from LineHeight
// instead.
i32 Painter::LineHeightOf(int points, std::u16string_view face) {
  font::Font* f = FontFor(points, face);
  return f ? f->Metrics().height + 2 : LineHeight(points);
}

// Adds up the full advance a + b + c of each UTF-16 unit, the space before and after the ink
// included. A unit whose widths can't be read adds nothing. Without a font, MeasureText answers.
i32 Painter::TextWidth(std::u16string_view text, int points, std::u16string_view face) {
  font::Font* f = FontFor(points, face);
  if (!f) return MeasureText(text, points).cx;
  i32 w = 0;
  for (char16_t ch : text) {
    font::AbcWidths abc;
    if (f->GetCharAbcWidths(ch, &abc) == hr::Ok) w += abc.a + static_cast<i32>(abc.b) + abc.c;
  }
  return w;
}

i32 Painter::DrawText(Canvas& c, i32 x, i32 y, std::u16string_view text, u32 argb, int points,
                      std::u16string_view face, int underline) {
  font::Font* f = FontFor(points, face);
  if (!f) return 0;
  // y is the top of the line while glyphs are placed from the baseline, which lies at y + ascent.
  const i32 ascent = f->Metrics().ascent;
  i32 pen = x;
  std::vector<u8> buf;
  for (size_t i = 0; i < text.size(); ++i) {
    font::GlyphMetrics gm;
    // The first call passes no buffer and only learns the size and metrics. A size of 0, as for a
    // space, skips the drawing, but the advance in gm still moves the pen.
    const u32 n = f->GetGlyphOutline(text[i], font::ggo::kGray8, font::Mat2{}, &gm, nullptr, 0);
    if (n != font::kGlyphError && n > 0) {
      buf.assign(n, 0);
      f->GetGlyphOutline(text[i], font::ggo::kGray8, font::Mat2{}, &gm, buf.data(), n);
      // Glyph rows are padded to a multiple of 4 bytes: a box 5 pixels wide has a pitch of 8.
      const u32 pitch = (gm.blackBoxX + 3) & ~3u;
      // origin.y counts upwards from the baseline to the top of the box, so it is subtracted.
      const i32 left = pen + gm.origin.x, top = y + ascent - gm.origin.y;
      for (u32 row = 0; row < gm.blackBoxY; ++row)
        for (u32 col = 0; col < gm.blackBoxX; ++col) {
          const u32 v = buf[row * pitch + col];
          // kGray8 coverage runs from 0 to 64, not to 255: 32 becomes alpha 127 and 64 becomes
          // 255.
          if (v) c.Blend(left + static_cast<i32>(col), top + static_cast<i32>(row), argb & 0xFFFFFF, v >= 64 ? 255 : v * 255 / 64);
        }
    } else if (n == font::kGlyphError) {
      // Clears whatever the failed call left in gm, since the advance is read from it below.
      gm = {};
    }
    // underline is an index into text; the default of -1 matches no character.
    if (static_cast<int>(i) == underline) c.HLine(pen, pen + gm.cellIncX, y + ascent + 2, argb);
    pen += gm.cellIncX;
  }
  return pen - x;
}

// Each line carries the index in text where it began, so that TextBlock can find which line holds
// the underlined character.
std::vector<std::pair<std::u16string, int>> Painter::BreakLines(std::u16string_view text, i32 width, int points,
                                                               std::u16string_view face, bool wrap) {
  // Lines at "\n" ("\r" dropped), and, when wrapping, where the next character would pass the right edge.
  std::vector<std::pair<std::u16string, int>> lines;  // text, index of its first character
  std::u16string line;
  int start = 0;
  i32 used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch == u'\r') continue;
    if (ch == u'\n') {
      lines.push_back({line, start});
      line.clear();
      used = 0;
      start = static_cast<int>(i) + 1;
      continue;
    }
    const i32 w = TextWidth(std::u16string_view(&text[i], 1), points, face);
    // Breaks between any two characters, not at words: with 6-pixel characters and a width of 20,
    // the fourth would reach 24 and starts a new line. The test for an empty line lets a character
    // wider than the whole width stand alone instead of adding an empty line before it.
    if (wrap && !line.empty() && used + w > width) {
      lines.push_back({line, start});
      line.clear();
      used = 0;
      start = static_cast<int>(i);
    }
    line += ch;
    used += w;
  }
  // The last line is added even when empty, so an empty text gives one line and a final "\n" gives
  // one more.
  lines.push_back({line, start});
  return lines;
}

// Uses the same breaking as TextBlock with wrapping on, so the height agrees with what is drawn.
// An empty text is one line high.
i32 Painter::TextBlockHeight(std::u16string_view text, i32 width, int points, std::u16string_view face) {
  return static_cast<i32>(BreakLines(text, width, points, face, true).size()) * LineHeightOf(points, face);
}

void Painter::TextBlock(Canvas& c, const Rect& r, std::u16string_view text, u32 argb, int points,
                        std::u16string_view face, bool wrap, int align, int underline) {
  const std::vector<std::pair<std::u16string, int>> lines = BreakLines(text, r.Width(), points, face, wrap);
  const i32 lh = LineHeightOf(points, face);
  i32 y = r.top;
  for (const auto& [t, first] : lines) {
    // Only lines starting at or below the bottom are left out; one that starts above it is still
    // drawn, and the canvas clip cuts it.
    if (y >= r.bottom) break;
    const i32 w = TextWidth(t, points, face);
    const i32 x = align == 1 ? r.right - w : align == 2 ? r.left + (r.Width() - w) / 2 : r.left;
    // Turns the index in the whole text into one within this line: 7 in a 4-character line that
    // starts at 5 becomes 2. The other lines get -1.
    const int u = underline >= first && underline < first + static_cast<int>(t.size()) ? underline - first : -1;
    DrawText(c, x, y, t, argb, points, face, u);
    y += lh;
  }
}

void Painter::DrawIcon(Canvas& c, i32 x, i32 y, u32 bits) {
  switch (bits & 0xF0) {
    case box::IconError:
      c.Disc(x + 16, y + 16, 15, 0xFFD83B3B);
      // Two crossing diagonals, each three pixels wide so that the strokes don't look thin.
      for (i32 i = -6; i <= 6; ++i)
        for (i32 t = -1; t <= 1; ++t) {
          c.Pixel(x + 16 + i + t, y + 16 + i, colour::Light);
          c.Pixel(x + 16 + i + t, y + 16 - i, colour::Light);
        }
      break;
    case box::IconWarning:
      for (i32 row = 0; row < 28; ++row) {
        // Half the triangle's width grows from 0 in the first row to 27 * 15 / 28 = 14 in the
        // last, so rows run from 1 to 29 pixels wide.
        const i32 half = row * 15 / 28;
        c.HLine(x + 16 - half, x + 17 + half, y + 2 + row, 0xFFF2C200);
      }
      c.Fill({x + 15, y + 10, x + 18, y + 22}, colour::Text);
      c.Fill({x + 15, y + 24, x + 18, y + 27}, colour::Text);
      break;
    case box::IconQuestion:
    case box::IconInformation: {
      c.Disc(x + 16, y + 16, 15, 0xFF1E6FD9);
      if ((bits & 0xF0) == box::IconInformation) {
        c.Fill({x + 14, y + 7, x + 18, y + 11}, colour::Light);
        c.Fill({x + 14, y + 13, x + 18, y + 26}, colour::Light);
      } else {
        // This mark is text, unlike the filled bars of the others, so without a font the disc
        // stays blank.
        DrawText(c, x + 10, y + 6, u"?", colour::Light, 15, u"MS UI Gothic");
      }
      break;
    }
    default:
      break;
  }
}

gfx::Image Painter::PaintWindow(Dialog& d) {
  // A client of 200 x 100 makes an image of 206 x 132, with the client at {3, 29, 203, 129}.
  const Size outer = WindowSize(d.ClientSize());
  gfx::Image img;
  img.width = static_cast<u32>(outer.cx);
  img.height = static_cast<u32>(outer.cy);
  img.pixels.assign(static_cast<size_t>(img.width) * img.height, colour::Face);
  Canvas all(&img, {0, 0}, {0, 0, outer.cx, outer.cy});
  all.Frame({0, 0, outer.cx, outer.cy}, colour::Frame);
  // Starts inside the one-pixel frame and ends at the row where the client begins, so title and
  // client meet without a gap.
  all.Fill({1, 1, outer.cx - 1, kTitleHeight + kBorder}, colour::Title);
  DrawText(all, kBorder + 6, kBorder + (kTitleHeight - LineHeightOf(9, u"")) / 2 + 1, d.Caption(), colour::TitleText, 9,
           u"MS UI Gothic");
  Canvas client = all.Sub({kBorder, kBorder + kTitleHeight, kBorder + d.ClientSize().cx,
                           kBorder + kTitleHeight + d.ClientSize().cy});
  PaintClient(d, client);
  return img;
}

// Later steps cover earlier ones: background, group boxes, other controls, child dialogs, then the
// root's pop-ups. Changing the order changes what hides what.
void Painter::PaintClient(Dialog& d, Canvas& canvas) {
  canvas.Fill(Local(d.Bounds()), colour::Face);
  Control* focus = d.Focus();
  // Group boxes first, so that what they frame paints over them.
  for (const auto& c : d.Controls())
    if (c->Visible() && c->Kind() == CtlKind::GroupBox) PaintControl(d, *c, canvas, false);
  for (const auto& c : d.Controls())
    if (c->Visible() && c->Kind() != CtlKind::GroupBox) PaintControl(d, *c, canvas, c.get() == focus);
  for (Dialog* child : d.Children()) {
    if (!child->Visible()) continue;
    // The child's bounds count from this client's corner. Its own PaintClient call first fills
    // them with the face colour, hiding this dialog's controls underneath.
    Canvas sub = canvas.Sub(child->Bounds());
    PaintClient(*child, sub);
  }
  // An open drop-down list lies over everything, pages included.
  if (!d.Parent()) PaintDropList(d, canvas);
  // Nested calls skip both pop-ups, so they are drawn once, after all the children. The menu comes
  // last and covers an open drop-down list.
  if (!d.Parent()) PaintSystemMenu(d, canvas);
}

void Painter::PaintSystemMenu(Dialog& d, Canvas& canvas) {
  if (!d.SystemMenuOpen()) return;
  const Rect r = d.SystemMenuRect();
  const i32 lh = LineHeightOf(9, u"");
  canvas.Fill(r, colour::Face);
  canvas.Frame(r, colour::DarkShadow);
  // y is carried from row to row because separators and items differ in height, so a row's place
  // can't be worked out from its index alone.
  i32 y = r.top + 1;
  const auto& items = d.SystemMenu();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].id == 0) {
      canvas.HLine(r.left + 4, r.right - 4, y + Dialog::kMenuSeparatorHeight / 2, colour::Shadow);
      y += Dialog::kMenuSeparatorHeight;
      continue;
    }
    Canvas row = canvas.Sub({r.left + 1, y, r.right - 1, y + Dialog::kMenuRowHeight});
    // The hot index counts separators as well, since i does.
    const bool hot = static_cast<int>(i) == d.SystemMenuHot();
    if (hot) row.Fill({0, 0, r.Width() - 2, Dialog::kMenuRowHeight}, colour::Highlight);
    int underline = -1;
    const std::u16string shown = MnemonicDisplayText(items[i].text, &underline);
    DrawText(row, 8, (Dialog::kMenuRowHeight - lh) / 2 + 1, shown, hot ? colour::HighlightText : colour::Text, 9,
             u"MS UI Gothic", underline);
    y += Dialog::kMenuRowHeight;
  }
}

void Painter::PaintDropList(Dialog& root, Canvas& canvas) {
  Control* c = root.DroppedCombo();
  if (!c) return;
  const Rect r = root.DropListRect();
  // The combo may sit on a child dialog, so the font comes from its owner and not from root.
  const Dialog& owner = *c->Owner();
  const int pts = owner.FontPoints();
  const std::u16string& face = owner.FontFace();
  const i32 lh = LineHeightOf(pts, face);
  const ComboPart& k = c->Combo();
  canvas.Fill(r, colour::Window);
  canvas.Frame(r, colour::Text);
  for (int i = 0; i < kDropRows; ++i) {
    // Screen row i shows item FirstShown() + i: with 5 as the first shown, row 2 is item 7. A list
    // that ends early leaves the remaining rows blank.
    const int item = k.FirstShown() + i;
    if (item >= k.Count()) break;
    const i32 top = r.top + 1 + i * kDropRowHeight;
    Canvas row = canvas.Sub({r.left + 1, top, r.right - 1, top + kDropRowHeight});
    const bool hot = item == k.Hot();
    if (hot) row.Fill({0, 0, r.Width() - 2, kDropRowHeight}, colour::Highlight);
    DrawText(row, 3, (kDropRowHeight - lh) / 2 + 1, k.ItemText(item), hot ? colour::HighlightText : colour::Text, pts,
             face);
  }
}

void Painter::PaintControl(Dialog& d, Control& c, Canvas& canvas, bool focused) {
  const int pts = d.FontPoints();
  const std::u16string& face = d.FontFace();
  // From here on coordinates start at the control's own corner, and anything drawn past its bounds
  // is clipped.
  Canvas cv = canvas.Sub(c.Bounds());
  const Rect r = Local(c.Bounds());
  const u32 text = c.Enabled() ? colour::Text : colour::GrayText;
  int underline = -1;
  const std::u16string shown = c.DisplayText(&underline);
  const i32 lh = LineHeightOf(pts, face);
  switch (c.Kind()) {
    case CtlKind::Button: {
      const bool isDefault = (c.Flags() & ctl::Default) != 0;
      Rect b = r;
      // The outline of a default button takes the outermost pixel and the raised edge moves in by
      // one. The label and focus dots are still placed from r, so they don't shift.
      if (isDefault) {
        cv.Frame(b, colour::Text);
        b = Inset(b, 1);
      }
      cv.Fill(b, colour::Face);
      cv.Raised(b);
      const i32 w = TextWidth(shown, pts, face);
      DrawText(cv, (r.Width() - w) / 2, (r.Height() - lh) / 2 + 1, shown, text, pts, face, underline);
      if (focused) cv.FocusRect(Inset(r, 4));
      break;
    }
    case CtlKind::Check:
    case CtlKind::Radio: {
      const i32 box = 13, by = (r.Height() - box) / 2;
      if (c.Kind() == CtlKind::Check) {
        cv.Fill({0, by, box, by + box}, c.Enabled() ? colour::Window : colour::Face);
        cv.Sunken({0, by, box, by + box});
        if (c.Checked())
          for (i32 i = 0; i < 7; ++i) {
            // The tops of the seven strokes lie at by + 5, 6, 7, 8, 7, 6, 5: a short way down,
            // then a longer way up. Each stroke is 3 pixels high.
            const i32 yy = i < 3 ? by + 5 + i : by + 9 - (i - 2);
            cv.VLine(3 + i, yy, yy + 3, text);
          }
      } else {
        // Discs laid over each other: the second leaves a one-pixel ring of the first, and the dot
        // goes on top.
        cv.Disc(6, by + 6, 6, colour::Shadow);
        cv.Disc(6, by + 6, 5, c.Enabled() ? colour::Window : colour::Face);
        if (c.Checked()) cv.Disc(6, by + 6, 2, text);
      }
      DrawText(cv, box + 5, (r.Height() - lh) / 2 + 1, shown, text, pts, face, underline);
      // The dots go round the label and not the box, and stop at the control's right edge when the
      // label is longer.
      if (focused) cv.FocusRect({box + 3, 0, std::min(r.right, box + 8 + TextWidth(shown, pts, face)), r.bottom});
      break;
    }
    case CtlKind::GroupBox: {
      // Puts the line at half the caption's height, so that it meets the caption's middle.
      const i32 top = lh / 2;
      cv.Frame({0, top, r.right - 1, r.bottom - 1}, colour::Shadow);
      // The light frame, one pixel down and right of the dark one, makes the line look engraved.
      // It must come second.
      cv.Frame({1, top + 1, r.right, r.bottom}, colour::Light);
      const i32 w = TextWidth(shown, pts, face);
      // The fill wipes the line behind the caption, with 2 pixels to spare on each side. Without a
      // caption the line stays whole.
      if (w) {
        cv.Fill({6, 0, 10 + w, lh}, colour::Face);
        DrawText(cv, 8, 0, shown, text, pts, face, underline);
      }
      break;
    }
    case CtlKind::Static: {
      // These are the align values TextBlock expects; right alignment wins when both flags are
      // set.
      const int align = (c.Flags() & ctl::RightAlign) ? 1 : (c.Flags() & ctl::Centre) ? 2 : 0;
      TextBlock(cv, r, shown, text, pts, face, true, align, underline);
      break;
    }
    case CtlKind::Edit:
    case CtlKind::MultiEdit: {
      const bool readOnly = (c.Flags() & ctl::ReadOnly) != 0;
      cv.Fill(r, readOnly || !c.Enabled() ? colour::Face : colour::Window);
      cv.Sunken(r);
      // Three pixels are the two of the sunken edge and one of space; `in` is smaller by 6 for the
      // same reason.
      Canvas inner = cv.Sub(Inset(r, 3));
      const Rect in{0, 0, r.Width() - 6, r.Height() - 6};
      // Contents come from Text(), not from the DisplayText used for labels, and nothing is
      // underlined.
      if (c.Kind() == CtlKind::Edit) DrawText(inner, 1, (in.Height() - lh) / 2 + 1, c.Text(), text, pts, face);
      else TextBlock(inner, {1, 1, in.right - 1, in.bottom}, c.Text(), text, pts, face, true, 0, -1);
      break;
    }
    case CtlKind::Combo: {
      cv.Fill(r, c.Enabled() ? colour::Window : colour::Face);
      cv.Sunken(r);
      // The button is 17 pixels wide, but takes no more than half of a narrow combo.
      const i32 bw = std::min(17, r.Width() / 2);
      const Rect button{r.right - 2 - bw, 2, r.right - 2, r.bottom - 2};
      cv.Fill(button, colour::Face);
      cv.Raised(button);
      const i32 ax = button.left + bw / 2, ay = r.Height() / 2 - 1;
      // Rows of 7, 5, 3 and 1 pixels make a triangle pointing down.
      for (i32 i = 0; i < 4; ++i) cv.HLine(ax - 3 + i, ax + 4 - i, ay + i, text);
      const std::u16string sel = c.Combo().ItemText(c.Combo().Selection());
      if (focused) cv.Fill({3, 3, button.left - 1, r.bottom - 3}, colour::Highlight);
      DrawText(cv, 5, (r.Height() - lh) / 2 + 1, sel, focused ? colour::HighlightText : text, pts, face);
      break;
    }
    case CtlKind::TrackBar:
      PaintTrack(c, cv, focused);
      break;
    case CtlKind::ListView:
      PaintList(d, c, cv);
      break;
    case CtlKind::TreeView:
      PaintTree(c, cv, pts, face);
      break;
    case CtlKind::OwnerDraw: {
      // ctx and cv are locals, so the dialog must not keep the pointers it gets here after the
      // message.
      DrawContext ctx{this, &cv, r, false, !c.Enabled(), focused};
      Msg m{MsgKind::DrawItem, c.Id()};
      m.ptr = &ctx;
      d.Send(m);
      break;
    }
    case CtlKind::Icon:
      DrawIcon(cv, 0, 0, static_cast<u32>(c.UserData()));
      break;
  }
}

void Painter::PaintTrack(Control& c, Canvas& cv, bool focused) {
  const Rect r = Local(c.Bounds());
  const TrackPart& t = c.Track();
  const bool vertical = (c.Flags() & ctl::Vertical) != 0;
  // Selection, ticks and thumb all get their place from this one mapping, so they stay lined up
  // with each other.
  auto at = [&](int v) { return track::PixelOf(c, v); };
  if (vertical) {
    // The 4-pixel groove lies off the middle to leave room for ticks on one side: the thumb
    // reaches to cx + 10 and the ticks start at cx + 14.
    const i32 cx = r.Width() / 2 - 4;
    cv.Fill({cx, 8, cx + 4, r.bottom - 8}, colour::Window);
    cv.Sunken({cx, 8, cx + 4, r.bottom - 8});
    if (t.SelEnd() > t.SelStart()) cv.Fill({cx + 1, at(t.SelStart()), cx + 3, at(t.SelEnd())}, colour::Highlight);
    // Ticks() is the step between marks. From 0 to 10 by 4 there are marks at 0, 4 and 8, and none
    // at 10. The test for a step above 0 sits in the loop condition because a step of 0 would
    // never end.
    for (int v = t.Min(); t.Ticks() > 0 && v <= t.Max(); v += t.Ticks()) cv.HLine(cx + 14, cx + 17, at(v), colour::Text);
    const i32 y = at(t.Pos());
    const Rect thumb{cx - 7, y - track::kThumbHalf, cx + 11, y + track::kThumbHalf};
    cv.Fill(thumb, colour::Face);
    cv.Raised(thumb);
  } else {
    const i32 cy = r.Height() / 2 - 6;
    cv.Fill({8, cy, r.right - 8, cy + 4}, colour::Window);
    cv.Sunken({8, cy, r.right - 8, cy + 4});
    if (t.SelEnd() > t.SelStart()) cv.Fill({at(t.SelStart()), cy + 1, at(t.SelEnd()), cy + 3}, colour::Highlight);
    for (int v = t.Min(); t.Ticks() > 0 && v <= t.Max(); v += t.Ticks()) cv.VLine(at(v), cy + 14, cy + 17, colour::Text);
    const i32 x = at(t.Pos());
    const Rect thumb{x - track::kThumbHalf, cy - 7, x + track::kThumbHalf, cy + 11};
    cv.Fill(thumb, colour::Face);
    cv.Raised(thumb);
  }
  if (focused) cv.FocusRect(r);
}

namespace {

// A small triangle pointing up or down, centred in the box.
void ScrollArrow(Canvas& cv, const Rect& box, bool up, u32 ink) {
  const i32 cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  for (i32 i = 0; i < 4; ++i) {
    // The row with i = 0 is the one-pixel tip, at the top or the bottom. Both arrows fill the same
    // four rows, cy - 2 to cy + 1.
    const i32 y = up ? cy - 2 + i : cy + 1 - i;
    cv.HLine(cx - i, cx + i + 1, y, ink);
  }
}

// The list's scroll bar, in the coordinates of the list's inside (`in`).
void PaintListScrollBar(Canvas& in, const Control& c) {
  using namespace listview;
  // The scroll rectangles share the space of c.Bounds(), so the control's corner and the inset are
  // taken off to reach the list's inside.
  const i32 dx = c.Bounds().left + kInset, dy = c.Bounds().top + kInset;
  const auto local = [dx, dy](const Rect& r) { return Rect{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy}; };
  const Rect bar = local(ListScrollBarRect(c)), thumb = local(ListScrollThumbRect(c));
  in.Fill(bar, 0xFFE8E8E8u);
  const Rect up{bar.left, bar.top, bar.right, bar.top + kScrollWidth};
  const Rect down{bar.left, bar.bottom - kScrollWidth, bar.right, bar.bottom};
  const u32 ink = c.Enabled() ? colour::Text : colour::GrayText;
  for (const Rect& box : {up, down, thumb}) {
    in.Fill(box, colour::Face);
    in.Raised(box);
  }
  ScrollArrow(in, up, true, ink);
  ScrollArrow(in, down, false, ink);
}

}  // namespace

void Painter::PaintList(Dialog& d, Control& c, Canvas& cv) {
  const Rect r = Local(c.Bounds());
  const int pts = d.FontPoints();
  const std::u16string& face = d.FontFace();
  const i32 lh = LineHeightOf(pts, face);
  cv.Fill(r, colour::Window);
  cv.Sunken(r);
  Canvas frame = cv.Sub(Inset(r, 2));
  // Rows and headers keep clear of the scroll bar when it shows.
  const bool bar = ListHasScrollBar(c);
  // `in` keeps text and grid lines off the scroll bar; the bar itself must go through `frame`,
  // because the clip of `in` would cut it away.
  Canvas in = bar ? frame.Sub({0, 0, r.Width() - 4 - listview::kScrollWidth, r.Height() - 4}) : frame;
  const ListPart& list = c.List();
  // Holds column indices in the order shown. Headers and rows walk the same list and add up the
  // same widths, which keeps cells under their titles.
  const std::vector<int> order = list.ColumnOrder();
  i32 x = 0;
  for (int shown : order) {
    const ListColumn& col = list.Columns()[shown];
    in.Fill({x, 0, x + col.width, kHeaderHeight}, colour::Face);
    in.Raised({x, 0, x + col.width, kHeaderHeight});
    DrawText(in, x + 6, (kHeaderHeight - lh) / 2 + 1, col.title, colour::Text, pts, face);
    x += col.width;
  }
  // A cell's text keeps 6 pixels from the cell's sides where it can; a text
  // too long for that comes closer, up to the cell's edges, and one too long
  // ends in "…", so that it always reads from its start (a right-aligned
  // number is never cut at its front). The cell's last pixel column is its
  // grid line, which no text reaches (a glyph such as "%" inks up to the end
  // of its advance, and the line would cut it).
  const auto fit = [&](const std::u16string& cell, i32 cellWidth, i32* pad) {
    // In a column of 60 the text has 59 pixels: a width of 40 gets the full pad of 6, 50 gets 4,
    // 59 gets 0, and 60 is shortened.
    const i32 width = cellWidth - 1;
    const i32 w = TextWidth(cell, pts, face);
    *pad = std::clamp((width - w) / 2, 0, 6);
    if (w <= width) return cell;
    *pad = 2;
    // Characters go from the end until the rest and the "…" leave 2 pixels on each side. In a very
    // narrow column only the "…" is left, and the cell's canvas clips it.
    std::u16string cut = cell;
    while (!cut.empty() && TextWidth(cut + u"…", pts, face) > width - 4) cut.pop_back();
    return cut + u"…";
  };
  // The rows from the first one shown, as far as the list reaches (the last
  // one may show in part).
  const i32 bottom = r.Height() - 4;
  for (int row = list.Top(); row < list.Count(); ++row) {
    // With 5 as the first row shown, row 7 starts at 20 + 2 * 18 = 56.
    const i32 y = kHeaderHeight + (row - list.Top()) * kRowHeight;
    if (y >= bottom) break;
    const bool selected = row == list.Selection();
    i32 cx = 0;
    for (int sub : order) {
      const ListColumn& col = list.Columns()[sub];
      // Offers black on white and the selection state as defaults. The dialog can change them
      // through the pointer, so n is read only after Send.
      ListDrawNotice n{row, sub, 0x000000, 0xFFFFFF, selected};
      Msg m{MsgKind::Notify, c.Id(), notify::CustomDraw};
      m.ptr = &n;
      d.Send(m);
      // Tests n.selected and not `selected`, so the dialog's answer decides the highlight. A
      // highlighted cell ignores the notice's colours; otherwise their top byte is replaced to
      // make them opaque.
      const u32 back = n.selected ? colour::Highlight : 0xFF000000u | (n.backColour & 0xFFFFFF);
      const u32 fore = n.selected ? colour::HighlightText : 0xFF000000u | (n.textColour & 0xFFFFFF);
      in.Fill({cx, y, cx + col.width, y + kRowHeight}, back);
      i32 pad = 6;
      const std::u16string cell = fit(list.Cell(row, sub), col.width, &pad);
      Canvas cellCanvas = in.Sub({cx, y, cx + col.width, y + kRowHeight});
      const i32 w = TextWidth(cell, pts, face);
      // In a column of 60 with a text of 30 and a pad of 6, right alignment starts at 23, centring
      // at 14 and left at 6.
      const i32 tx = col.align == 1 ? col.width - 1 - pad - w : col.align == 2 ? (col.width - 1 - w) / 2 : pad;
      DrawText(cellCanvas, tx, (kRowHeight - lh) / 2 + 1, cell, fore, pts, face);
      in.VLine(cx + col.width - 1, y, y + kRowHeight, 0xFFE0E0E0);
      cx += col.width;
    }
    // cx is now the sum of the column widths, so the line ends with the last column.
    in.HLine(0, cx, y + kRowHeight - 1, 0xFFE0E0E0);
  }
  if (bar) PaintListScrollBar(frame, c);
}

void Painter::PaintTree(Control& c, Canvas& cv, int pts, std::u16string_view face) {
  const Rect r = Local(c.Bounds());
  const i32 lh = LineHeightOf(pts, face);
  cv.Fill(r, colour::Window);
  cv.Sunken(r);
  Canvas in = cv.Sub(Inset(r, 2));
  const TreePart& tree = c.Tree();
  const bool checks = (c.Flags() & ctl::CheckBoxes) != 0;
  i32 y = 1;
  for (const auto& [item, depth] : tree.Visible()) {
    const TreeNode* n = tree.Node(item);
    const i32 x = 4 + depth * 16;
    bool hasChildren = false;
    // Searches Visible(true) for a node that names this one as its parent. The search runs again
    // for each row drawn, so the work grows with the product of both lists.
    for (const auto& [other, od] : tree.Visible(true)) {
      const TreeNode* o = tree.Node(other);
      if (o && o->parent == item) {
        hasChildren = true;
        break;
      }
    }
    if (hasChildren) {
      const i32 by = y + kRowHeight / 2 - 4;
      in.Fill({x, by, x + 9, by + 9}, colour::Window);
      in.Frame({x, by, x + 9, by + 9}, colour::Shadow);
      in.HLine(x + 2, x + 7, by + 4, colour::Text);
      // The upright stroke turns the minus into a plus for a collapsed node.
      if (!n->expanded) in.VLine(x + 4, by + 2, by + 7, colour::Text);
    }
    // The room for the expander is kept even when there is none, so nodes of one depth line up.
    i32 tx = x + 14;
    if (checks) {
      const i32 by = y + kRowHeight / 2 - 6;
      in.Fill({tx, by, tx + 13, by + 13}, colour::Window);
      in.Frame({tx, by, tx + 13, by + 13}, colour::DarkShadow);
      if (n->checked) in.Fill({tx + 3, by + 3, tx + 10, by + 10}, colour::Text);
      tx += 17;
    }
    const i32 w = TextWidth(n->text, pts, face);
    const bool selected = item == tree.Selection();
    // The highlight covers the text and 2 pixels on each side, not the whole row.
    if (selected) in.Fill({tx - 2, y, tx + w + 2, y + kRowHeight}, colour::Highlight);
    DrawText(in, tx, y + (kRowHeight - lh) / 2 + 1, n->text, selected ? colour::HighlightText : colour::Text, pts, face);
    // The loop doesn't stop at the lower edge; rows past it are dropped by the clip.
    y += kRowHeight;
  }
}

}  // namespace plat::ui
