#include "lwfixture/lib/choice/ChoiceFixture.h"

#include "Common/WindowControl/DestImage.h"
#include "Common/WindowControl/UserControlGuide.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace {

using namespace destimage;

constexpr Rgba kGold{232, 196, 120, 255};
constexpr Rgba kGoldDeep{176, 128, 60, 255};
constexpr Rgba kEmber{255, 170, 80, 255};
// Number of rows painted for the pad controls, and the length of their face and rim tables.
constexpr i32 kLUILooks = 7;

// A bar: the rounded left cap in columns 0-31, the tile in 32-63 (only a
// vertical gradient, so it repeats without a seam).
void Bar(Canvas& c, i32 rowY, Rgba top, Rgba bottom, Rgba rim) {
  // Four pixels stay clear above and below the bar within its band.
  const float y0 = static_cast<float>(rowY) + 4.0f, y1 = static_cast<float>(rowY + kBandHeight) - 4.0f;
  const float mid = (y0 + y1) * 0.5f, half = (y1 - y0) * 0.5f;
  // Ends two pixels past the tile, so that the right end of the rectangle does not show inside the
  // repeated columns.
  const float right = static_cast<float>(kFrameCap + kFrameMiddle) + 2.0f;
  // The tile holds nothing but the gradient and the rim; the cap's round end
  // is painted apart and copied over columns 0-31 afterwards.
  c.Rect(16.0f, y0, right, y1, top, bottom);
  c.Rect(16.0f, y0, right, y0 + 1.5f, rim, rim, 0.5f);
  // As tall as the whole picture, so that the cap is painted and copied at the same row numbers as
  // the bar.
  Canvas cap(kFrameCap, static_cast<u32>(kHeight));
  // With its centre at column 30 and a radius of 26, the round end starts at column 4. The
  // rectangle after it fills the columns from 30 on, where the ellipse would begin to curve back.
  cap.Ellipse(30.0f, mid, 26.0f, half, Mix(top, bottom, 0.5f), bottom);
  cap.Rect(30.0f, y0, 40.0f, y1, top, bottom);
  cap.Rect(12.0f, y0, 40.0f, y0 + 1.5f, rim, rim, 0.5f);
  // Replaces columns 0-31 of this band, including the square start of the bar painted from column
  // 16.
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
  // The body reaches 15 pixels above and below the middle, which is where the two caps begin. The
  // last rectangle is the hanger, standing on the upper cap.
  c.Ellipse(36.0f, mid, 11.0f, 15.0f, Rgba{255, 236, 180, 255}, kEmber);
  c.Rect(29.0f, mid - 19.0f, 43.0f, mid - 15.0f, kGold, kGoldDeep);
  c.Rect(29.0f, mid + 15.0f, 43.0f, mid + 19.0f, kGoldDeep, kGold);
  c.Rect(35.0f, mid - 25.0f, 37.0f, mid - 19.0f, kGoldDeep, kGoldDeep, 0.5f);
  // The right end: a small knot and a post.
  const float knot = static_cast<float>(kDecorationRightX) + 52.0f;
  // The rules are 1.5 pixels thick, so an offset of 0.75 centres a knot on each of them.
  c.Ellipse(knot, top + 0.75f, 3.5f, 3.5f, kGold, kGoldDeep);
  c.Ellipse(knot, bottom - 0.75f, 3.5f, 3.5f, kGold, kGoldDeep);
  // The post starts one pixel before the rules end, so no gap shows, and stands out two pixels
  // above and below them.
  c.Rect(static_cast<float>(kWidth) - 5.0f, top - 2.0f, static_cast<float>(kWidth) - 1.0f, bottom + 2.0f, kGold,
         kGoldDeep, 0.75f);
}

// A 3x5 pixel font: bit 14 is the top-left cell, rows of three.
struct Glyph {
  char c;
  u16 bits;
};
// Letters exist in upper case only, except for the small v, which serves as the down sign of key
// 40. A label that uses a character without an entry here shows a blank in its place.
constexpr Glyph kFont[] = {
    {'0', 0x7B6F},
    {'1', 0x2C97},
    {'2', 0x73E7},
    {'3', 0x72CF},
    {'4', 0x5BC9},
    {'5', 0x79CF},
    {'6', 0x79EF},
    {'7', 0x7292},
    {'8', 0x7BEF},
    {'9', 0x7BCF},
    {'A', 0x2BED},
    {'B', 0x6BAE},
    {'C', 0x3923},
    {'D', 0x6B6E},
    {'E', 0x79A7},
    {'F', 0x79A4},
    {'G', 0x396B},
    {'H', 0x5BED},
    {'I', 0x7497},
    {'J', 0x126A},
    {'K', 0x5BAD},
    {'L', 0x4927},
    {'M', 0x5FED},
    {'N', 0x6B6D},
    {'O', 0x2B6A},
    {'P', 0x6BA4},
    {'Q', 0x2B73},
    {'R', 0x6BAD},
    {'S', 0x388E},
    {'T', 0x7492},
    {'U', 0x5B6F},
    {'V', 0x5B6A},
    {'W', 0x5BFD},
    {'X', 0x5AAD},
    {'Y', 0x5A92},
    {'Z', 0x72A7},
    {';', 0x0414},
    {'=', 0x0E38},
    {',', 0x0014},
    {'-', 0x01C0},
    {'.', 0x0002},
    {'/', 0x12A4},
    {'`', 0x4400},
    {'[', 0x6926},
    {'\\', 0x4889},
    {']', 0x324B},
    {'\'', 0x2400},
    {'_', 0x0007},
    {'*', 0x55D5},
    {'+', 0x05D0},
    {'<', 0x1511},
    {'>', 0x4454},
    {'^', 0x2A00},
    {'v', 0x0150},
    {' ', 0x0000},
};

// Draws upper-case text with cells of `cell` pixels, one empty column between letters.
void Text(Canvas& c, const std::string& text, i32 x, i32 y, i32 cell, Rgba colour) {
  for (char ch : text) {
    for (const Glyph& g : kFont) {
      if (g.c != ch) continue;
      for (i32 i = 0; i < 15; ++i) {
        // Cell i is bit 14 - i, at column i % 3 and row i / 3: i = 4 tests bit 10 and paints the
        // middle cell of the second row.
        if (!(g.bits >> (14 - i) & 1)) continue;
        const float px = static_cast<float>(x + (i % 3) * cell), py = static_cast<float>(y + (i / 3) * cell);
        c.Rect(px, py, px + static_cast<float>(cell), py + static_cast<float>(cell), colour, colour, 0.01f);
      }
    }
    // Three cells of glyph and one of gap. Characters without a glyph advance as well, which keeps
    // the text in step with TextWidth.
    x += 4 * cell;
  }
}

// Leaves out the gap after the last letter: "F10" with cells of 1 pixel is 3 * 4 - 1 = 11 wide.
// The text must not be empty, or the width comes out negative.
i32 TextWidth(const std::string& text, i32 cell) { return static_cast<i32>(text.size()) * 4 * cell - cell; }

struct CapLabel {
  i32 key;
  const char* text;
};
// Looked up by key code, so the order of the rows is free. The codes follow the Windows virtual
// keys, where the number pad has codes of its own; its digits therefore repeat the texts of the
// main row.
constexpr CapLabel kCapLabels[] = {
{48, "0"},
{49, "1"},
{50, "2"},
{51, "3"},
{52, "4"},
{53, "5"},
{54, "6"},
{55, "7"},
{56, "8"},
{57, "9"},
{65, "A"},
{66, "B"},
{67, "C"},
{68, "D"},
{69, "E"},
{70, "F"},
{71, "G"},
{72, "H"},
{73, "I"},
{74, "J"},
{75, "K"},
{76, "L"},
{77, "M"},
{78, "N"},
{79, "O"},
{80, "P"},
{81, "Q"},
{82, "R"},
{83, "S"},
{84, "T"},
{85, "U"},
{86, "V"},
{87, "W"},
{88, "X"},
{89, "Y"},
{90, "Z"},
{8, "BS"},
{9, "TAB"},
{13, "ENTER"},
{16, "SHIFT"},
{17, "CTRL"},
{19, "PAUSE"},
{27, "ESC"},
{28, "CONV"},
{29, "NCNV"},
{32, "SPACE"},
{33, "PGUP"},
{34, "PGDN"},
{35, "END"},
{36, "HOME"},
{39, ">"},
{37, "<"},
{38, "^"},
{40, "v"},
{45, "INS"},
{46, "DEL"},
{47, "HELP"},
{93, "APPS"},
{96, "0"},
{97, "1"},
{98, "2"},
{99, "3"},
{100, "4"},
{101, "5"},
{102, "6"},
{103, "7"},
{104, "8"},
{105, "9"},
{106, "*"},
{107, "+"},
{109, "-"},
{110, "."},
{111, "/"},
{112, "F1"},
{113, "F2"},
{114, "F3"},
{115, "F4"},
{116, "F5"},
{117, "F6"},
{118, "F7"},
{119, "F8"},
{120, "F9"},
{121, "F10"},
{122, "F11"},
{123, "F12"},
{124, "F13"},
{125, "F14"},
{126, "F15"},
{127, "F16"},
{128, "F17"},
{129, "F18"},
{130, "F19"},
{131, "F20"},
{132, "F21"},
{133, "F22"},
{134, "F23"},
{135, "F24"},
{145, "SCRL"},
{186, ";"},
{187, "="},
{188, ","},
{189, "-"},
{190, "."},
{191, "/"},
{192, "`"},
{219, "["},
{220, "\\"},
{221, "]"},
{222, "\'"},
{226, "_"}
};

// Empty bytes count as a failure and leave the path untouched, so a picture that could not be
// built does not become an empty file.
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
    // Buttons are stacked at their own height, while the small parts further down are stacked at
    // kArrow. The two pitches are separate, so row numbers match across the sheet but pixel rows
    // need not.
    const float y = static_cast<float>(look * kButtonHeight);
    c.Rect(1.0f, y + 1.0f, kButtonWidth - 1.0f, y + kButtonHeight - 1.0f, rims[look], rims[look]);
    // Inset two pixels further than the rim painted before it, which leaves a border of that
    // width. The face starts a quarter of the way towards the rim colour to look lit from above.
    c.Rect(3.0f, y + 3.0f, kButtonWidth - 3.0f, y + kButtonHeight - 3.0f, Mix(faces[look], rims[look], 0.25f),
           faces[look]);
    const float ay = static_cast<float>(look * kArrow);
    for (i32 k = 0; k < 2; ++k) {
      const float x = static_cast<float>(k ? kFarX : kNearX);
      c.Rect(x + 0.5f, ay + 0.5f, x + kArrow - 0.5f, ay + kArrow - 0.5f, faces[look], faces[look], 0.5f);
      // A triangle of rows: up for the near button, down for the far one.
      for (i32 row = 0; row < 6; ++row) {
        const float w = static_cast<float>(row + 1);
        // Row 0 is the narrowest, 2 pixels, and row 5 the widest, 12. The near button puts row 0
        // at the top (ay + 5), so the tip points up; the far one puts it at the bottom (ay + 10),
        // so the tip points down.
        const float ry = ay + 5.0f + static_cast<float>(k ? 5 - row : row);
        c.Rect(x + 8.0f - w, ry, x + 8.0f + w, ry + 1.0f, rims[look], rims[look], 0.5f);
      }
    }
    // The track takes the face colour moved 40% towards black, so it stays darker than the parts
    // of the same look.
    c.Rect(static_cast<float>(kTrackX), ay, static_cast<float>(kTrackX + kArrow), ay + kArrow, Mix(faces[look], Rgba{0, 0, 0, 255}, 0.4f),
           Mix(faces[look], Rgba{0, 0, 0, 255}, 0.4f), 0.01f);
    // Two pixels narrower than its cell on either side, but of full height like the track.
    c.Rect(static_cast<float>(kBoxX) + 2.0f, ay, static_cast<float>(kBoxX + kArrow) - 2.0f, ay + kArrow, rims[look],
           rims[look], 0.5f);
  }
  return c;
}

Canvas ControlGuideCanvas() {
  Canvas c(512, 512);
  // Taking the cells from the program's table keeps the picture in step when a cap is moved or
  // resized there.
  const KeyCapRecord* table = GetKeyCapTable();
  for (u32 i = 0; i < kKeyCapCount; ++i) {
    // Just the first part of a record is painted.
    const KeyCapPart& p = table[i].parts[0];
    const float x0 = static_cast<float>(p.srcX), y0 = static_cast<float>(p.srcY);
    const float x1 = x0 + static_cast<float>(p.width), y1 = y0 + static_cast<float>(p.height);
    c.Rect(x0 + 0.5f, y0 + 0.5f, x1 - 0.5f, y1 - 0.5f, Rgba{220, 214, 196, 255}, Rgba{150, 140, 120, 255}, 0.5f);
    // The dark face leaves one pixel of the light cap at the top and sides and two at the bottom,
    // which gives the key some depth.
    c.Rect(x0 + 1.5f, y0 + 1.5f, x1 - 1.5f, y1 - 2.5f, Rgba{70, 64, 60, 255}, Rgba{40, 36, 34, 255}, 0.5f);
    for (const CapLabel& l : kCapLabels) {
      // A key without a label keeps its blank cap.
      if (l.key != table[i].key) continue;
      const i32 w = TextWidth(l.text, 1);
      // Centres the label, then lifts it by one pixel to allow for the thicker lower edge. On a
      // cap of 16 by 16, "F1" is 7 wide and starts at (16 - 7) / 2 = 4 across and (16 - 5) / 2 - 1
      // = 4 down.
      Text(c, l.text, p.srcX + (p.width - w) / 2, p.srcY + (p.height - 5) / 2 - 1, 1, Rgba{250, 246, 232, 255});
    }
  }
  return c;
}

std::vector<u8> BuildControlGuidePng() { return CanvasPng(ControlGuideCanvas()); }

Canvas GuideLabelsCanvas() {
  Canvas c(128, 64);
  const char* const words[] = {"DECIDE", "BACK", "MENU", "SKIP"};
  // Letters are 5 cells of 2 pixels high, so a pitch of 14 leaves 4 pixels between words. The last
  // one covers rows 44-53 of the 64.
  for (i32 i = 0; i < 4; ++i) Text(c, words[i], 2, 2 + 14 * i, 2, Rgba{255, 236, 190, 255});
  return c;
}

std::vector<u8> BuildDestWag() {
  WagSet set;
  set.images.push_back(CanvasImage(DestCanvas()));
  return BuildWag(set);
}

bool WriteChoiceData(const std::u16string& dataRoot) {
  std::u16string root = dataRoot;
  // An empty root stays empty and means the working folder; adding the slash would turn it into
  // the root of the file system.
  if (!root.empty() && root.back() != u'/') root += u'/';
  // Stops at the first failure and answers false; what was written before that stays on disk.
  return plat::CreateDirectoryTree(root + u"wnd") && plat::CreateDirectoryTree(root + u"gd") &&
         WriteBytes(root + u"wnd/Dest.wag", BuildDestWag()) &&
         WriteBytes(root + u"gd/ControlGuide.png", BuildControlGuidePng());
}

}  // namespace lwfix
