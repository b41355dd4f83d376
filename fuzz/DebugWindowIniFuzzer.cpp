// The debug windows' layout record on arbitrary bytes, its CRC patched when
// the first byte asks for it and the column count taken from the record
// itself, so the checks of widths and order behind the CRC are reached.
// What a read accepts must be a layout a list can take, and written again
// it must give the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ChecksumPatch.h"
#include "Common/DebugControl/DebugWindowIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  std::vector<u8> bytes;
  const bool patch = fuzzcrc::SplitInput(data, size, &bytes);
  if (patch && bytes.size() >= dbwini::kHeadSize + 2) {
    fuzzcrc::PutTrailer(bytes, bytes.size() - 2, Crc16(bytes.data(), dbwini::kHeadSize, nullptr));
  }
  const u32 columns = fuzzcrc::GetU32(bytes, 20) % (dbwini::kMaxColumns + 1);
  DebugWindowLayout layout;
  if (Failed(ParseDebugWindowIni(bytes.data(), bytes.size(), columns, &layout))) return 0;
  if (layout.width <= 0 || layout.height <= 0 || layout.widths.size() != columns) std::abort();
  for (i32 w : layout.widths)
    if (w < 0 || w > dbwini::kMaxColumnWidth) std::abort();
  std::vector<i32> order = layout.order;
  std::sort(order.begin(), order.end());
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] != static_cast<i32>(i)) std::abort();
  // The trailer aside (fuzz builds may skip the CRC check), the bytes come back.
  const std::vector<u8> again = BuildDebugWindowIni(layout);
  if (again.size() != bytes.size() || !std::equal(again.begin(), again.end() - 2, bytes.begin())) std::abort();
  return 0;
}
