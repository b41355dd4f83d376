#pragma once
// Where the choice window reads its frame picture (image 0 of "Dest.wag" in
// "wnd.arc"): the decoration band in rows 0-71 (a left ornament, a middle
// tile, a right ornament), the normal frame in rows 144-215 and the
// highlight frame in rows 216-287 (a left cap and a middle tile each).
// The demo data's painter draws by these numbers.
#include "platform/base/Types.h"

namespace destimage {
constexpr i32 kWidth = 336, kHeight = 288;
constexpr i32 kBandHeight = 72;
constexpr i32 kDecorationY = 0, kFrameY = 144, kHighlightY = 216;
constexpr i32 kDecorationLeft = 67, kDecorationMiddle = 194, kDecorationRight = 75;
constexpr i32 kDecorationRightX = kDecorationLeft + kDecorationMiddle;  // 261
constexpr i32 kFrameCap = 32, kFrameMiddle = 32;
constexpr i32 kFrameMiddleX = kFrameCap;  // the right corner reads the middle tile too
}  // namespace destimage
