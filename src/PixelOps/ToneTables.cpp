// Identity, gamma and levels tables.
#include "PixelOps/ToneTables.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<u8, 256> MakeIdentity() {
  std::array<u8, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<u8>(i);
  return t;
}
constexpr std::array<u8, 256> kIdentity = MakeIdentity();

}  // namespace

const u8* IdentityTable() { return kIdentity.data(); }

bool MakeGammaTable(u8* table, double gamma, const u8* source) {
  if (!table) return false;
  if (gamma == 0.0) {
    for (int i = 0; i < 256; ++i) table[i] = 0;
    return true;
  }
  const double e = 1.0 / gamma;
  const u8* s = source ? source : table;
  for (int i = 0; i < 256; ++i) {
    const double y = std::pow(s[i] / 255.0, e) * 255.0;
    // Curves outside the defined domain (negative gamma, NaN) still give bytes.
    table[i] = static_cast<u8>(std::isfinite(y) && y > 0.0 ? static_cast<i32>(std::fmin(y, 255.0)) : 0);
  }
  return true;
}

bool MakeLevelsTable(u8* table, i32 low, i32 high, const u8* source) {
  if (!table) return false;
  const u8* s = source ? source : table;
  if (low == high) {
    // No slope exists for an empty range: a hard step at low, never a
    // division by zero.
    for (int i = 0; i < 256; ++i) table[i] = s[i] > low ? 255 : 0;
    return true;
  }
  const i32 slope = static_cast<i32>(0xFF0000 / (static_cast<i64>(high) - low));
  // A range given from high to low falls from 255 instead of rising from 0.
  const i64 bias = slope < 0 ? 255 : 0;
  for (int i = 0; i < 256; ++i) {
    const i64 v = (((static_cast<i64>(s[i]) - low) * slope) >> 16) + bias;
    table[i] = static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return true;
}
