#pragma once
// Where the extras screens find their pictures: the one place the screens,
// the demo pictures' painter and the tests read the image sets' rectangles
// and the screens' places from. All image sets are entries of "gd.arc".
#include "platform/base/Types.h"

namespace ApxLayout {

constexpr const char16_t* kArchive = u"gd.arc";
constexpr i32 kScreenWidth = 1280, kScreenHeight = 720;

// ---- "ApxCommon.wag" ----
// Image 0: the parts of the common buttons, the page row, the digits and the
// screens' title plates; image 1: the background, drawn 1.25 times as wide.
constexpr const char16_t* kCommonEntry = u"ApxCommon.wag";
constexpr i32 kCommonPartsWidth = 940, kCommonPartsHeight = 270;
constexpr i32 kBackgroundSize = 1024;
constexpr i32 kButtonWidth = 153, kButtonHeight = 35;
constexpr i32 kButtonLitDy = 40;  // the highlighted look lies under the normal one
constexpr i32 kBackButtonX = 784, kToReplayButtonX = 624, kToGalleryButtonX = 464;
constexpr i32 kPageButtonX = 392, kPageButtonLitX = 432, kPageButtonY = 140, kPageButtonSize = 32;
constexpr Rect kPageRowFrame{0, 216, 332, 268};
constexpr i32 kDigitY = 184, kDigitWidth = 20, kDigitHeight = 24;
constexpr i32 kDigitX[5] = {168, 200, 232, 260, 292};  // digits 1 to 5
constexpr Rect kGalleryTitle{0, 0, 296, 64};
constexpr Rect kReplayTitle{0, 128, 296, 192};
// Where the common buttons stand on the screen.
constexpr i32 kBackX = 1062, kSwitchX = 909, kCommonButtonY = 36;
constexpr i32 kTitleX = 59, kTitleY = 28;

// ---- "ApxCg.wag" and "ApxCgThumb.wag" ----
// ApxCg.wag image 0: the category buttons (normal and selected) and the
// thumbnail frames; the thumbnail sheet of the page is decoded under them at
// y 616. ApxCgThumb.wag: one sheet image per page, cells of 200x113 five to
// a row.
constexpr const char16_t* kCgEntry = u"ApxCg.wag";
constexpr const char16_t* kCgThumbEntry = u"ApxCgThumb.wag";
constexpr i32 kCgImageWidth = 1000, kCgImageHeight = 616;
constexpr i32 kSheetY = 616;
constexpr i32 kCellWidth = 200, kCellHeight = 113, kCellsPerRow = 5;
constexpr i32 kThumbSheetWidth = 1000, kThumbSheetHeight = 226;  // two rows: a page has at most ten thumbnails
constexpr Rect kThumbFrame{304, 80, 525, 209};
constexpr Rect kThumbHighlight{528, 80, 749, 209};
constexpr i32 kFrameDx = -11, kFrameDy = -7;
constexpr i32 kCategoryWidth = 208, kCategoryHeight = 128;
constexpr i32 kCategoryNormalY = 472, kCategorySelectedY = 344;
constexpr i32 kCategoryPartX[3] = {0, 208, 416};
constexpr i32 kCategoryButtonX = 59, kCategoryButtonY[3] = {95, 218, 341};
constexpr i32 kCategoryButtonWidth = 200, kCategoryButtonHeight = 120;
constexpr i32 kThumbX0 = 307, kThumbY0 = 134, kThumbDx = 236, kThumbDy = 149, kThumbColumns = 4;
constexpr i32 kThumbWidth = 200, kThumbHeight = 113;
// The viewer's click area that does not step to the next entry.
constexpr Rect kViewerQuietArea{530, 556, 800, 600};

// The cell of a thumbnail (or scene) in a sheet decoded at kSheetY.
constexpr Rect SheetCell(i32 i) {
  return {(i % kCellsPerRow) * kCellWidth, kSheetY + (i / kCellsPerRow) * kCellHeight,
          (i % kCellsPerRow) * kCellWidth + kCellWidth, kSheetY + (i / kCellsPerRow) * kCellHeight + kCellHeight};
}

// ---- "ApxRm.wag" ----
// Image 0: the same frames as the gallery's, the new marker (our choice: the
// Part leaves its picture open) and the scenes' thumbnails from y 616.
constexpr const char16_t* kRmEntry = u"ApxRm.wag";
constexpr i32 kRmImageWidth = 1000, kRmImageHeight = 955;  // three rows of thumbnails for thirteen scenes
constexpr Rect kNewMarker{768, 80, 848, 112};
constexpr i32 kReplayX0 = 85, kReplayY0 = 102, kReplayDx = 231, kReplayDy = 149, kReplayColumns = 5, kReplayRows = 4;

// ---- "ApxSong.wag", "ApxSongTitle.wag", "ApxSongCredit.wag" ----
constexpr const char16_t* kSongEntry = u"ApxSong.wag";
constexpr const char16_t* kSongTitleEntry = u"ApxSongTitle.wag";
constexpr const char16_t* kSongCreditEntry = u"ApxSongCredit.wag";
constexpr i32 kSongImageWidth = 945, kSongImageHeight = 974;
constexpr Rect kSongBackground{1, 1, 801, 601};
constexpr Rect kSongCreditPanel{1, 899, 471, 973};
constexpr Rect kSongCredit{474, 899, 944, 973};
constexpr Rect kSongPlayingMarker{299, 602, 318, 644};
constexpr i32 kSongTitleWidth = 295, kSongTitleHeight = 40;
constexpr i32 kSongCreditWidth = 470, kSongCreditHeight = 74;
constexpr i32 kSongCreditPanelX = 250, kSongCreditPanelY = 411;
// The places in the sheet the ten titles of a page are decoded to.
constexpr Point kSongTitlePlace[10] = {{1, 735},   {297, 735}, {593, 735}, {1, 776},   {297, 776},
                                       {593, 776}, {1, 817},   {297, 817}, {593, 817}, {1, 858}};
// Frame records {dx, dy, left, top, width, height}.
struct FramePart {
  i32 dx, dy, left, top, width, height;
};
constexpr FramePart kSongFrameNormal{-1, -1, 1, 602, 297, 42};
constexpr FramePart kSongFrameFocused{-1, -1, 1, 645, 297, 42};
constexpr FramePart kSongFramePlaying{-1, -1, 1, 688, 297, 42};
constexpr FramePart kSongHighlightNormal{-30, -9, 319, 602, 334, 58};
constexpr FramePart kSongHighlightPlaying{-30, -9, 319, 661, 334, 58};
constexpr i32 kSongButtonX[2] = {73, 433}, kSongButtonY0 = 77, kSongButtonDy = 70;

}  // namespace ApxLayout
