#pragma once
// Outlines drawn on a DIB surface the way a solid pen of width 1 draws them:
// a line leaves out its end point, an ellipse fills the outline of the
// largest ellipse inside its bounds (right and bottom exclusive). Pixels
// outside the surface are skipped. Colours are COLORREFs (0x00BBGGRR).
#include "Common/DirectGraphics/AlphaSurface.h"
#include "Lib/app/Mosaic.h"
#include "platform/base/Types.h"

bool SetDIBPixel(CDIBSurface* dib, i32 x, i32 y, u32 colorRef);
bool DrawDIBLine(CDIBSurface* dib, i32 x0, i32 y0, i32 x1, i32 y1, u32 colorRef);
// The same with a dotted pen: every other pixel from the start point.
bool DrawDIBDottedLine(CDIBSurface* dib, i32 x0, i32 y0, i32 x1, i32 y1, u32 colorRef);
bool DrawDIBEllipse(CDIBSurface* dib, const Rect& bounds, u32 colorRef);

// Marks the mosaic areas on a DIB surface for inspection: each area's
// bounding ellipse as a red outline and a 9-pixel red cross at its centre.
bool DrawMosaicAreas(const COxMosaicArea* areas, CDIBSurface* dib);
