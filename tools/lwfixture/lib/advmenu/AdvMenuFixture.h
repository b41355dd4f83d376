#pragma once
// The adventure's popup menu pictures, for tests and the demo data, both in
// "wnd.arc":
// - "MenuBase.png", 256x256: the menu's own cells where the popup menu's
//   look reads them (entries in their four states, the separator bar, the
//   arrow and check boxes, the arrow, the check mark);
// - "MenuItemAdv.png": the item labels, one row of 16 pixels an item at the
//   rows the adventure's item tables name, its states side by side in cells
//   of 111 (normal, highlighted, pressed and disabled).
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

constexpr u32 kMenuBaseSize = 256;
constexpr u32 kMenuItemAdvWidth = 512, kMenuItemAdvHeight = 256;
constexpr i32 kMenuLabelCellWidth = 111, kMenuLabelCellHeight = 16;

// A label of the item picture: its row and its text.
struct MenuLabel {
  i32 v;
  const char16_t* text;
};
const std::vector<MenuLabel>& MenuItemAdvLabels();

// The PNGs' bytes; empty with *error when a label cannot be drawn.
std::vector<u8> BuildMenuBasePng(std::string* error = nullptr);
std::vector<u8> BuildMenuItemAdvPng(std::string* error = nullptr);

}  // namespace lwfix
