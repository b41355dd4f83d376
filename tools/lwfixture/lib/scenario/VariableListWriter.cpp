/*
 * Turns variable lines into entries, and entries into the bytes of the list file. The file is a
 * plain 32-byte header, then one scrambled record per entry, then a CRC. That CRC starts over the
 * header and runs on through each record before it is scrambled, so the order of these steps is
 * part of the format.
 */
#include "lwfixture/lib/scenario/VariableListWriter.h"

#include <sstream>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "platform/base/Text.h"

namespace lwfix {
namespace {

// XOR with the key, then a rotation left by one bit: an XOR result of 0x81 comes out as 0x03.
u8 Scramble(u8 p) {
  const u8 x = static_cast<u8>(p ^ fmtkey::kVariableList);
  return static_cast<u8>((x << 1) | (x >> 7));
}

void VariableListWriterPut32(std::vector<u8>* v, u32 x) {
  for (int k = 0; k < 4; ++k) v->push_back(static_cast<u8>(x >> (8 * k)));
}

}  // namespace

std::vector<u8> WriteVariableList(const std::vector<VariableListEntry>& entries, const VariableListKnobs& knobs) {
  std::vector<u8> out;
  VariableListWriterPut32(&out, knobs.magic.value_or(0x00524156));  // 'V','A','R',0
  VariableListWriterPut32(&out, knobs.version.value_or(0x00010000));
  VariableListWriterPut32(&out, 0);
  VariableListWriterPut32(&out, 0);
  VariableListWriterPut32(&out, knobs.count.value_or(static_cast<u32>(entries.size())));
  // Three zero words bring the header to eight words, 32 bytes.
  for (int i = 0; i < 3; ++i) VariableListWriterPut32(&out, 0);
  u16 crc = Crc16(out.data(), static_cast<u32>(out.size()), nullptr);
  for (const auto& e : entries) {
    std::vector<u8> plain;
    const std::string name = plat::Utf16ToCp932(plat::Utf8ToUtf16(e.name));
    VariableListWriterPut32(&plain, e.id);
    VariableListWriterPut32(&plain, static_cast<u32>(name.size()));
    plain.insert(plain.end(), name.begin(), name.end());
    Crc16(plain.data(), static_cast<u32>(plain.size()), &crc);
    for (u8 b : plain) out.push_back(Scramble(b));
  }
  // High byte first, unlike the little-endian fields before it.
  out.push_back(static_cast<u8>(crc >> 8));
  out.push_back(static_cast<u8>(crc));
  // Done last, so the offset may also hit the CRC itself; a negative or too large offset changes
  // nothing.
  if (knobs.flipByte >= 0 && static_cast<size_t>(knobs.flipByte) < out.size()) out[knobs.flipByte] ^= 0x40;
  return out;
}

bool ParseVariableList(const std::string& text, std::vector<VariableListEntry>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  size_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream words(line);
    std::string kind, name;
    u32 index = 0;
    if (!(words >> kind) || kind[0] == '#') continue;
    if ((kind != "global" && kind != "local") || !(words >> index >> name)) {
      if (error) *error = "line " + std::to_string(lineNo) + ": expected global|local <index> <name>";
      return false;
    }
    // "local 5 x" gets id 0x8005, "global 5 x" id 5. Entries are appended, so what out held before
    // stays.
    out->push_back({name, kind == "local" ? 0x8000 + index : index});
  }
  return true;
}

}  // namespace lwfix
