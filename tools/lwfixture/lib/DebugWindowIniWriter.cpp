/*
 * Lays the record out field by field, low byte first, with two zero bytes at the end, and Seal()
 * then overwrites those two with the CRC of the fixed head. Patched widths or order entries leave
 * that CRC valid, since it stops before them.
 */
#include "lwfixture/lib/DebugWindowIniWriter.h"

#include "Lib/app/CRC.h"

namespace lwfix {

DebugWindowIniImage DebugWindowIniImage::Of(const DebugWindowIniParams& p) {
  DebugWindowIniImage out;
  FixtureImage& im = out.image_;
  out.columns_ = static_cast<u32>(p.widths.size());
  im.AppendTag({'D', 'B', 'L', 'W'});
  for (i32 v : {p.left, p.top, p.width, p.height}) im.AppendU32(static_cast<u32>(v));
  im.AppendU32(out.columns_);
  for (i32 w : p.widths) im.AppendU32(static_cast<u32>(w));
  // The order list always gets as many entries as there are widths: missing ones become 0, surplus
  // ones are dropped.
  for (u32 i = 0; i < out.columns_; ++i) im.AppendU32(i < p.order.size() ? static_cast<u32>(p.order[i]) : 0);
  im.AppendU16(0);
  out.Seal();
  return out;
}

void DebugWindowIniImage::Seal() {
  std::vector<u8>& b = image_.Bytes();
  // An image cut below 26 bytes has no room for head and trailer and stays as it is.
  if (b.size() < kWidthsOffset + 2) return;
  const u16 crc = Crc16(b.data(), static_cast<u32>(kWidthsOffset), nullptr);
  b[b.size() - 2] = static_cast<u8>(crc >> 8);
  b[b.size() - 1] = static_cast<u8>(crc);
}

}  // namespace lwfix
