#pragma once
// The field map's pictures, drawn by code from fixed seeds, and the image
// sets of "fm.arc" that hold them:
//
//   "image.wag"  image 0, the panel sheet: the bottom bar's three parts at
//                its top left, the place card (below) at the top right of
//                the cell at (0, 0), and below them the face slots, clear
//                until the map draws the faces it loads over them (slot k
//                at x 1 for even k and 627 for odd k, y k / 2 * 326 + 64).
//   "face.wag"   the face cards, one image per face number, 626 x 326 each.
//                The map draws a face's whole cell at its place, so the card
//                itself is a small portrait at kFieldMapCard within the cell
//                and the rest is clear: the places' cells are large (their
//                buttons are as large as the cells) and would hide the map.
//                The card sits in the cell's bottom right corner, so that
//                the part of slot 0 inside the cell at (0, 0) stays clear.
//   Bg           the map's own container: image 0 the 1280 x 720 background
//                (a harbour town seen from above), then one picture per chip
//                named after the place's ChipName, at its ChipSize.
//
// An event without a face shows the sheet's cell at (0, 0), which holds the
// bar's parts and the top of slot 0 besides: its card, a lantern for the
// place's own event, is the place card at kFieldMapPlaceCard, in the
// cell's top right corner above the first face row. A place that shows
// such an event stands its card less than kFieldMapPlaceCardX - 46 pixels
// from the screen's left edge, so that the bar's parts at the cell's far
// left fall outside the screen.
//
// The map lights the card under the pointer by adding the card to itself
// at up to half its opacity: the cards are painted at kFieldMapCardLight of
// their full colours, so that the light brings them to their full colours
// and not to white.
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"

namespace lwfix {

inline constexpr u32 kFieldMapCellWidth = 626;  // a face's cell
inline constexpr u32 kFieldMapCellHeight = 326;
// A face's card in its cell, and the place card in the sheet; each card
// has a drop shadow 3 pixels right and down inside its cell.
inline constexpr u32 kFieldMapCardWidth = 64, kFieldMapCardHeight = 60;
inline constexpr u32 kFieldMapCardX = 558, kFieldMapCardY = 262;
inline constexpr u32 kFieldMapPlaceCardX = 558, kFieldMapPlaceCardY = 0;
inline constexpr float kFieldMapCardLight = 0.68f;
inline constexpr u32 kFieldMapFaceTop = 64;     // the first row of face slots
inline constexpr u32 kFieldMapSheetWidth = 1253;
inline constexpr u32 kFieldMapFaceSlots = 30;
inline constexpr u32 kFieldMapScreenWidth = 1280;
inline constexpr u32 kFieldMapScreenHeight = 720;

// The bottom bar's parts in the sheet: left cap, middle (stretched), right cap.
struct FieldMapBarPart {
  u32 x, y, width, height;
};
inline constexpr FieldMapBarPart kFieldMapBarParts[3] = {{1, 1, 10, 44}, {11, 1, 8, 44}, {30, 1, 16, 44}};

// The demo's sheet has room for 12 faces (all in the sheet's first 2048
// rows) and "face.wag" four cards.
inline constexpr u32 kDemoFieldMapFaces = 12;
inline constexpr u32 kDemoFieldMapFaceCards = 4;

// The top-left of face slot k.
inline constexpr u32 FieldMapSlotX(u32 k) { return k % 2 ? kFieldMapCellWidth + 1 : 1; }
inline constexpr u32 FieldMapSlotY(u32 k) { return k / 2 * kFieldMapCellHeight + kFieldMapFaceTop; }
// The sheet's height for `faces` slots (at most 30); never less than one
// cell, the cell at (0, 0) that the map draws for events without a face.
u32 FieldMapSheetHeight(u32 faces);

Canvas PaintFieldMapSheet(u32 faces);
Canvas PaintFieldMapFace(u32 number);
// Where a button's card lies in its cell: the place card for the cell at
// (0, 0), a face's card for any other.
Point FieldMapCardInCell(i32 faceX, i32 faceY);
Canvas PaintFieldMapBackground(const FieldMapDefSource& map);
// The chip of a place at its ChipSize (a landmark by its chip name, or a
// marker for a name the painter does not know).
Canvas PaintFieldMapChip(const FieldMapPlaceSource& place);

WagSet BuildFieldMapSheetSet(u32 faces);
WagSet BuildFieldMapFaceSet(u32 cards);
// Image 0 the background, then the chips of the places that have one, in
// place order, each named after its chip.
WagSet BuildFieldMapBgSet(const FieldMapDefSource& map);

}  // namespace lwfix
