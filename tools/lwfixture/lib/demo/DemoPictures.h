#pragma once
// The demo game's pictures, painted from fixed seeds: scenery, characters,
// faces and rule images. Sizes and places come from DemoLayout.h.
#include <string>

#include "lwfixture/lib/demo/DemoPainter.h"

namespace lwfix::demo {

// The texts drawn into the pictures (demo/labels.txt, "key=text" lines).
struct DemoLabels {
  std::u16string shopSign;   // the vertical sign of the street's shop
  std::u16string banner;     // the festival banner
  std::u16string cgTitle;    // the title card of the tall festival picture
};
bool ParseLabels(const std::string& text, DemoLabels* out, std::string* error);

// Each false with *error when a label cannot be drawn.
bool PaintStreet(const DemoLabels& labels, Canvas* out, std::string* error);   // background 1
Canvas PaintInterior();                                                         // background 2
// Event pictures at the gallery's CG numbers (DemoLayout.h); `n` one of kCgNumbers.
bool PaintCg(u32 n, const DemoLabels& labels, Canvas* out, std::string* error);
// The backgrounds of the field map's places (kPlaceBgs).
Canvas PaintLighthouseView();
Canvas PaintPier();
Canvas PaintMarketBack();
// The small stand-in of a background number no screen shows.
Canvas PaintPlaceholder(u32 n);
// Background image n (0-based) as the demo paints it: one of the above, or
// the stand-in.
bool PaintBackground(u32 n, const DemoLabels& labels, Canvas* out, std::string* error);
// Frame i (0-based) of the lantern animation of ef.arc.
Canvas PaintLanternFrame(u32 i);
Canvas PaintBustup(u32 character, u32 expression);
Canvas PaintFace(u32 character, u32 expression);
Canvas PaintMask(u32 index);                 // grey rule image (R = G = B)

}  // namespace lwfix::demo
