// A picture's mosaic areas ("MOZ0" block) on arbitrary bytes, with its
// checks patched when the first byte asks for it (bit 0), so the records
// behind them are reached. A block that loads is written back and read
// again to the same areas, then copied into a drawing-time list moved,
// scaled and turned by amounts the first byte picks.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/Mosaic.h"

namespace {

// The byte order of an index entry's check, as the library's own writer
// stores it: learnt once from a block it writes, so the patching below
// follows the format wherever the writer goes.
bool EntryCheckLowFirst() {
  static const bool lowFirst = [] {
    CMosaicArea one;
    const i32 values[4] = {1, 2, 3, 4};
    one.AddArea(mosaic::kRectangle, values);
    const int fd = memfd_create("moz", 0);
    if (fd < 0) return true;
    std::vector<u8> b(mosaic::kHeaderSize + mosaic::kIndexEntrySize + 2 + mosaic::kRecordSize);
    bool low = true;
    if (one.SaveToHandle(fd) == mosaic::kOk && pread(fd, b.data(), b.size(), 0) == static_cast<ssize_t>(b.size())) {
      const u16 crc = Crc16(b.data() + b.size() - mosaic::kRecordSize, mosaic::kRecordSize, nullptr);
      low = b[mosaic::kHeaderSize + 5] == static_cast<u8>(crc);
    }
    close(fd);
    return low;
  }();
  return lowFirst;
}

u32 GetU32(const std::vector<u8>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

void Patch(std::vector<u8>& b) {
  using namespace mosaic;
  if (b.size() < kHeaderSize) return;
  const u32 count = GetU32(b, 4);
  if (count > kMaxAreas) return;
  const size_t headerEnd = kHeaderSize + size_t{kIndexEntrySize} * count + 2;
  if (b.size() < headerEnd) return;
  for (u32 i = 0; i < count; ++i) {
    u8* e = b.data() + kHeaderSize + size_t{kIndexEntrySize} * i;
    const u32 offset = GetU32(b, kHeaderSize + size_t{kIndexEntrySize} * i + 1);
    if (offset >= b.size() || b.size() - offset < kRecordSize) continue;
    const u16 crc = Crc16(b.data() + offset, kRecordSize, nullptr);
    e[5] = static_cast<u8>(EntryCheckLowFirst() ? crc : crc >> 8);
    e[6] = static_cast<u8>(EntryCheckLowFirst() ? crc >> 8 : crc);
  }
  const u16 crc = Crc16(b.data(), static_cast<u32>(headerEnd - 2), nullptr);
  b[headerEnd - 2] = static_cast<u8>(crc >> 8);
  b[headerEnd - 1] = static_cast<u8>(crc);
}

bool SameAreas(const CMosaicArea& a, const CMosaicArea& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (u32 i = 0; i < a.GetCount(); ++i) {
    const CMosaicArea::Entry *x = a.GetEntry(i), *y = b.GetEntry(i);
    if (x->kind != y->kind || std::memcmp(x->values, y->values, sizeof(x->values)) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  const u8 knobs = data[0];
  std::vector<u8> bytes(data + 1, data + size);
  if (knobs & 1) Patch(bytes);
  CMosaicArea areas;
  if (areas.LoadFromMemory(bytes.data(), static_cast<u32>(bytes.size())) != mosaic::kOk) return 0;
  if (areas.GetCount() > mosaic::kMaxAreas) __builtin_trap();

  const int fd = memfd_create("moz", 0);
  if (fd < 0) return 0;
  CMosaicArea again;
  if (areas.SaveToHandle(fd) != mosaic::kOk || lseek(fd, 0, SEEK_SET) != 0 || again.LoadFromHandle(fd) != mosaic::kOk ||
      !SameAreas(areas, again))
    __builtin_trap();
  close(fd);

  for (u32 i = 0; i < areas.GetCount(); ++i) {
    MosaicArea a;
    a.kind = areas.GetEntry(i)->kind;
    std::memcpy(a.values, areas.GetEntry(i)->values, sizeof(a.values));
    (void)MosaicBounds(a);
    (void)FormatMosaicArea(a);
    GrowMosaicArea(&a, (knobs & 2) ? INT32_MAX : -7, (knobs & 4) ? INT32_MIN : 5);
  }
  (void)areas.HitTest(640, 360);

  COxMosaicArea frame, moved;
  if (frame.Create(64, 1280, 720) != mosaic::kOk || moved.Create(64, 1280, 720) != mosaic::kOk) return 0;
  const Rect clip{0, 0, 1280, 720};
  (void)frame.SetFromMosaicArea(&areas, (knobs & 8) ? &clip : nullptr);
  const i32 shift = (knobs & 16) ? INT32_MAX / 2 : -100;
  const float scale = (knobs & 32) ? 1e30f : 0.5f, angle = (knobs & 64) ? NAN : 0.7f;
  (void)AppendMosaicAreasOffset(&moved, &frame, &clip, shift, -shift);
  (void)AppendMosaicAreasTransformed(&moved, &frame, (knobs & 128) ? nullptr : &clip, shift, 3, 640.0f, 360.0f, scale,
                                     2.0f, angle);
  return 0;
}
