/*
 * Paints the title picture and its menu labels on one canvas, packs that canvas as a set of a
 * single image, and stores it beside the logo. Positions and sizes of the labels come from
 * TitleLayout, so the sheet follows the layout the screen uses. Drawing failures travel up as a
 * false or empty result with a message.
 */
#include "lwfixture/lib/title/TitleFixture.h"

#include "Game/title/TitleLayout.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/title/LogoFixture.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace {

namespace tl = TitleLayout;

// Entry i is painted at kButtons[i].labelY, so the order here must match that table.
const char16_t* const kLabels[tl::kMenuButtons] = {u"はじめから", u"つづきから", u"ＣＧギャラリー", u"シーン回想",
                                                    u"ゲーム終了"};

// A room at night lit by one lantern, with the game's name at the top right.
bool PaintPicture(Canvas& c, std::string* error) {
  // Shapes are painted back to front: the sky, noise and floor go down before the glow and the
  // lantern that stands out against them.
  c.VerticalGradient(Rgba{18, 22, 44, 255}, Rgba{52, 38, 46, 255}, 0, tl::kScreenHeight);
  c.Noise(31, 24, 10, 0, 0, tl::kScreenWidth, tl::kScreenHeight);
  c.Rect(0, 600, tl::kScreenWidth, tl::kScreenHeight, Rgba{40, 28, 30, 255}, Rgba{26, 18, 22, 255}, 2.0f);
  c.Glow(900, 330, 300, Rgba{250, 190, 100, 120});
  // The lantern: ring, frame, lit pane and flame, standing on the floor line.
  const Rgba ink{30, 26, 34, 255}, amber{240, 170, 60, 255}, flame{255, 236, 170, 255};
  c.Ellipse(900, 214, 12, 12, Rgba{0, 0, 0, 0}, ink, 2.0f);
  c.Rect(872, 226, 928, 242, ink, ink);
  c.Rect(860, 242, 940, 400, ink, ink, 2.0f);
  c.Rect(870, 252, 930, 390, flame, amber, 1.5f);
  c.Ellipse(900, 325, 12, 28, Rgba{255, 255, 240, 255}, flame, 3.0f);
  c.Rect(852, 400, 948, 414, ink, ink);
  LabelStyle name;
  name.height = 64;
  name.weight = 700;
  name.colour = Rgba{250, 226, 180, 255};
  if (!DrawLabel(c, u"LANTERNWAKE", name, 640, 120, error)) return false;
  LabelStyle tag;
  tag.height = 28;
  tag.colour = Rgba{220, 200, 170, 255};
  return DrawLabel(c, u"灯守りの物語", tag, 660, 170, error);
}

// One label: a plate of the button's size with its text, dark and pale in
// the normal look, lit and amber in the highlighted one.
bool PaintLabel(Canvas& c, i32 x, i32 y, const char16_t* text, bool highlighted, std::string* error) {
  const Rgba plateTop = highlighted ? Rgba{120, 80, 40, 230} : Rgba{20, 20, 36, 170};
  const Rgba plateBottom = highlighted ? Rgba{70, 44, 24, 230} : Rgba{10, 10, 20, 170};
  c.Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + tl::kButtonWidth),
         static_cast<float>(y + tl::kButtonHeight), plateTop, plateBottom, 1.0f);
  // The underline of the highlighted look is inset by 6 pixels on both sides and drawn after the
  // plate, which would otherwise cover it.
  if (highlighted) c.Rect(x + 6.0f, y + 40.0f, x + tl::kButtonWidth - 6.0f, y + 42.0f, Rgba{255, 200, 90, 255},
                          Rgba{255, 200, 90, 255});
  LabelStyle style;
  style.height = 30;
  style.colour = highlighted ? Rgba{255, 214, 120, 255} : Rgba{210, 214, 230, 255};
  return DrawLabel(c, text, style, x + 24, y + 33, error);
}

}  // namespace

std::vector<u8> BuildTitlePartsWag(std::string* error) {
  Canvas c(tl::kPictureWidth, tl::kPictureHeight);
  // Collects the message locally, so that the painters have somewhere to write even when the
  // caller passes no error string.
  std::string why;
  bool ok = PaintPicture(c, &why);
  // Testing ok in the loop condition stops at the first label that fails, so its message is the
  // one reported.
  for (u32 i = 0; ok && i < tl::kMenuButtons; ++i) {
    const i32 y = tl::kButtons[i].labelY;
    ok = PaintLabel(c, tl::kNormalLabelX, y, kLabels[i], false, &why) &&
         PaintLabel(c, tl::kHighlightLabelX, y, kLabels[i], true, &why);
  }
  if (!ok) {
    if (error) *error = why;
    return {};
  }
  WagSet set;
  set.images.push_back(CanvasImage(c));
  return BuildWag(set);
}

bool WriteTitleData(const std::u16string& dataRoot, std::string* error) {
  std::u16string root = dataRoot;
  if (!root.empty() && root.back() != u'/') root += u'/';
  if (!plat::CreateDirectoryTree(root + u"gd")) {
    if (error) *error = "cannot make the folder gd";
    return false;
  }
  const std::vector<u8> logo = BuildLogoPng(error);
  // Both pictures are built before either is written, so a drawing failure leaves neither file. An
  // empty logo skips the second build, which keeps the logo's message, and the one test below
  // covers both cases.
  const std::vector<u8> parts = logo.empty() ? std::vector<u8>{} : BuildTitlePartsWag(error);
  if (parts.empty()) return false;
  if (!WriteFileBytes(plat::Utf16ToUtf8(root + u"gd/logo.png"), logo.data(), logo.size()) ||
      !WriteFileBytes(plat::Utf16ToUtf8(root + u"gd/TitleParts.wag"), parts.data(), parts.size())) {
    if (error) *error = "cannot write into gd";
    return false;
  }
  return true;
}

}  // namespace lwfix
