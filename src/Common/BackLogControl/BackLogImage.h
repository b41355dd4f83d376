#pragma once
// The backlog's picture ("Log.wag", image 0, in "wnd.arc"): where the
// backdrop, the title plate, the scroll bar's parts and the voice icons lie.
// The backlog, the demo painter and the tests all read these numbers.
#include "platform/base/Types.h"

namespace logimage {

// The picture is loaded into a square texture of this size.
constexpr u32 kTextureSize = 1024;

// Centre part of the backdrop window, stretched over the whole screen.
constexpr i32 kBackdropX = 0, kBackdropY = 0, kBackdropWidth = 640, kBackdropHeight = 512;
// Top-left part of the title plate window.
constexpr i32 kTitleX = 0, kTitleY = 544, kTitleWidth = 96, kTitleHeight = 32;
constexpr i32 kTitleScreenX = 23, kTitleScreenY = 24;
// Top-left part of the scroll box window.
constexpr i32 kBoxX = 740, kBoxY = 70, kBoxSize = 20;
// The scroll bar's arrows: x by state (0 and 3 at rest, 1 and 2 active).
constexpr i32 kArrowSize = 44;
constexpr i32 kArrowRestX = 672, kArrowActiveX = 728;
constexpr i32 kArrowTopY = 16, kArrowBottomY = 639;
// Voice icons left of a voiced text: voice, voice off, and the two
// alternating pictures of a replay.
constexpr i32 kIconSize = 40, kIconY = 824;
constexpr i32 kIconVoiceX = 0, kIconOffX = 40, kIconReplayX[2] = {80, 120};

// The smallest picture that holds every region.
constexpr i32 kImageWidth = 772, kImageHeight = 864;

}  // namespace logimage
