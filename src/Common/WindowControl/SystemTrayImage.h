#pragma once
// The picture of the system button row ("SystemTray.wag", image 0, in
// "Wnd.arc"): where each button's looks and the auto-save notice lie. The
// row, the notice, the demo painter and the tests all read these numbers.
#include "platform/base/Types.h"

namespace trayimage {

constexpr u32 kButtonCount = 9;
constexpr i32 kButtonWidth = 72;
constexpr i32 kButtonHeight = 40;
// The row stands with its buttons' top at y 691 of the 720-pixel screen:
// only their top 29 rows show, and a button's picture is drawn there.
constexpr i32 kButtonTop = 465 + 226;
constexpr i32 kButtonShownHeight = 720 - kButtonTop;

// Source x of each look (on mark x 4 + visual state 0 normal, 1 focused,
// 2 pressed, 3 disabled): a button whose on mark is set shows the focused
// image at rest and the normal image while focused or pressed.
constexpr i32 kLookSourceX[8] = {0, 80, 80, 160, 80, 0, 0, 160};
// The three images of a row, left to right: normal, focused, disabled.
constexpr i32 kNormalX = 0, kFocusedX = 80, kDisabledX = 160;

// The image row of each button (by button number).
constexpr i32 kButtonSourceY[kButtonCount] = {0, 80, 160, 40, 120, 200, 280, 320, 360};

// The auto-save notice.
constexpr i32 kNoticeX = 0, kNoticeY = 400, kNoticeWidth = 188, kNoticeHeight = 48;

// The smallest picture that holds every region.
constexpr i32 kImageWidth = 256, kImageHeight = 448;

}  // namespace trayimage
