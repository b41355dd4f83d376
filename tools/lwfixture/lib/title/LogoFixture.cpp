/*
 * Paints the logo, encodes it as PNG bytes and stores them under a data root. The picture is
 * finished before the file is opened for writing, so a label that cannot be drawn leaves no logo
 * file, though the folder may already have been made.
 */
#include "lwfixture/lib/title/LogoFixture.h"

#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

std::vector<u8> BuildLogoPng(std::string* error) {
  const Rgba white{255, 255, 255, 255}, ink{34, 44, 74, 255}, amber{240, 170, 60, 255}, flame{255, 236, 170, 255};
  Canvas c(kLogoWidth, kLogoHeight, white);
  // The lantern: its glow, a dark frame, a warm pane with the flame, a ring on top.
  c.Glow(56, 58, 50, Rgba{250, 200, 110, 150});
  c.Rect(44, 18, 68, 24, ink, ink);
  c.Ellipse(56, 14, 6, 6, Rgba{0, 0, 0, 0}, ink, 1.0f);
  c.Ellipse(56, 14, 3, 3, white, white, 1.0f);
  c.Rect(36, 24, 76, 90, ink, ink, 1.5f);
  c.Rect(41, 29, 71, 85, flame, amber, 1.0f);
  c.Ellipse(56, 62, 6, 13, white, flame, 2.0f);
  c.Rect(32, 88, 80, 94, ink, ink);
  // The name and a line under it.
  LabelStyle name;
  name.height = 52;
  name.weight = 700;
  name.colour = ink;
  if (!DrawLabel(c, u"LANTERNWAKE", name, 104, 66, error)) return {};
  const i32 width = LabelWidth(u"LANTERNWAKE", name);
  // The bar is as long as the measured name. A width of 0 or less falls back to 390, which ends
  // the bar at x = 494, still inside the 518 wide canvas.
  c.Rect(104, 76, static_cast<float>(104 + (width > 0 ? width : 390)), 79, amber, amber, 1.0f);
  LabelStyle tag;
  tag.height = 18;
  tag.face = u"ＭＳ ゴシック";
  tag.colour = Rgba{90, 100, 130, 255};
  if (!DrawLabel(c, u"灯守りの物語", tag, 106, 100, error)) return {};
  return CanvasPng(c);
}

bool WriteLogoData(const std::u16string& dataRoot) {
  std::u16string root = dataRoot;
  // "data" becomes "data/", while an empty root stays empty, so the paths are then relative.
  if (!root.empty() && root.back() != u'/') root += u'/';
  if (!plat::CreateDirectoryTree(root + u"gd")) return false;
  const std::vector<u8> bytes = BuildLogoPng();
  return !bytes.empty() && WriteFileBytes(plat::Utf16ToUtf8(root + u"gd/logo.png"), bytes.data(), bytes.size());
}

}  // namespace lwfix
