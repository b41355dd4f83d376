/*
 * Holds the program cursor's picture as text rows and maps cursor table indices to shapes.
 */
#include "platform/window/Cursor.h"

namespace plat {

namespace {
// Rows differ in length; each ends at its terminator, not at a fixed width.
constexpr const char* kProgramCursor[] = {
    "X",         "XX",        "X.X",      "X..X",     "X...X",    "X....X",   "X.....X",
    "X......X",  "X.......X", "X........X", "X.....XXXXX", "X..X..X", "X.X X..X", "XX  X..X",
    "X    X..X", "     X..X", "      X..X", "      X..X", "       XX",
};
}  // namespace

CursorShape CursorShapeOfTable(u32 index) { return index == 1 ? CursorShape::Program : CursorShape::Arrow; }

std::span<const char* const> ProgramCursorRows() { return kProgramCursor; }

}  // namespace plat
