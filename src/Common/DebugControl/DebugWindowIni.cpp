/*
 * Turns a debug window's layout into a small binary record and back, and moves that record to and
 * from disk. Saving builds the complete record in memory and writes it in one atomic step. Loading
 * reads the file into memory, after a check on its size, and leaves all judgement of the content
 * to the parser. The builder and the parser share fixed offsets, so a change to one needs the same
 * change in the other.
 */
#include "Common/DebugControl/DebugWindowIni.h"

#include <algorithm>

#include "Common/SaveControl/LocalSaveUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/LastError.h"
#include "platform/posix/AtomicFile.h"

namespace {

void PutI32(std::vector<u8>* b, i32 v) {
  const u32 u = static_cast<u32>(v);
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<u8>(u >> (8 * i)));
}

// The top byte is widened to u32 before its shift, since a byte of 0x80 or more moved to bit 31
// would overflow an int.
i32 GetI32(const u8* p) {
  return static_cast<i32>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24);
}

// What the CRC does not cover must still make a layout the list can take.
bool IsApplicable(const DebugWindowLayout& l) {
  if (l.width <= 0 || l.height <= 0) return false;
  for (i32 w : l.widths)
    if (w < 0 || w > dbwini::kMaxColumnWidth) return false;
  // Sorted, a permutation reads 0, 1, 2 and so on: {2, 0, 1} passes, while {0, 0, 2} fails at
  // index 1.
  std::vector<i32> sorted = l.order;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i] != static_cast<i32>(i)) return false;
  return true;
}

}  // namespace

std::u16string DebugWindowIniPath(std::u16string_view className) {
  return plat::FormatString(u"%sdbw-%s.ini", GetSaveFolder().c_str(), std::u16string(className).c_str());
}

std::vector<u8> BuildDebugWindowIni(const DebugWindowLayout& l) {
  std::vector<u8> b;
  // The shorter length is written, so neither loop below can index past its vector.
  const u32 n = static_cast<u32>(std::min(l.widths.size(), l.order.size()));
  PutI32(&b, static_cast<i32>(dbwini::kMagic));
  for (i32 v : {l.left, l.top, l.width, l.height, static_cast<i32>(n)}) PutI32(&b, v);
  for (u32 i = 0; i < n; ++i) PutI32(&b, l.widths[i]);
  for (u32 i = 0; i < n; ++i) PutI32(&b, l.order[i]);
  const u16 crc = Crc16(b.data(), dbwini::kHeadSize, nullptr);
  // The CRC goes high byte first, unlike the fields before it, because the parser feeds these two
  // bytes into its running CRC in this order.
  b.push_back(static_cast<u8>(crc >> 8));
  b.push_back(static_cast<u8>(crc));
  return b;
}

HRESULT ParseDebugWindowIni(const u8* data, size_t size, u32 columns, DebugWindowLayout* out) {
  const auto broken = [] { return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error"); };
  if (!data || !out || columns > dbwini::kMaxColumns) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (size < dbwini::kHeadSize || static_cast<u32>(GetI32(data)) != dbwini::kMagic) return broken();
  if (static_cast<u32>(GetI32(data + 20)) != columns) return broken();
  // Each column takes 8 bytes, a width and an order entry: 3 columns need 24 + 24 + 2 = 50 bytes.
  // The exact match keeps every read below inside the buffer.
  if (size != dbwini::kHeadSize + 8ull * columns + 2) return broken();
  u16 crc = 0;
  Crc16(data, dbwini::kHeadSize, &crc);
  Crc16(data + size - 2, 2, &crc);
  if (!Crc16Checks(crc)) return broken();
  DebugWindowLayout l;
  l.left = GetI32(data + 4);
  l.top = GetI32(data + 8);
  l.width = GetI32(data + 12);
  l.height = GetI32(data + 16);
  for (u32 i = 0; i < columns; ++i) l.widths.push_back(GetI32(data + 24 + 4 * i));
  // The order entries follow all the widths; with 3 columns they start at 24 + 4 * 3 = 36.
  for (u32 i = 0; i < columns; ++i) l.order.push_back(GetI32(data + 24 + 4 * (columns + i)));
  if (!IsApplicable(l)) return broken();
  *out = std::move(l);
  return hr::Ok;
}

HRESULT SaveDebugWindowIni(const std::u16string& path, const DebugWindowLayout& layout) {
  const std::vector<u8> bytes = BuildDebugWindowIni(layout);
  if (!plat::WriteFileAtomically(path, bytes.data(), bytes.size())) {
    const u32 code = plat::GetLastError();
    TraceLog(LW_HERE, kTraceError, u"ini file open failed. : code=%u", code);
    TraceLog(LW_HERE, kTraceError, u"ini file save failed.");
    // A code of 0 would convert to a success result, so 29 takes its place and the caller still
    // sees a failure.
    return TraceLogHr(hr::FromWin32(code ? code : 29), LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT LoadDebugWindowIni(const std::u16string& path, u32 columns, DebugWindowLayout* out) {
  CRWFile file;
  if (HRESULT h = OpenSaveFolderFile(&file, path.c_str()); Failed(h)) {
    TraceLog(LW_HERE, kTraceWarning, u"ini file open failed. : %s : code=%u", path.c_str(), plat::GetLastError());
    return h;
  }
  u32 size = 0;
  HRESULT h = file.GetSize32(&size);
  std::vector<u8> bytes;
  // A record never holds more columns than a list can have.
  if (Succeeded(h) && size > dbwini::kHeadSize + 8 * dbwini::kMaxColumns + 2) h = kHrBrokenData;
  if (Succeeded(h)) {
    bytes.resize(size);
    // An empty file skips the read and fails in the parser.
    h = size ? file.Read(bytes.data(), size) : hr::Ok;
  }
  if (Succeeded(h)) h = ParseDebugWindowIni(bytes.data(), bytes.size(), columns, out);
  if (Failed(h)) TraceLog(LW_HERE, kTraceError, u"ini file load failed. : %s", path.c_str());
  return h;
}
