#pragma once
// Where the title screen's picture and buttons are: the one place the
// screen, its demo picture's painter and its tests read them from.
// "TitleParts.wag" in "gd.arc", image 0: the full-screen picture at the top
// left, and below it, for each of the five menu buttons, its label in the
// normal look at x 0 and in the highlighted look at x 312.
#include "platform/base/Types.h"

namespace TitleLayout {

constexpr const char16_t* kArchive = u"gd.arc";
constexpr const char16_t* kPictureEntry = u"TitleParts.wag";
constexpr u32 kPictureImage = 0;
constexpr i32 kScreenWidth = 1280, kScreenHeight = 720;

constexpr u32 kMenuButtons = 5;  // buttons 0..4 are drawn; 5 lies hidden on 4
constexpr u32 kMaxButtons = 6;
constexpr i32 kButtonWidth = 303, kButtonHeight = 45;
constexpr i32 kNormalLabelX = 0, kHighlightLabelX = 312;

struct ButtonPlace {
  i32 x, y;    // the item's rectangle on the screen (kButtonWidth x kButtonHeight)
  i32 labelY;  // the row of its two labels in the picture
};
constexpr ButtonPlace kButtons[kMaxButtons] = {
    {191, 300, 736},  // new game
    {191, 349, 784},  // load
    {191, 417, 832},  // CG gallery
    {191, 466, 880},  // scene replay
    {191, 559, 928},  // quit
    {191, 559, 0},    // the extra button: button 4's rectangle, no label
};

// The picture image's size: the screen and the label rows under it.
constexpr i32 kPictureWidth = kScreenWidth;
constexpr i32 kPictureHeight = 976;

// How far into the picture the screen reads: the labels' cells, right of
// the highlighted look and below the lowest row. A picture that ends
// before that holds no labels for the menu; the screen part above may be
// smaller and is drawn as it is.
constexpr i32 kLabelsRight = kHighlightLabelX + kButtonWidth;
constexpr i32 LabelsBottom() {
  i32 bottom = 0;
  for (const ButtonPlace& b : kButtons) bottom = b.labelY + kButtonHeight > bottom ? b.labelY + kButtonHeight : bottom;
  return bottom;
}
constexpr i32 kLabelsBottom = LabelsBottom();
static_assert(kLabelsRight <= kPictureWidth && kLabelsBottom <= kPictureHeight);

}  // namespace TitleLayout
