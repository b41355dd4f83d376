#pragma once
// One-byte keys and rotations of the program's stored-text scrambles. They are
// format constants, not secrets: they keep casual readers from browsing names
// in data files and nothing more. The engine and tools/lwfixture share them.
#include "platform/base/Types.h"

namespace fmtkey {
constexpr u8 kTraceLog = 0x5A;  // trace log text blocks
}  // namespace fmtkey
