#pragma once
// The pictures of the choice window and the control guide, for tests and
// the demo data: "Dest.wag" (the decoration band, the normal and the
// highlight frame of a choice bar, at the rows of
// Common/WindowControl/DestImage.h) and "ControlGuide.png" (a key cap for
// every key of the guide's cap table, the label area left free).
#include <string>
#include <vector>

#include "lwfixture/lib/demo/DemoPainter.h"
#include "platform/base/Types.h"

namespace lwfix {

Canvas DestCanvas();
std::vector<u8> BuildDestWag();

// The local controls' test picture: a 96x32 button in its seven looks down
// column 0 (look n at y = 32 n), 16x16 arrow buttons in seven looks at
// x 128 (near, pointing up) and x 144 (far, pointing down), a track tile at
// x 160 and a box tile at x 176 in seven states (state n at y = 16 n).
namespace padparts {
constexpr i32 kButtonWidth = 96, kButtonHeight = 32;
constexpr i32 kArrow = 16, kNearX = 128, kFarX = 144, kTrackX = 160, kBoxX = 176;
}  // namespace padparts
Canvas PadControlsCanvas();

// The guide's picture: a cap for every record of the cap table at its
// source rectangle, the area from (248, 334) down left free for labels.
Canvas ControlGuideCanvas();
std::vector<u8> BuildControlGuidePng();
// Labels a caller pastes into the guide: "DECIDE", "BACK", "MENU", "SKIP",
// 14 pixels apart from y 2 (letters 10 pixels high, 8 wide with the gap).
Canvas GuideLabelsCanvas();

// Writes "wnd/Dest.wag" and "gd/ControlGuide.png" under the data root
// (loose entries of "wnd.arc" and "gd.arc").
// False when a write fails.
bool WriteChoiceData(const std::u16string& dataRoot);

}  // namespace lwfix
