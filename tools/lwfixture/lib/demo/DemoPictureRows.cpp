// The demo data's picture rows: backgrounds with the gallery's event
// pictures, bust-ups, faces, rule images and the effect archives.
#include <cstdio>
#include <string>

#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoPictures.h"
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/base/Text.h"

namespace lwfix {

using namespace demo;

namespace {

// On success all three labels are non-empty, because ParseLabels rejects an unknown key and an
// empty or absent text. A parse error is reported here through tree.Fail; a failed read only
// returns false.
bool ReadLabels(DemoTree& tree, DemoLabels* labels) {
  std::string text, error;
  if (!tree.ReadSource("labels.txt", &text)) return false;
  if (!ParseLabels(text, labels, &error)) {
    tree.Fail("labels.txt", error);
    return false;
  }
  return true;
}

// Zero-padded to four digits, so set 1 is "bg0001.wag". DemoRows spells these names out, so a
// change in the number of sets must be repeated there.
std::string BgSetName(u32 file) {
  char name[32];
  std::snprintf(name, sizeof name, "bg%04u.wag", file);
  return name;
}

// The lantern's glow over a second, as key frames of the 3D sub-animation.
const char kWedAnimationSource[] = R"(KeyFrame 0 {
    BgColor 16 12 24 255 linear;
    CamPosition 0 40 -400 spline;
    CamLookAt 0 40 0 linear;
    CamFov 4500 none;
    CamRange 1 2000 none;
    FogColor 40 24 30 linear;
    FogRange 200 1600 linear;
    BloomBlur 2 linear;
    BloomPower 1 linear;
    BloomShade 0 linear;
    FadeColor 0 0 0 255 linear;
}
KeyFrame 500 {
    CamPosition 40 60 -360 spline;
    BloomPower 3 linear;
    FadeColor 0 0 0 0 linear;
}
KeyFrame 1000 {
    BgColor 40 24 36 255 linear;
    CamPosition 0 40 -400 spline;
    BloomPower 1 linear;
}
)";

}  // namespace

RowStatus WritePictureRow(DemoTree& tree) {
  DemoLabels labels;
  if (!ReadLabels(tree, &labels)) return RowStatus::Failed;
  std::string error;
  // A set holds 512 images: background n (0-based) is image n % 512 of set n / 512.
  std::vector<WagSet> bg((kBgImages + kBgPerSet - 1) / kBgPerSet);
  // Images are appended in ascending n, which is what puts each at index n % kBgPerSet: n = 513
  // becomes image 1 of set 1. Skipping an n would shift the images after it in that set.
  for (u32 n = 0; n < kBgImages; ++n) {
    Canvas c;
    if (!PaintBackground(n, labels, &c, &error)) {
      tree.Fail(BgSetName(n / kBgPerSet), "image " + std::to_string(n % kBgPerSet) + ": " + error);
      return RowStatus::Failed;
    }
    WagImage image = CanvasImage(c);
    // Only the tall event picture carries a mosaic record, with its four values copied from
    // kCgTallMosaic.
    if (n == kCgTall) {
      MosaicRecord area;
      area.kind = 1;
      for (int k = 0; k < 4; ++k) area.values[k] = kCgTallMosaic[k];
      image.chunks.push_back(WagMosaicChunk(MosaicBlock({area})));
    }
    bg[n / kBgPerSet].images.push_back(std::move(image));
  }
  // Added only after every background is painted, so a failed one leaves no background set in the
  // tree.
  for (u32 f = 0; f < bg.size(); ++f) tree.AddFile(BgSetName(f), BuildWag(bg[f]));

  WagSet bu, fa;
  for (u32 c = 0; c < kBustupCharacters; ++c)
    for (u32 e = 0; e < kBustupExpressions; ++e) {
      // Both sets share the index c * kBustupExpressions + e, so a bust-up and its face have the
      // same number. Only the bust-up gets a centre record.
      bu.images.push_back(CanvasImage(PaintBustup(c, e), &kBustupCentre));
      fa.images.push_back(CanvasImage(PaintFace(c, e)));
    }
  tree.AddFile("bu0000.wag", BuildWag(bu));
  tree.AddFile("fa0000.wag", BuildWag(fa));
  return RowStatus::Written;
}

RowStatus WriteEffectRow(DemoTree& tree) {
  WagSet masks, movieMasks;
  for (u32 i = 0; i < kMaskCount; ++i) masks.images.push_back(CanvasImage(PaintMask(i)));
  // Starts one pattern later than mask.wag: movie mask 0 is the circle, not the wipe.
  for (u32 i = 0; i < kMovieMaskCount; ++i) movieMasks.images.push_back(CanvasImage(PaintMask(i + 1)));
  tree.AddArchiveEntry("gd.arc", "mask.wag", BuildWag(masks));
  tree.AddArchiveEntry("gd.arc", "mvmask.wag", BuildWag(movieMasks));

  for (u32 i = 0; i < kAnimationFrames; ++i) {
    const Canvas c = PaintLanternFrame(i);
    std::vector<u8> rgb(size_t{c.Width()} * c.Height() * 3);
    // Drops the alpha byte, since the JPEG takes three channels: pixel 1 moves from bytes 4..6 to
    // 3..5.
    for (size_t p = 0; p < size_t{c.Width()} * c.Height(); ++p)
      for (int k = 0; k < 3; ++k) rgb[p * 3 + k] = c.Pixels()[p * 4 + k];
    char name[64];
    // File numbers start at 1, so frame 0 ends in "001.jpg".
    std::snprintf(name, sizeof name, "%s%03u.jpg", kAnimationPrefix, i + 1);
    tree.AddArchiveEntry("ef.arc", name, EncodeJpeg8(c.Width(), c.Height(), 3, rgb.data(), 80));
  }

  const std::string sjis = plat::Utf16ToCp932(plat::Utf8ToUtf16(kWedAnimationSource));
  FixtureImage binary;
  std::string error;
  // The masks and frames are already in the tree if this conversion fails.
  if (!ConvertDefTextToBinary(sjis, &binary, &error)) {
    tree.Fail("o3d.arc", error);
    return RowStatus::Failed;
  }
  const std::string base = std::string("anim\\") + kWedAnimation;
  // The .def holds the same CP932 bytes the .dta was converted from, so the two always match.
  tree.AddArchiveEntry("o3d.arc", base + ".def", std::vector<u8>(sjis.begin(), sjis.end()));
  tree.AddArchiveEntry("o3d.arc", base + ".dta", binary.Bytes());
  return RowStatus::Written;
}

}  // namespace lwfix
