#pragma once
// "StaffRole.wag" for tests and the demo data: images 0 to 26 the staff
// roll's pictures (each a landscape of its own colours, its sun on the
// right, clear of the credits' column), images 27 to 29 the text sheets with
// the title and closing cards and the game's credits (demo/credits.txt), the
// headings and the names exactly where the roll's strip lists cut them.
#include <string>
#include <vector>

#include "lwfixture/lib/demo/DemoRows.h"
#include "platform/base/Types.h"

namespace lwfix {

// The credits: headings, each with its names.
struct StaffRollCredits {
  struct Section {
    std::u16string heading;
    std::vector<std::u16string> names;
  };
  std::vector<Section> sections;
};
// The credits file's lines (UTF-8): "# ..." a comment, "heading TEXT" starts
// a section, any other line that is not blank is a name of the section. The
// sections must have as many names as the roll's strips show (kCreditNames);
// false with *error saying where they differ.
bool ParseStaffRollCredits(const std::string& text, StaffRollCredits* out, std::string* error);
// The committed demo/credits.txt, parsed.
bool ReadDemoCredits(StaffRollCredits* out, std::string* error);

struct StaffRollDataOptions {
  // The pictures' size: the screen's in the demo; tests take smaller ones,
  // which the roll draws from the top-left corner all the same.
  u32 pictureWidth = 1280, pictureHeight = 720;
  // Leaves the last `dropImages` images out (a set the roll cannot fully load).
  u32 dropImages = 0;
  // Draws the sheets' texts with the game's fonts; without, each text is a
  // row of blocks as long as its words (quick, and the same on every machine).
  bool fontText = true;
  // Gives image `brokenImage` (when not -1) a record that does not decode.
  i32 brokenImage = -1;
  // The credits drawn into the sheets; null: the committed demo/credits.txt.
  const StaffRollCredits* credits = nullptr;
  // Image 0 black instead of a landscape. Every roll opens with it shown
  // whole at once, fading out as the first landscape fades in: black, the
  // roll rises out of the dark.
  bool blackOpening = false;
};

// The demo's options (the screen's size, the game's fonts, a black opening);
// the demo's credits are given apart.
StaffRollDataOptions DemoStaffRollOptions();

// The set's bytes; empty with *error when a label cannot be drawn.
std::vector<u8> BuildStaffRollWag(const StaffRollDataOptions& options, std::string* error = nullptr);

// Writes "gd/StaffRole.wag" under the data root (a loose entry of "gd.arc").
bool WriteStaffRollData(const std::u16string& dataRoot, const StaffRollDataOptions& options = {});

// The demo's "StaffRole.wag" in "gd.arc", at the screen's size, with the
// credits of the tree's sources ("credits.txt").
RowStatus WriteStaffRollDemo(DemoTree& tree);

}  // namespace lwfix
