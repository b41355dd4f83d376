#include "lwfixture/lib/staffroll/StaffRollFixture.h"

#include "Game/StaffRole/StaffRollTables.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace sr = StaffRole;

namespace {

const char16_t* const kHeadings[sr::kHeadingCount] = {
    u"Original Work",  u"Planning",        u"Scenario",       u"Character Design", u"Background Art",
    u"Graphics",       u"Event Pictures",  u"Colouring",      u"Music",            u"Sound Effects",
    u"Voice Direction", u"Cast",           u"Programming",    u"Engine",           u"Script",
    u"Movie",          u"Opening Song",    u"Ending Song",    u"Lyrics",           u"Arrangement",
    u"Testing",        u"Debugging",       u"Web",            u"Publicity",        u"Production",
    u"Special Thanks", u"Director",        u"Producer"};

const char16_t* const kFamilies[16] = {u"Aoki",  u"Hayase", u"Kirishima", u"Mori",   u"Tachibana", u"Sakura",
                                       u"Nagi",  u"Kazama", u"Shirakawa", u"Minase", u"Tsukishiro", u"Hoshino",
                                       u"Asahi", u"Kurose", u"Yukimura",  u"Amane"};
const char16_t* const kGiven[16] = {u"Haruka", u"Ren",   u"Sora",  u"Mio",   u"Kaito", u"Yuzu",  u"Itsuki", u"Nanami",
                                    u"Riku",   u"Hinata", u"Akira", u"Kanon", u"Shun",  u"Tomoe", u"Yuki",   u"Asuka"};

// A small hash for the pictures' colours.
u32 Mix(u32 v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  return v ^ (v >> 16);
}
u8 Channel(u32 seed, u32 shift, u32 low, u32 span) { return static_cast<u8>(low + ((seed >> shift) & 0xFF) * span / 255); }

// Picture n: a sky, a low sun or moon, hills, and a lantern's glow.
Canvas Picture(u32 n, u32 w, u32 h) {
  const u32 s = Mix(n * 2654435761u + 17);
  const Rgba top{Channel(s, 0, 20, 120), Channel(s, 8, 20, 110), Channel(s, 16, 60, 160), 255};
  const Rgba bottom{Channel(s, 24, 140, 110), Channel(s, 4, 90, 120), Channel(s, 12, 60, 120), 255};
  Canvas c(w, h, top);
  c.VerticalGradient(top, bottom, 0, static_cast<i32>(h * 3 / 4));
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float sunX = fw * (0.15f + 0.7f * static_cast<float>((s >> 5) % 100) / 100.0f);
  c.Glow(sunX, fh * 0.45f, fh * 0.35f, Rgba{255, 230, 180, 120});
  c.Ellipse(sunX, fh * 0.45f, fh * 0.06f, fh * 0.06f, Rgba{255, 250, 235, 255}, Rgba{255, 220, 170, 255}, 2.0f);
  const Rgba hill{Channel(s, 2, 10, 50), Channel(s, 10, 20, 60), Channel(s, 18, 20, 60), 255};
  for (u32 k = 0; k < 4; ++k) {
    const u32 t = Mix(s + k);
    const float cx = fw * static_cast<float>(t % 100) / 100.0f;
    c.Ellipse(cx, fh, fw * 0.35f, fh * (0.2f + 0.1f * static_cast<float>(k)), hill, hill, 3.0f);
  }
  c.Glow(fw * 0.8f, fh * 0.8f, fh * 0.12f, Rgba{255, 190, 90, 180});
  return c;
}

bool gFontText = true;

// Without fonts: a block per letter cell, a gap per space, on the baseline.
i32 BlockWidth(const std::u16string& text, const LabelStyle& style) {
  return static_cast<i32>(text.size()) * style.height / 2;
}
void DrawBlocks(Canvas& c, const std::u16string& text, const LabelStyle& style, i32 x, i32 y) {
  const i32 cell = style.height / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u' ') continue;
    const float left = static_cast<float>(x + static_cast<i32>(i) * cell);
    const float top = static_cast<float>(y - style.height * 2 / 3);
    c.Rect(left, top, left + static_cast<float>(cell - 2), static_cast<float>(y), style.colour, style.colour, 0.5f);
  }
}
i32 TextWidth(const std::u16string& text, const LabelStyle& style) {
  return gFontText ? LabelWidth(text, style) : BlockWidth(text, style);
}

// A label with a dark shadow under it, so that it reads over any picture.
bool ShadowedLabel(Canvas& c, const std::u16string& text, LabelStyle style, i32 x, i32 y, std::string* error) {
  if (!gFontText) {
    DrawBlocks(c, text, style, x, y);
    return true;
  }
  const Rgba ink = style.colour;
  style.colour = Rgba{0, 0, 0, 200};
  if (!DrawLabel(c, text, style, x + 2, y + 2, error)) return false;
  style.colour = ink;
  return DrawLabel(c, text, style, x, y, error);
}

// A label centred in a box of the sheet.
bool CentredLabel(Canvas& c, const std::u16string& text, const LabelStyle& style, i32 left, i32 width, i32 baseline,
                  std::string* error) {
  const i32 textWidth = TextWidth(text, style);
  return ShadowedLabel(c, text, style, left + (width - (textWidth > 0 ? textWidth : width)) / 2, baseline, error);
}

bool TitleSheet(Canvas& c, std::string* error) {
  LabelStyle title;
  title.height = 64;
  title.weight = 700;
  title.colour = Rgba{255, 236, 190, 255};
  LabelStyle small;
  small.height = 24;
  small.face = u"ＭＳ ゴシック";
  small.colour = Rgba{230, 230, 240, 255};
  // The title card, and the closing card under it.
  if (!CentredLabel(c, u"LANTERNWAKE", title, 0, sr::kCardWidth, 96, error)) return false;
  if (!CentredLabel(c, u"灯守りの物語", small, 0, sr::kCardWidth, 140, error)) return false;
  c.Rect(96, 108, 376, 110, Rgba{240, 170, 60, 255}, Rgba{240, 170, 60, 255}, 1.0f);
  LabelStyle closing = title;
  closing.height = 40;
  if (!CentredLabel(c, u"Thank you for playing", closing, 0, sr::kCardWidth, sr::kCardHeight + 100, error)) return false;
  LabelStyle heading;
  heading.height = 26;
  heading.weight = 700;
  heading.colour = Rgba{250, 210, 140, 255};
  for (u32 k = 0; k < sr::kHeadingCount; ++k) {
    const i32 top = sr::kHeadingHeight * static_cast<i32>(k);
    if (!CentredLabel(c, StaffRollHeading(k), heading, sr::kHeadingLeft, sr::kHeadingWidth, top + 28, error)) {
      return false;
    }
  }
  return true;
}

bool NameSheet(Canvas& c, u32 first, std::string* error) {
  LabelStyle name;
  name.height = 24;
  name.colour = Rgba{245, 245, 250, 255};
  for (u32 n = 0; n < sr::kNamesPerSheet; ++n) {
    const i32 left = sr::kNameWidth * static_cast<i32>(n / sr::kNamesPerColumn);
    const i32 top = sr::kNameHeight * static_cast<i32>(n % sr::kNamesPerColumn);
    // Right-aligned, as the strips stand at the right edge of their column.
    const std::u16string text = StaffRollName(first + n);
    const i32 width = TextWidth(text, name);
    if (!ShadowedLabel(c, text, name, left + sr::kNameWidth - 8 - (width > 0 ? width : 0), top + 24, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::u16string StaffRollHeading(u32 k) { return kHeadings[k % sr::kHeadingCount]; }

std::u16string StaffRollName(u32 n) {
  return std::u16string(kGiven[(n / 16) % 16]) + u" " + kFamilies[(n + n / 16) % 16];
}

std::vector<u8> BuildStaffRollWag(const StaffRollDataOptions& options, std::string* error) {
  gFontText = options.fontText;
  WagSet set;
  for (u32 n = 0; n < sr::kPictureCount; ++n) {
    set.images.push_back(CanvasImage(Picture(n, options.pictureWidth, options.pictureHeight)));
  }
  Canvas title(sr::kSheetSize, sr::kSheetSize);
  if (!TitleSheet(title, error)) return {};
  set.images.push_back(CanvasImage(title));
  for (u32 sheet = 0; sheet < 2; ++sheet) {
    Canvas names(sr::kSheetSize, sr::kSheetSize);
    if (!NameSheet(names, sheet * sr::kNamesPerSheet, error)) return {};
    set.images.push_back(CanvasImage(names));
  }
  set.images.resize(set.images.size() - std::min<size_t>(options.dropImages, set.images.size()));
  if (options.brokenImage >= 0 && static_cast<size_t>(options.brokenImage) < set.images.size()) {
    set.images[static_cast<size_t>(options.brokenImage)].chunks[0].stored.assign(64, 0x5A);
  }
  return BuildWag(set);
}

RowStatus WriteStaffRollDemo(DemoTree& tree) {
  std::string error;
  std::vector<u8> bytes = BuildStaffRollWag({}, &error);
  if (bytes.empty()) {
    tree.Fail("StaffRole.wag", error.empty() ? "the sheets could not be drawn" : error);
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("gd.arc", "StaffRole.wag", std::move(bytes));
  return RowStatus::Written;
}

bool WriteStaffRollData(const std::u16string& dataRoot, const StaffRollDataOptions& options) {
  std::u16string root = dataRoot;
  if (!root.empty() && root.back() != u'/') root += u'/';
  if (!plat::CreateDirectoryTree(root + u"gd")) return false;
  const std::vector<u8> bytes = BuildStaffRollWag(options);
  return !bytes.empty() && WriteFileBytes(plat::Utf16ToUtf8(root + u"gd/StaffRole.wag"), bytes.data(), bytes.size());
}

}  // namespace lwfix
