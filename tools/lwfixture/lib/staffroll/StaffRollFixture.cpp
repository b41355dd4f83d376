/*
 * Draws the staff roll's images and packs them into one WAG set, either for a test's data folder
 * or for the demo archive. Credits text is parsed into sections, whose headings go on the title
 * sheet and whose names, run together in order, fill two name sheets. BuildStaffRollWag does the
 * drawing for both writers, and its image order is fixed: pictures, title sheet, name sheets. The
 * font switch is state shared by the whole file and set at the start of each build, so builds must
 * run one at a time.
 */
#include "lwfixture/lib/staffroll/StaffRollFixture.h"

#include "Game/StaffRole/StaffRollTables.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoData.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

namespace sr = StaffRole;

namespace {

// A small hash for the pictures' colours.
u32 Mix(u32 v) {
  // Zero hashes to zero; the 17 added in Picture gives picture 0 a nonzero input.
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  return v ^ (v >> 16);
}
// Scales one byte of the seed into low..low + span. With low 20 and span 120, a byte of 0 gives
// 20, 128 gives 80 and 255 gives 140. The sum must stay within 255 or the cast would wrap it.
u8 Channel(u32 seed, u32 shift, u32 low, u32 span) { return static_cast<u8>(low + ((seed >> shift) & 0xFF) * span / 255); }

// Picture n: a sky, a low sun or moon, hills, and a lantern's glow. The sun
// stands right of the credits' column (headings end at x 552 of 1280), so
// no name crosses it.
Canvas Picture(u32 n, u32 w, u32 h) {
  // Everything that varies comes from this seed, so picture n looks the same in each build.
  const u32 s = Mix(n * 2654435761u + 17);
  const Rgba top{Channel(s, 0, 20, 120), Channel(s, 8, 20, 110), Channel(s, 16, 60, 160), 255};
  const Rgba bottom{Channel(s, 24, 140, 110), Channel(s, 4, 90, 120), Channel(s, 12, 60, 120), 255};
  Canvas c(w, h, top);
  c.VerticalGradient(top, bottom, 0, static_cast<i32>(h * 3 / 4));
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Falls between 0.62 and about 0.86 of the width: x 793 to 1098 in a picture 1280 wide.
  const float sunX = fw * (0.62f + 0.24f * static_cast<float>((s >> 5) % 100) / 100.0f);
  c.Glow(sunX, fh * 0.45f, fh * 0.35f, Rgba{255, 230, 180, 120});
  c.Ellipse(sunX, fh * 0.45f, fh * 0.06f, fh * 0.06f, Rgba{255, 250, 235, 255}, Rgba{255, 220, 170, 255}, 2.0f);
  const Rgba hill{Channel(s, 2, 10, 50), Channel(s, 10, 20, 60), Channel(s, 18, 20, 60), 255};
  // The centres lie on the bottom edge, so only the upper halves show. Heights grow from 0.2 to
  // 0.5 of the picture's.
  for (u32 k = 0; k < 4; ++k) {
    const u32 t = Mix(s + k);
    const float cx = fw * static_cast<float>(t % 100) / 100.0f;
    c.Ellipse(cx, fh, fw * 0.35f, fh * (0.2f + 0.1f * static_cast<float>(k)), hill, hill, 3.0f);
  }
  c.Glow(fw * 0.8f, fh * 0.8f, fh * 0.12f, Rgba{255, 190, 90, 180});
  return c;
}

// Set by BuildStaffRollWag from its options. Measuring and drawing both look at it, so a text is
// placed by the width of the form it is drawn in.
bool gFontText = true;

// Without fonts: a block per letter cell, a gap per space, on the baseline.
i32 BlockWidth(const std::u16string& text, const LabelStyle& style) {
  // Half the height per UTF-16 unit, spaces included: 11 units at height 64 are 352 wide. Halving
  // comes last here but first in DrawBlocks, so at odd heights this can be slightly more than the
  // blocks take: three units at 13 give 19 against 18.
  return static_cast<i32>(text.size()) * style.height / 2;
}
void DrawBlocks(Canvas& c, const std::u16string& text, const LabelStyle& style, i32 x, i32 y) {
  // At height 24 a cell is 12 wide and its block 10, leaving a gap of 2; the block reaches 16
  // above the baseline.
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
  // Blocks get no shadow and cannot fail, so *error is left alone in this mode.
  if (!gFontText) {
    DrawBlocks(c, text, style, x, y);
    return true;
  }
  const Rgba ink = style.colour;
  // The shadow goes down first so that the ink covers it. The style is a copy, and the caller's
  // colour is untouched.
  style.colour = Rgba{0, 0, 0, 200};
  if (!DrawLabel(c, text, style, x + 2, y + 2, error)) return false;
  style.colour = ink;
  return DrawLabel(c, text, style, x, y, error);
}

// A label centred in a box of the sheet.
bool CentredLabel(Canvas& c, const std::u16string& text, const LabelStyle& style, i32 left, i32 width, i32 baseline,
                  std::string* error) {
  // A text 100 wide in a box of 300 starts 100 from the left. A width of zero or less counts as
  // the whole box, so the label starts at its left edge and DrawLabel still gets the chance to
  // report an error.
  const i32 textWidth = TextWidth(text, style);
  return ShadowedLabel(c, text, style, left + (width - (textWidth > 0 ? textWidth : width)) / 2, baseline, error);
}

bool TitleSheet(Canvas& c, const StaffRollCredits& credits, std::string* error) {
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
  // The second card begins at kCardHeight, so this baseline is 100 below its top.
  if (!CentredLabel(c, u"Thank you for playing", closing, 0, sr::kCardWidth, sr::kCardHeight + 100, error)) return false;
  LabelStyle heading;
  heading.height = 26;
  heading.face = u"ＭＳ ゴシック";
  heading.colour = Rgba{250, 210, 140, 255};
  // Heading k takes row k of the heading column, its baseline 28 below the row's top; the order of
  // the sections is therefore the order of the strips.
  for (size_t k = 0; k < credits.sections.size(); ++k) {
    const i32 top = sr::kHeadingHeight * static_cast<i32>(k);
    if (!CentredLabel(c, credits.sections[k].heading, heading, sr::kHeadingLeft, sr::kHeadingWidth, top + 28, error)) {
      return false;
    }
  }
  return true;
}

bool NameSheet(Canvas& c, const std::vector<std::u16string>& names, u32 first, std::string* error) {
  LabelStyle name;
  name.height = 24;
  name.face = u"ＭＳ ゴシック";
  name.colour = Rgba{245, 245, 250, 255};
  // Cells fill downwards, then to the right. Names past the end leave their cells empty, so a
  // short list is no error.
  for (u32 n = 0; n < sr::kNamesPerSheet && first + n < names.size(); ++n) {
    const i32 left = sr::kNameWidth * static_cast<i32>(n / sr::kNamesPerColumn);
    const i32 top = sr::kNameHeight * static_cast<i32>(n % sr::kNamesPerColumn);
    // Right-aligned, as the strips stand at the right edge of their column;
    // a long name is set smaller so that it fits its cell whole.
    const std::u16string& text = names[first + n];
    // Starts again at full height, since the name before may have been shrunk.
    name.height = 24;
    while (name.height > 12 && TextWidth(text, name) > sr::kNameWidth - 12) --name.height;
    // The text ends 8 short of the cell's right edge. As the loop holds it to kNameWidth - 12, at
    // least 4 stay free on the left, unless the height has reached 12 and the name is still too
    // wide.
    const i32 width = TextWidth(text, name);
    if (!ShadowedLabel(c, text, name, left + sr::kNameWidth - 8 - (width > 0 ? width : 0), top + 24, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Fills a local copy and moves it to *out only when all checks pass, so a failed parse leaves *out
// as it was. `error` may be null.
bool ParseStaffRollCredits(const std::string& text, StaffRollCredits* out, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = "credits.txt: " + why;
    return false;
  };
  StaffRollCredits credits;
  size_t at = 0, line = 0;
  // The last line needs no newline: `end` becomes the text's size and `at` goes one past it, which
  // ends the loop. After a final newline one empty row is read and skipped.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(at, end - at);
    at = end + 1;
    ++line;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    // Only a '#' in the first column makes a comment; an indented one is taken as a name, with its
    // leading spaces kept.
    if (row.empty() || row[0] == '#' || row.find_first_not_of(" \t") == std::string::npos) continue;
    if (row.rfind("heading ", 0) == 0) {
      credits.sections.push_back({plat::Utf8ToUtf16(row.substr(8)), {}});
    } else if (credits.sections.empty()) {
      return fail("line " + std::to_string(line) + " names someone before the first heading");
    } else {
      credits.sections.back().names.push_back(plat::Utf8ToUtf16(row));
    }
  }
  if (credits.sections.size() != static_cast<size_t>(sr::kCreditSections)) {
    return fail(std::to_string(credits.sections.size()) + " headings; the roll's strips show " +
                std::to_string(sr::kCreditSections));
  }
  // The section count was checked first, which keeps k inside kCreditNames.
  for (size_t k = 0; k < credits.sections.size(); ++k) {
    if (credits.sections[k].names.size() != static_cast<size_t>(sr::kCreditNames[k])) {
      return fail("heading " + std::to_string(k + 1) + " has " + std::to_string(credits.sections[k].names.size()) +
                  " names; the roll's strips show " + std::to_string(sr::kCreditNames[k]));
    }
  }
  *out = std::move(credits);
  return true;
}

bool ReadDemoCredits(StaffRollCredits* out, std::string* error) {
  std::vector<u8> bytes;
  if (!ReadFileBytes(DemoSourceFolder() + "/credits.txt", &bytes)) {
    if (error) *error = "credits.txt: cannot be read";
    return false;
  }
  return ParseStaffRollCredits(std::string(bytes.begin(), bytes.end()), out, error);
}

std::vector<u8> BuildStaffRollWag(const StaffRollDataOptions& options, std::string* error) {
  gFontText = options.fontText;
  StaffRollCredits demo;
  // The committed file is read only when no credits are given. Given credits must outlive the call
  // and are not counted here: names beyond the two sheets are not drawn.
  if (!options.credits && !ReadDemoCredits(&demo, error)) return {};
  const StaffRollCredits& credits = options.credits ? *options.credits : demo;
  std::vector<std::u16string> names;
  for (const StaffRollCredits::Section& s : credits.sections) names.insert(names.end(), s.names.begin(), s.names.end());
  WagSet set;
  for (u32 n = 0; n < sr::kPictureCount; ++n) {
    set.images.push_back(CanvasImage(n == 0 && options.blackOpening
                                         ? Canvas(options.pictureWidth, options.pictureHeight, Rgba{0, 0, 0, 255})
                                         : Picture(n, options.pictureWidth, options.pictureHeight)));
  }
  Canvas title(sr::kSheetSize, sr::kSheetSize);
  if (!TitleSheet(title, credits, error)) return {};
  set.images.push_back(CanvasImage(title));
  for (u32 sheet = 0; sheet < 2; ++sheet) {
    Canvas sheetCanvas(sr::kSheetSize, sr::kSheetSize);
    if (!NameSheet(sheetCanvas, names, sheet * sr::kNamesPerSheet, error)) return {};
    set.images.push_back(CanvasImage(sheetCanvas));
  }
  // Images are dropped from the end, so dropping one loses the second name sheet. The std::min
  // keeps the subtraction from wrapping when more are asked for than exist.
  set.images.resize(set.images.size() - std::min<size_t>(options.dropImages, set.images.size()));
  // Tested after the drop, so an index that is already gone is ignored.
  if (options.brokenImage >= 0 && static_cast<size_t>(options.brokenImage) < set.images.size()) {
    set.images[static_cast<size_t>(options.brokenImage)].chunks[0].stored.assign(64, 0x5A);
  }
  return BuildWag(set);
}

StaffRollDataOptions DemoStaffRollOptions() {
  StaffRollDataOptions options;
  options.blackOpening = true;
  return options;
}

RowStatus WriteStaffRollDemo(DemoTree& tree) {
  std::string text, error;
  if (!tree.ReadSource("credits.txt", &text)) return RowStatus::Failed;
  StaffRollCredits credits;
  if (!ParseStaffRollCredits(text, &credits, &error)) {
    tree.Fail("credits.txt", error);
    return RowStatus::Failed;
  }
  StaffRollDataOptions options = DemoStaffRollOptions();
  // Points at the local credits, which live until the build is done. Setting it also keeps the
  // build from reading the committed file in place of the tree's.
  options.credits = &credits;
  std::vector<u8> bytes = BuildStaffRollWag(options, &error);
  if (bytes.empty()) {
    tree.Fail("StaffRole.wag", error.empty() ? "the sheets could not be drawn" : error);
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("gd.arc", "StaffRole.wag", std::move(bytes));
  return RowStatus::Written;
}

bool WriteStaffRollData(const std::u16string& dataRoot, const StaffRollDataOptions& options) {
  std::u16string root = dataRoot;
  // An empty root gets no slash: "gd" is then relative to the working folder, not to "/".
  if (!root.empty() && root.back() != u'/') root += u'/';
  if (!plat::CreateDirectoryTree(root + u"gd")) return false;
  const std::vector<u8> bytes = BuildStaffRollWag(options);
  // An empty set means that drawing failed; no file is written then, though the folder has already
  // been made.
  return !bytes.empty() && WriteFileBytes(plat::Utf16ToUtf8(root + u"gd/StaffRole.wag"), bytes.data(), bytes.size());
}

}  // namespace lwfix
