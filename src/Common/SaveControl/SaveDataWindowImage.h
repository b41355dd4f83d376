#pragma once
// The save window's picture ("SaveDataWindow.wag", image 0, in "wnd.arc"):
// where the frames, the button looks, the labels, the slots' picture well,
// the mode plates and the tab strip lie, and where the window puts its two
// framed windows and its help line. The window, the demo painter and the
// tests all read these numbers.
#include "platform/base/Types.h"

namespace savewinimage {

// The picture is loaded into a square texture of this size.
constexpr u32 kTextureSize = 1024;
constexpr i32 kImageWidth = 1024, kImageHeight = 1000;

// Frames of nine parts, each a 48x48 block of 16-pixel cells at (x, 0):
// the main window (a veil over the whole screen behind the window), the
// help window, a slot in save mode, a slot in load mode, the slot highlight
// and the cursor.
constexpr i32 kFrameCell = 16, kFrameBlock = 48;
enum Frame : u32 { FrameMain = 0, FrameHelp, FrameSlotSave, FrameSlotLoad, FrameHighlight, FrameCursor, FrameCount };
constexpr i32 FrameX(u32 frame) { return static_cast<i32>(frame) * kFrameBlock; }

// The slot's picture well: a sunken plate under the place of the save's
// thumbnail (160x90 drawn 167x99 at slot x + 24, y + 9), with a rim of 3
// pixels around it; an empty slot shows the plate alone.
constexpr i32 kWellX = 0, kWellY = 520, kWellWidth = 173, kWellHeight = 105;
constexpr i32 kWellOffsetX = 21, kWellOffsetY = 6;

// Plain buttons: a base look for the idle state and one for the focused and
// pressed states, then one label per focus kind (idle, focused, pressed)
// side by side. Wide buttons (mode, quit, title, close) are 152x40.
constexpr i32 kWideWidth = 152, kWideHeight = 40;
constexpr i32 kWideBaseY = 60;  // idle base at x 0, active base at x 152
enum WideLabel : u32 { LabelToSave = 0, LabelToLoad, LabelQuit, LabelTitle, LabelClose, WideLabelCount };
constexpr i32 kWideLabelY = 100;  // label l at y kWideLabelY + 40 l, kind k at x 152 k
// Square buttons (numbered tabs, previous and next page) are 40x40.
constexpr i32 kSquareSize = 40;
constexpr i32 kSquareBaseX = 304, kSquareBaseY = 60;  // idle base, active base 40 to the right
constexpr i32 kDigitLabelY = 300;  // tab of page n (0..9): x 40 n, y kDigitLabelY + 40 k for kind k
constexpr i32 kArrowLabelX = 400, kArrowLabelY = 300;  // previous: x 400 + 40 k; next: one row lower
// Ring tabs (automatic, quick) are 72x40.
constexpr i32 kRingWidth = 72, kRingHeight = 40;
constexpr i32 kRingBaseX = 384, kRingBaseY = 60;  // idle base, active base 72 to the right
constexpr i32 kRingLabelY = 420;  // automatic at y 420, quick at y 460; kind k at x 72 k

// The mode plates in the top left corner: saving, loading.
constexpr i32 kPlateWidth = 200, kPlateHeight = 40, kPlateY = 960;
constexpr i32 kPlateSaveX = 0, kPlateLoadX = 200;
constexpr i32 kPlateScreenX = 20, kPlateScreenY = 20;

// The strip behind the page tabs. It is drawn whole at (613, 64); only
// its part behind the tabs (x 682 to 1226 on the screen, down to the slots'
// top at y 100) is painted, the rest is clear.
constexpr i32 kStripX = 0, kStripY = 896, kStripWidth = 800, kStripHeight = 56;
constexpr i32 kStripScreenX = 613, kStripScreenY = 64;
constexpr i32 kRailLeft = 682 - 4 - kStripScreenX, kRailRight = 1226 + 4 - kStripScreenX;
constexpr i32 kRailHeight = 100 - kStripScreenY;

// The two framed windows on the screen {x, y, width, height}: the main one
// is a veil over the whole screen, so that the scene behind does not show
// between the slots; the help window holds the help line, left of the
// tabs between the mode plate and the slots.
constexpr i32 kMainFrame[4] = {0, 0, 1280, 720};
constexpr i32 kHelpFrame[4] = {58, 62, 556, 36};
// The help line's text field, inside the help window.
constexpr i32 kHelpX = 70, kHelpY = 62, kHelpWidth = 532, kHelpHeight = 36;

}  // namespace savewinimage
