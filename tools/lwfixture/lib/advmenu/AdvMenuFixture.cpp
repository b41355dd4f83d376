#include "lwfixture/lib/advmenu/AdvMenuFixture.h"

#include <algorithm>
#include <cmath>

#include "Common/Menu/MenuWork.h"
#include "lwfixture/lib/demo/DemoPainter.h"

namespace lwfix {

namespace {

const Rgba kPanelTop{34, 40, 66, 255}, kPanelBottom{24, 28, 48, 255};
const Rgba kDimTop{54, 56, 66, 255}, kDimBottom{44, 46, 54, 255};
const Rgba kBrass{150, 126, 80, 255}, kBrassDark{80, 66, 42, 255};
const Rgba kAmberTop{246, 196, 104, 255}, kAmberBottom{214, 140, 52, 255};
const Rgba kEmberTop{176, 102, 38, 255}, kEmberBottom{204, 134, 58, 255};
const Rgba kCream{244, 236, 216, 255}, kInk{30, 32, 52, 255}, kGrey{150, 150, 158, 255};

// Display states as the look numbers them; the disabled cells come first in
// the picture (at the top of each column of cells).
enum State { kNormal = 0, kHighlighted = 1, kPressed = 2, kDisabled = 3 };

// A column's body behind an entry or a bar: the panel with brass sides. Its
// top and bottom rows carry no line, since neighbouring entries overlap.
void Panel(Canvas& c, i32 x, i32 y, i32 w, i32 h, Rgba top, Rgba bottom) {
  for (i32 yy = 0; yy < h; ++yy) {
    const Rgba fill = Mix(top, bottom, h > 1 ? static_cast<float>(yy) / static_cast<float>(h - 1) : 0.0f);
    for (i32 xx = 0; xx < w; ++xx) {
      const bool edge = xx == 0 || xx == w - 1, inner = xx == 1 || xx == w - 2;
      c.Set(static_cast<u32>(x + xx), static_cast<u32>(y + yy), edge ? kBrass : inner ? kBrassDark : fill);
    }
  }
}

void Entry(Canvas& c, Point at, i32 w, i32 h, State s) {
  if (s == kDisabled) {
    Panel(c, at.x, at.y, w, h, kDimTop, kDimBottom);
    return;
  }
  Panel(c, at.x, at.y, w, h, kPanelTop, kPanelBottom);
  if (s == kNormal) return;
  // The chosen entry: a lit bar inside the sides.
  const Rgba top = s == kHighlighted ? kAmberTop : kEmberTop, bottom = s == kHighlighted ? kAmberBottom : kEmberBottom;
  c.Rect(static_cast<float>(at.x + 3), static_cast<float>(at.y + 3), static_cast<float>(at.x + w - 3),
         static_cast<float>(at.y + h - 3), top, bottom, 1.0f);
}

void Separator(Canvas& c, Point at, i32 w, i32 h) {
  Panel(c, at.x, at.y, w, h, kPanelBottom, kPanelTop);
  const float mid = static_cast<float>(at.y) + static_cast<float>(h) / 2.0f;
  c.Rect(static_cast<float>(at.x + 8), mid - 1.0f, static_cast<float>(at.x + w - 8), mid, kBrassDark, kBrass, 0.5f);
}

Rgba MarkColour(State s) { return s == kDisabled ? kGrey : s == kNormal ? kCream : kInk; }

// The box of a check or a sub-menu arrow.
void Box(Canvas& c, Point at, i32 w, i32 h, State s) {
  const Rgba rim = s == kDisabled ? kGrey : s == kNormal ? kBrass : kInk;
  const Rgba fill = s == kDisabled ? kDimBottom : s == kHighlighted ? Rgba{252, 228, 170, 255}
                                                : s == kPressed      ? Rgba{230, 180, 110, 255}
                                                                     : kPanelBottom;
  c.Rect(static_cast<float>(at.x) + 0.5f, static_cast<float>(at.y) + 0.5f, static_cast<float>(at.x + w) - 0.5f,
         static_cast<float>(at.y + h) - 0.5f, rim, rim, 0.5f);
  c.Rect(static_cast<float>(at.x) + 1.5f, static_cast<float>(at.y) + 1.5f, static_cast<float>(at.x + w) - 1.5f,
         static_cast<float>(at.y + h) - 1.5f, fill, fill, 0.5f);
}

// A filled triangle pointing right, inside its cell.
void Arrow(Canvas& c, Point at, i32 w, i32 h, State s) {
  const float half = static_cast<float>(h) / 2.0f;
  for (i32 yy = 0; yy < h; ++yy)
    for (i32 xx = 0; xx < w; ++xx) {
      const float py = yy + 0.5f - half, px = xx + 0.5f;
      // Inside when the point lies left of the two slanted edges.
      const float reach = static_cast<float>(w) * (1.0f - std::fabs(py) / half);
      const float cover = std::clamp(reach - px + 0.5f, 0.0f, 1.0f);
      if (cover > 0.0f) c.Blend(at.x + xx, at.y + yy, MarkColour(s), cover);
    }
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A tick of two strokes.
void Check(Canvas& c, Point at, i32 w, i32 h, State s) {
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  for (i32 yy = 0; yy < h; ++yy)
    for (i32 xx = 0; xx < w; ++xx) {
      const float px = xx + 0.5f, py = yy + 0.5f;
      const float d = std::min(SegmentDistance(px, py, fw * 0.15f, fh * 0.55f, fw * 0.42f, fh * 0.82f),
                               SegmentDistance(px, py, fw * 0.42f, fh * 0.82f, fw * 0.88f, fh * 0.15f));
      const float cover = std::clamp(1.4f - d, 0.0f, 1.0f);
      if (cover > 0.0f) c.Blend(at.x + xx, at.y + yy, MarkColour(s), cover);
    }
}

}  // namespace

const std::vector<MenuLabel>& MenuItemAdvLabels() {
  static const std::vector<MenuLabel> labels = {
      {16, u"セーブ"},         {32, u"ロード"},         {64, u"BGM"},          {80, u"効果音"},
      {96, u"ボイス"},         {112, u"システム音"},    {128, u"環境設定"},    {144, u"タイトルへ戻る"},
      {160, u"画面モード切替"}, {176, u"バックログ"}, {192, u"ウィンドウを消す"},
  };
  return labels;
}

std::vector<u8> BuildMenuBasePng(std::string*) {
  const GsMenu::PopupMenuLook look = GsMenu::DefaultPopupMenuLook(nullptr);
  Canvas c(kMenuBaseSize, kMenuBaseSize);
  for (i32 s = kNormal; s <= kDisabled; ++s) {
    const State state = static_cast<State>(s);
    Entry(c, look.entryImage[s], look.entryWidth, look.entryHeight, state);
    // The check box and the arrow box share their cells.
    Box(c, look.checkBox.image[s], look.checkBox.width, look.checkBox.height, state);
    if (look.arrowBox.image[s].x != look.checkBox.image[s].x || look.arrowBox.image[s].y != look.checkBox.image[s].y)
      Box(c, look.arrowBox.image[s], look.arrowBox.width, look.arrowBox.height, state);
    Arrow(c, look.arrow.image[s], look.arrow.width, look.arrow.height, state);
    Check(c, look.check.image[s], look.check.width, look.check.height, state);
  }
  Separator(c, look.separatorImage, look.separatorWidth, look.separatorHeight);
  return CanvasPng(c);
}

std::vector<u8> BuildMenuItemAdvPng(std::string* error) {
  Canvas c(kMenuItemAdvWidth, kMenuItemAdvHeight);
  LabelStyle style;
  style.face = u"ＭＳ ゴシック";
  style.height = 13;
  // Normal, highlighted, and the pressed cell the disabled state shares.
  const Rgba text[3] = {kCream, kInk, kCream};
  for (const MenuLabel& label : MenuItemAdvLabels()) {
    for (i32 s = 0; s < 3; ++s) {
      // Each label on a cell of its own, so that nothing spills into the next.
      Canvas cell(kMenuLabelCellWidth, kMenuLabelCellHeight);
      if (s != 1) {
        style.colour = Rgba{0, 0, 0, 160};
        if (!DrawLabel(cell, label.text, style, 3, 13, error)) return {};
      }
      style.colour = text[s];
      if (!DrawLabel(cell, label.text, style, 2, 12, error)) return {};
      for (u32 y = 0; y < cell.Height(); ++y)
        for (u32 x = 0; x < cell.Width(); ++x)
          c.Set(static_cast<u32>(s * kMenuLabelCellWidth) + x, static_cast<u32>(label.v) + y, cell.At(x, y));
    }
  }
  return CanvasPng(c);
}

}  // namespace lwfix
