#pragma once
// "StaffRole.wag" for tests and the demo data: images 0 to 26 the staff
// roll's pictures (each a landscape of its own colours), images 27 to 29
// the text sheets with the title and closing cards, the section headings and
// the names exactly where the roll's strip lists cut them.
#include <string>
#include <vector>

#include "lwfixture/lib/demo/DemoRows.h"
#include "platform/base/Types.h"

namespace lwfix {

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
};

// The set's bytes; empty with *error when a label cannot be drawn.
std::vector<u8> BuildStaffRollWag(const StaffRollDataOptions& options, std::string* error = nullptr);

// Writes "gd/StaffRole.wag" under the data root (a loose entry of "gd.arc").
bool WriteStaffRollData(const std::u16string& dataRoot, const StaffRollDataOptions& options = {});

// The demo's "StaffRole.wag" in "gd.arc", at the screen's size.
RowStatus WriteStaffRollDemo(DemoTree& tree);

// The texts of the sheets: heading k (0..27) and name n (0..255).
std::u16string StaffRollHeading(u32 k);
std::u16string StaffRollName(u32 n);

}  // namespace lwfix
