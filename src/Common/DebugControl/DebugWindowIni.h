#pragma once
// The layout record of the debug windows: "dbw-<class>.ini" in the save
// folder, one "DBLW" record of the window's normal rectangle and its list's
// column widths and order, little-endian, with a CRC-16 trailer whose CRC
// runs over the first 24 bytes only:
//
//   0 "DBLW" | 4 left | 8 top | 12 width | 16 height | 20 n |
//   24 n widths (i32) | 24+4n n order entries (i32) | 24+8n CRC trailer
//
// Since the CRC leaves widths and order unchecked, a layout is taken only
// when its order is a permutation of the columns, every width lies in
// 0..kMaxColumnWidth and the rectangle has a positive size.
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace dbwini {
constexpr u32 kMagic = 0x574C4244;  // "DBLW" read little-endian
constexpr u32 kHeadSize = 24;        // the bytes the CRC covers
constexpr i32 kMaxColumnWidth = 4096;
constexpr u32 kMaxColumns = 1024;
}  // namespace dbwini

struct DebugWindowLayout {
  i32 left = 0, top = 0, width = 0, height = 0;
  std::vector<i32> widths;
  std::vector<i32> order;
};

// "<save folder>dbw-<class>.ini".
std::u16string DebugWindowIniPath(std::u16string_view className);
// The record's bytes (widths and order must have the same length).
std::vector<u8> BuildDebugWindowIni(const DebugWindowLayout& layout);
// Reads a record made for `columns` columns; kHrBrokenData (traced "error")
// for a wrong magic, column count, size or CRC, or a layout that cannot be
// applied; `out` is written only on success.
HRESULT ParseDebugWindowIni(const u8* data, size_t size, u32 columns, DebugWindowLayout* out);
// Whole-file forms with the traces of the windows' settings file.
HRESULT SaveDebugWindowIni(const std::u16string& path, const DebugWindowLayout& layout);
HRESULT LoadDebugWindowIni(const std::u16string& path, u32 columns, DebugWindowLayout* out);
