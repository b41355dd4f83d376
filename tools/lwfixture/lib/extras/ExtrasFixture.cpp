/*
 * Paints the extras screens' pictures on canvases, assembles the replay script, and stores the
 * results as loose files. Each builder returns finished bytes, and an empty vector stands for
 * failure: BuildExtrasFiles runs the builders from a table and stops at the first empty result,
 * and WriteExtrasData writes nothing until all of them have succeeded. Positions come from
 * ApxLayout, so a part is moved there and not here. The replay thumbnails and the script both ask
 * ReplayImage for their image numbers, which keeps a cell and its scene on the same picture.
 */
#include "lwfixture/lib/extras/ExtrasFixture.h"

#include <algorithm>
#include <cstdio>

#include "Game/appendixpart/AppendixLayout.h"
#include "Game/appendixpart/cg/CgTable.h"
#include "lwfixture/lib/demo/DemoData.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoPictures.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace {

namespace al = ApxLayout;

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kInk{24, 20, 36, 255}, kGold{232, 190, 110, 255}, kPale{226, 228, 240, 255}, kAmber{255, 210, 120, 255};
constexpr u32 kTracks = 19;  // title and credit images 0..18

// One canvas with a sticky error. The first label that fails clears ok and leaves its reason in
// why; shapes are still drawn after that, but Wag refuses the canvas. A builder that takes c
// directly, without Wag, has to test ok itself.
struct Painter {
  Canvas c;
  std::string why;
  bool ok = true;

  Painter(i32 w, i32 h) : c(static_cast<u32>(w), static_cast<u32>(h), kClear) {}

  void Label(const std::u16string& text, i32 height, Rgba colour, i32 x, i32 baseline, i32 weight = 400) {
    // Later labels are skipped after a failure, so why keeps the first reason.
    if (!ok) return;
    LabelStyle s;
    s.height = height;
    s.weight = weight;
    s.colour = colour;
    ok = DrawLabel(c, text, s, x, baseline, &why);
  }
  // A label centred in the box (left, top, width, height).
  void Centred(const std::u16string& text, i32 height, Rgba colour, i32 left, i32 top, i32 w, i32 h) {
    LabelStyle s;
    s.height = height;
    const i32 width = LabelWidth(text, s);
    // The spare width is halved to the left; text wider than the box gets a negative offset and
    // sticks out on both sides. The baseline sits below the middle by half the text height less a
    // sixth: height 28 in a box 56 high gives 42 - 4 = 38 below the top.
    Label(text, height, colour, left + (w - width) / 2, top + (h + height) / 2 - height / 6);
  }
  // A plate: dark or lit, with a thin rim.
  void Plate(i32 x, i32 y, i32 w, i32 h, bool lit) {
    const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h);
    c.Rect(x0, y0, x1, y1, lit ? Rgba{200, 150, 80, 255} : Rgba{60, 56, 84, 255},
           lit ? Rgba{140, 96, 48, 255} : Rgba{34, 30, 52, 255}, 1.0f);
    // Two pixels inside the first rectangle, so that what remains of the first one forms the rim.
    c.Rect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, lit ? Rgba{120, 80, 40, 235} : Rgba{28, 26, 44, 235},
           lit ? Rgba{90, 58, 28, 235} : Rgba{18, 16, 30, 235}, 1.0f);
  }
  // The rim of a thumbnail: a gold frame with an empty middle.
  void Frame(const Rect& r, Rgba colour, i32 thickness) {
    const float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
    const float rr = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
    const float k = static_cast<float>(thickness);
    // Four strips grow inward from the edges of r and leave the middle untouched. They overlap in
    // the corners, which does not show with the opaque colours the callers pass.
    c.Rect(l, t, rr, t + k, colour, colour);
    c.Rect(l, b - k, rr, b, colour, colour);
    c.Rect(l, t, l + k, b, colour, colour);
    c.Rect(rr - k, t, rr, b, colour, colour);
  }
  // Packs the canvas as the only image of a set, or returns empty with the first label error.
  std::vector<u8> Wag(std::string* error) {
    if (!ok) {
      if (error) *error = why;
      return {};
    }
    WagSet set;
    set.images.push_back(CanvasImage(c));
    return BuildWag(set);
  }
};

// A small night scene in a cell: sky, hills, a moon and lanterns, from the seed.
void PaintScene(Canvas& c, i32 x, i32 y, i32 w, i32 h, u32 seed) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // Stays within 30 to 119, so the sums below fit a byte: the largest red is 50 + 119 = 169. Seed
  // 5 gives 185 % 90 = 5, a tint of 35, and so a blue of 57 in the first colour.
  const u8 tint = static_cast<u8>(30 + (seed * 37) % 90);
  c.Rect(fx, fy, fx + w, fy + h, Rgba{12, 14, static_cast<u8>(40 + tint / 2), 255},
         Rgba{static_cast<u8>(50 + tint), 36, 48, 255}, 0.5f);
  c.Noise(seed, 12, 12, x, y, x + w, y + h);
  // The moon's place across the cell runs from 0.2 to 0.74 of the width in ten steps; seed 5 puts
  // it at 0.2 + 0.6 * 0.5 = 0.5, the middle.
  c.Ellipse(fx + w * (0.2f + 0.6f * ((seed * 13) % 10) / 10.0f), fy + h * 0.25f, 10, 10, Rgba{250, 246, 220, 255},
            Rgba{230, 220, 180, 255});
  c.Ellipse(fx + w * 0.5f, fy + h * 1.05f, w * 0.7f, h * 0.45f, Rgba{20, 26, 30, 255}, Rgba{30, 36, 40, 255});
  // Three lanterns at 0.2, 0.5 and 0.8 of the width. Their k values leave three different
  // remainders by 3, so each of the heights 0.55, 0.65 and 0.75 is used once, in an order the seed
  // picks.
  for (u32 k = 0; k < 3; ++k) {
    const float lx = fx + w * (0.2f + 0.3f * static_cast<float>(k)), ly = fy + h * (0.55f + 0.1f * ((seed + k) % 3));
    c.Glow(lx, ly, 14, Rgba{255, 190, 90, 150});
    c.Ellipse(lx, ly, 4, 6, Rgba{255, 240, 190, 255}, kAmber);
  }
}

// The picture's first screen (a tall one shows its top first) shrunk into a
// thumbnail cell at (x, y), each cell pixel the mean of the pixels it covers.
void PutThumbnail(Canvas& c, const Canvas& picture, i32 x, i32 y) {
  // The height is capped at 16:9 of the width: a picture of 1280 by 2000 is read down to row 720
  // only. A flatter picture is used whole and stretched to the cell.
  const u32 sw = picture.Width(), sh = std::min(picture.Height(), picture.Width() * 9 / 16);
  for (i32 ty = 0; ty < al::kCellHeight; ++ty) {
    // Each cell row covers source rows y0 up to but not including y1, and the next one starts
    // where it ends. The max matters when the picture is smaller than the cell: it keeps at least
    // one row in the span, so the count n that divides the sums cannot be zero.
    const u32 y0 = static_cast<u32>(ty) * sh / al::kCellHeight, y1 = std::max(y0 + 1, (ty + 1u) * sh / al::kCellHeight);
    for (i32 tx = 0; tx < al::kCellWidth; ++tx) {
      // The same split across. With a picture 1280 wide and a cell 100 wide, column 1 would
      // average source columns 12 to 24.
      const u32 x0 = static_cast<u32>(tx) * sw / al::kCellWidth, x1 = std::max(x0 + 1, (tx + 1u) * sw / al::kCellWidth);
      u32 sum[4] = {};
      for (u32 py = y0; py < y1; ++py) {
        for (u32 px = x0; px < x1; ++px) {
          const Rgba p = picture.At(px, py);
          sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, sum[3] += p.a;
        }
      }
      const u32 n = (x1 - x0) * (y1 - y0);
      c.Set(static_cast<u32>(x + tx), static_cast<u32>(y + ty),
            Rgba{static_cast<u8>(sum[0] / n), static_cast<u8>(sum[1] / n), static_cast<u8>(sum[2] / n),
                 static_cast<u8>(sum[3] / n)});
    }
  }
}

// The cells of a sheet from background images, cell i from images[i].
bool PaintPictureCells(Canvas& c, const std::vector<u32>& images, i32 top, const demo::DemoLabels& labels,
                       std::string* error) {
  // Cells fill row by row from the left, starting at top; index kCellsPerRow is the first of the
  // second row. The first background that cannot be painted ends the loop, and the caller drops
  // the half-filled canvas.
  for (size_t i = 0; i < images.size(); ++i) {
    Canvas picture;
    if (!demo::PaintBackground(images[i], labels, &picture, error)) return false;
    const i32 k = static_cast<i32>(i);
    PutThumbnail(c, picture, (k % al::kCellsPerRow) * al::kCellWidth, top + (k / al::kCellsPerRow) * al::kCellHeight);
  }
  return true;
}

// The demo's texts in its pictures, from the committed demo/labels.txt.
bool CommittedLabels(demo::DemoLabels* labels, std::string* error) {
  std::vector<u8> bytes;
  // Read from the source folder at run time, so the builders with thumbnails fail where that
  // folder cannot be read, while the others do not need it.
  if (!ReadFileBytes(DemoSourceFolder() + "/labels.txt", &bytes)) {
    if (error) *error = "labels.txt: cannot be read";
    return false;
  }
  return demo::ParseLabels(std::string(bytes.begin(), bytes.end()), labels, error);
}

// The background image each replay scene shows (its Bg command names the
// image's number + 1), and so its thumbnail: the demo's two backgrounds and
// event pictures in turn. The first scene, the opening, shows the street
// first.
constexpr u32 kReplayImages[] = {demo::kBgStreet, demo::kBgInterior, 58, 267, 408, demo::kCgTall};
// Must equal the number of entries in kLabels in ReplayScenarioSource, which is indexed up to this
// count.
constexpr u32 kReplayScenes = 13;
// Wraps around the six images: scene 1 shows the interior, scene 5 the tall picture, and scenes 6
// and 12 the street again.
u32 ReplayImage(u32 scene) { return kReplayImages[scene % (sizeof kReplayImages / sizeof kReplayImages[0])]; }

// The frames of a thumbnail and of a highlighted one, shared by ApxCg.wag and ApxRm.wag.
void PaintThumbnailFrames(Painter& p) {
  p.Frame(al::kThumbFrame, Rgba{150, 120, 70, 255}, 6);
  p.Frame(al::kThumbHighlight, Rgba{255, 226, 150, 255}, 6);
  const Rect glow = al::kThumbHighlight;
  p.c.Glow(static_cast<float>(glow.left + glow.Width() / 2), static_cast<float>(glow.top), 30,
           Rgba{255, 220, 150, 120});
}

// The largest u32 has ten digits, so the buffer holds it with its terminator.
std::u16string Digits(u32 n) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", n);
  return plat::Utf8ToUtf16(text);
}

// A canvas's place in the vector becomes its image number in the set, so callers must push in the
// order the screens count.
std::vector<u8> SetOf(std::vector<Canvas> canvases) {
  WagSet set;
  for (const Canvas& c : canvases) set.images.push_back(CanvasImage(c));
  return BuildWag(set);
}

}  // namespace

std::vector<u8> BuildApxCommonWag(std::string* error) {
  Painter p(al::kCommonPartsWidth, al::kCommonPartsHeight);
  const struct {
    i32 x;
    const char16_t* text;
  } buttons[] = {{al::kBackButtonX, u"もどる"}, {al::kToReplayButtonX, u"シーン回想"}, {al::kToGalleryButtonX, u"ＣＧ"}};
  for (const auto& b : buttons) {
    // Each button is painted twice at the same x, the lit copy kButtonLitDy further down.
    for (i32 lit = 0; lit < 2; ++lit) {
      const i32 y = lit ? al::kButtonLitDy : 0;
      p.Plate(b.x, y, al::kButtonWidth, al::kButtonHeight, lit != 0);
      p.Centred(b.text, 20, lit ? kAmber : kPale, b.x, y, al::kButtonWidth, al::kButtonHeight);
    }
  }
  for (i32 lit = 0; lit < 2; ++lit) {
    // The centre lies 16 pixels in from the part's corner and the radius is 15, so the disc keeps
    // a pixel clear inside a 32-pixel square.
    const float x = static_cast<float>(lit ? al::kPageButtonLitX : al::kPageButtonX) + 16;
    p.c.Ellipse(x, al::kPageButtonY + 16.0f, 15, 15, lit ? Rgba{220, 170, 90, 255} : Rgba{60, 56, 84, 255},
                lit ? Rgba{150, 100, 50, 255} : Rgba{30, 28, 48, 255});
  }
  const Rect row = al::kPageRowFrame;
  p.c.Rect(static_cast<float>(row.left), static_cast<float>(row.top), static_cast<float>(row.right),
           static_cast<float>(row.bottom), Rgba{20, 18, 34, 180}, Rgba{10, 10, 20, 180}, 2.0f);
  for (u32 d = 0; d < 5; ++d) p.Label(Digits(d + 1), 16, kPale, al::kDigitX[d] + 5, al::kDigitY + 21);
  // The title plates keep clear of the digits' row.
  p.Plate(al::kGalleryTitle.left, al::kGalleryTitle.top, al::kGalleryTitle.Width(), 56, false);
  p.Label(u"CG GALLERY", 30, kGold, 18, 40, 700);
  p.Plate(al::kReplayTitle.left, al::kReplayTitle.top, 160, 52, false);
  p.Label(u"回想", 30, kGold, 18, al::kReplayTitle.top + 38, 700);
  // SetOf knows nothing of the painter's error, so it is tested here before the canvas is used.
  if (!p.ok) {
    if (error) *error = p.why;
    return {};
  }
  Canvas bg(al::kBackgroundSize, al::kBackgroundSize);
  bg.VerticalGradient(Rgba{16, 18, 40, 255}, Rgba{48, 30, 44, 255}, 0, al::kBackgroundSize);
  bg.Noise(51, 32, 10);
  for (u32 k = 0; k < 7; ++k) {
    bg.Glow(120.0f + 130.0f * static_cast<float>(k), 600.0f - 40.0f * static_cast<float>(k % 3), 50,
            Rgba{255, 180, 90, 60});
  }
  // Image 0 holds the parts and image 1 the background; swapping them would renumber both.
  return SetOf({p.c, bg});
}

std::vector<u8> BuildApxCgWag(std::string* error) {
  Painter p(al::kCgImageWidth, al::kCgImageHeight);
  PaintThumbnailFrames(p);
  const char16_t* names[3] = {u"第一章", u"第二章", u"終章"};
  for (i32 i = 0; i < 3; ++i) {
    for (i32 selected = 0; selected < 2; ++selected) {
      const i32 x = al::kCategoryPartX[i], y = selected ? al::kCategorySelectedY : al::kCategoryNormalY;
      // The plate is inset by 2 and made 12 smaller, while the label's box starts at the corner
      // and is 8 smaller. Both end up with the same centre: for a width of 100 the plate spans 2
      // to 90 and the box 0 to 92, each centred on 46.
      p.Plate(x + 2, y + 2, al::kCategoryWidth - 12, al::kCategoryHeight - 12, selected != 0);
      p.Centred(names[i], 28, selected ? kAmber : kPale, x, y, al::kCategoryWidth - 8, al::kCategoryHeight - 8);
    }
  }
  return p.Wag(error);
}

std::vector<u8> BuildApxCgThumbWag(std::string* error) {
  demo::DemoLabels labels;
  if (!CommittedLabels(&labels, error)) return {};
  // Sheet p holds page p's thumbnails, each the picture its first entry opens.
  std::vector<Canvas> sheets;
  // The order of kCgPages fixes the sheet numbers. Cells past a page's last thumbnail stay
  // transparent.
  for (const AppendixPart::CgPage& page : AppendixPart::kCgPages) {
    Canvas c(al::kThumbSheetWidth, al::kThumbSheetHeight, kClear);
    std::vector<u32> images;
    // An entry can hold several pictures; the first one stands for it.
    for (i32 t = 0; t < page.thumbnailCount; ++t) images.push_back(static_cast<u32>(page.thumbnails[t].pictures[0]));
    if (!PaintPictureCells(c, images, 0, labels, error)) return {};
    sheets.push_back(c);
  }
  return SetOf(sheets);
}

std::vector<u8> BuildApxRmWag(std::string* error) {
  Painter p(al::kRmImageWidth, al::kRmImageHeight);
  PaintThumbnailFrames(p);
  const Rect m = al::kNewMarker;
  p.c.Rect(static_cast<float>(m.left), static_cast<float>(m.top), static_cast<float>(m.right),
           static_cast<float>(m.bottom), Rgba{220, 60, 60, 240}, Rgba{160, 30, 40, 240}, 2.0f);
  p.Centred(u"NEW", 20, Rgba{255, 250, 240, 255}, m.left, m.top, m.Width(), m.Height());
  demo::DemoLabels labels;
  if (!CommittedLabels(&labels, error)) return {};
  std::vector<u32> images;
  for (u32 scene = 0; scene < kReplayScenes; ++scene) images.push_back(ReplayImage(scene));
  // Unlike the CG thumbnails, the replay cells share one image with the frames and the marker,
  // starting at kSheetY below the image's top.
  if (!PaintPictureCells(p.c, images, al::kSheetY, labels, error)) return {};
  // A failed NEW label comes to light only here, after the cells have been painted.
  return p.Wag(error);
}

std::vector<u8> BuildApxSongWag(std::string* error) {
  Painter p(al::kSongImageWidth, al::kSongImageHeight);
  const Rect bg = al::kSongBackground;
  p.c.Rect(static_cast<float>(bg.left), static_cast<float>(bg.top), static_cast<float>(bg.right),
           static_cast<float>(bg.bottom), Rgba{20, 22, 46, 255}, Rgba{40, 28, 40, 255}, 0.5f);
  p.Label(u"MUSIC ROOM", 36, kGold, 40, 50, 700);
  const al::FramePart frames[] = {al::kSongFrameNormal, al::kSongFrameFocused, al::kSongFramePlaying};
  // The focused and the playing frame both get the lit plate; only the normal one, index 0, is
  // dark.
  for (u32 i = 0; i < 3; ++i) p.Plate(frames[i].left, frames[i].top, frames[i].width, frames[i].height, i > 0);
  for (const al::FramePart& h : {al::kSongHighlightNormal, al::kSongHighlightPlaying}) {
    p.c.Glow(static_cast<float>(h.left + h.width / 2), static_cast<float>(h.top + h.height / 2), 40,
             Rgba{255, 210, 140, 160});
  }
  const Rect marker = al::kSongPlayingMarker;
  p.c.Ellipse(static_cast<float>(marker.left) + 9, static_cast<float>(marker.top) + 21, 8, 8, kAmber, kGold);
  const Rect panel = al::kSongCreditPanel;
  p.Plate(panel.left, panel.top, panel.Width(), panel.Height(), false);
  return p.Wag(error);
}

std::vector<u8> BuildApxSongTitleWag(std::string* error) {
  std::vector<Canvas> titles;
  // A fresh painter for each track, so ok has to be tested inside the loop. Image i carries the
  // number i + 1: image 0 reads "Track 1" and image 18 "Track 19".
  for (u32 i = 0; i < kTracks; ++i) {
    Painter p(al::kSongTitleWidth, al::kSongTitleHeight);
    p.Label(u"Track " + Digits(i + 1), 22, kPale, 14, 28);
    if (!p.ok) {
      if (error) *error = p.why;
      return {};
    }
    titles.push_back(p.c);
  }
  return SetOf(titles);
}

std::vector<u8> BuildApxSongCreditWag(std::string* error) {
  std::vector<Canvas> credits;
  // Numbered like the titles, so that image i of both sets belongs to the same track.
  for (u32 i = 0; i < kTracks; ++i) {
    Painter p(al::kSongCreditWidth, al::kSongCreditHeight);
    p.Label(u"作曲・編曲　灯守楽団 " + Digits(i + 1), 20, kPale, 16, 44);
    if (!p.ok) {
      if (error) *error = p.why;
      return {};
    }
    credits.push_back(p.c);
  }
  return SetOf(credits);
}

std::string ReplayScenarioSource() {
  static const char* const kLabels[] = {"rm_scene11", "rm_scene12", "rm_scene13", "rm_scene14", "rm_scene15",
                                        "rm_scene16", "rm_scene21", "rm_scene22", "rm_scene23", "rm_scene24",
                                        "rm_scene25", "rm_scene26", "rm_scene31"};
  std::string source =
      "# The scene replay's script. The first scene is the demo's opening, the one that unlocks it: played\n"
      "# from the base scene's own start, it ends the replay at the command before its question. Each\n"
      "# other label plays one short scene over the picture its thumbnail shows and ends the replay.\n";
  // Declares t2 to t13, one for each short scene; the first scene shows no text of its own and so
  // has none.
  for (u32 i = 1; i < kReplayScenes; ++i) source += "data t" + std::to_string(i + 1) + " " + std::to_string(i + 1) + " 0\n";
  source += std::string("@A ") + kLabels[0] + "\n";
  // The first label only jumps to the base scene, so neither a picture nor the closing command 199
  // is written for it here.
  source += std::string("op Goto s:\"") + kOpeningLabel + "\" s:\"" + kOpeningScript + "\"\n";
  // Index 1 gives label rm_scene12, data t2 and the interior's image number plus 1; index 2 gives
  // rm_scene13, t3 and Bg 59 for image 58. Command 199 must close each block, as the next label
  // follows directly.
  for (u32 i = 1; i < kReplayScenes; ++i) {
    source += std::string("@A ") + kLabels[i] + "\n";
    // The cross-fade starts over the screen before the scene, then the picture comes under it.
    source += "op Transition i:0 i:0 i:0 i:0 i:300\n";
    source += "op Bg i:0 i:" + std::to_string(ReplayImage(i) + 1) + " i:0\nop TransitionWait\n";
    source += "op 1 value=1 p:t" + std::to_string(i + 1) + " s:\"回想 " + std::to_string(i + 1) + " 灯りの記憶。\"\n";
    source += "op 199\n";
  }
  return source;
}

std::vector<u8> BuildReplayScenario(std::string* error) { return BuildScenario(ReplayScenarioSource(), {}, error); }

// Appends to *out without clearing it, and files built before a failure stay there, so the list is
// complete only when this returns true.
bool BuildExtrasFiles(std::vector<NamedFile>* out, std::string* error) {
  const struct {
    const char* name;
    const char* archive;
    std::vector<u8> (*build)(std::string*);
  } files[] = {
      {"ApxCommon.wag", "gd.arc", &BuildApxCommonWag},       {"ApxCg.wag", "gd.arc", &BuildApxCgWag},
      {"ApxCgThumb.wag", "gd.arc", &BuildApxCgThumbWag},     {"ApxRm.wag", "gd.arc", &BuildApxRmWag},
      {"ApxSong.wag", "gd.arc", &BuildApxSongWag},           {"ApxSongTitle.wag", "gd.arc", &BuildApxSongTitleWag},
      {"ApxSongCredit.wag", "gd.arc", &BuildApxSongCreditWag}, {"rm.bin", "qel.arc", &BuildReplayScenario},
  };
  for (const auto& f : files) {
    std::string why;
    std::vector<u8> bytes = f.build(&why);
    // Emptiness is the only failure sign the builders share. A builder that gives no reason still
    // gets a message with the file's name.
    if (bytes.empty()) {
      if (error) *error = std::string(f.name) + ": " + (why.empty() ? "cannot be made" : why);
      return false;
    }
    out->push_back({f.name, f.archive, std::move(bytes)});
  }
  return true;
}

// The map is ordered, so its last key is the largest image number. A single entry for image 3
// gives four images: three placeholders of 8 by 8 and the scene. An empty map still gives one
// placeholder, because the loop includes number 0.
std::vector<u8> BuildCgPictureSet(const std::map<u32, Point>& sizes) {
  const u32 last = sizes.empty() ? 0 : sizes.rbegin()->first;
  std::vector<Canvas> images;
  for (u32 n = 0; n <= last; ++n) {
    auto it = sizes.find(n);
    if (it == sizes.end()) {
      images.emplace_back(8, 8, Rgba{40, 40, 40, 255});
      continue;
    }
    Canvas c(static_cast<u32>(it->second.x), static_cast<u32>(it->second.y));
    // The image number is the seed, so each picture looks the same on every run.
    PaintScene(c, 0, 0, it->second.x, it->second.y, n);
    images.push_back(c);
  }
  return SetOf(images);
}

bool WriteExtrasData(const std::u16string& dataRoot, std::string* error) {
  std::u16string root = dataRoot;
  // An empty root stays empty and gives paths relative to the current folder; adding a slash would
  // point at the file system's root.
  if (!root.empty() && root.back() != u'/') root += u'/';
  std::vector<NamedFile> files;
  if (!BuildExtrasFiles(&files, error)) return false;
  for (const NamedFile& f : files) {
    // The archive's name up to its dot is the folder: "gd.arc" becomes "gd". A write that fails
    // ends the loop, and the files written before it stay.
    const std::u16string folder = root + plat::Utf8ToUtf16(f.archive.substr(0, f.archive.find('.')));
    if (!plat::CreateDirectoryTree(folder) ||
        !WriteFileBytes(plat::Utf16ToUtf8(folder + u"/" + plat::Utf8ToUtf16(f.name)), f.bytes.data(), f.bytes.size())) {
      if (error) *error = "cannot write " + f.name;
      return false;
    }
  }
  return true;
}

}  // namespace lwfix
