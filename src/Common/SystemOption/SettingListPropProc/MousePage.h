#pragma once
// The mouse page: wheel, automatic cursor move, cursor hiding and shape.
#include "platform/base/Types.h"

namespace plat::ui {
class Canvas;
}

// Draws the cursor of a shape with its hot spot at the canvas origin: the
// arrow of the system for shapes 0 and 2 to 4, the program's monochrome
// arrow for shape 1.
void DrawCursorPreview(plat::ui::Canvas& canvas, u32 shape);
