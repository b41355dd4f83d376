#pragma once
// The main window's cursor shapes: the system arrow and the program's own
// cursor, the arrow in reverse (black, outlined in white).
#include <span>

#include "platform/base/Types.h"

namespace plat {

enum class CursorShape : u8 { Arrow, Program };

// The program's cursor table by index: 0 the arrow, 1 the program's
// cursor, 2 to 4 the arrow; past the table its last entry.
CursorShape CursorShapeOfTable(u32 index);

// The program cursor's picture, its hot spot at (0, 0): rows of 'X'
// (outline, white), '.' (fill, black), anything else clear.
std::span<const char* const> ProgramCursorRows();

}  // namespace plat
