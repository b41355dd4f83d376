/*
 * Keeps one-bit flags packed 32 to a u32 and carries them to and from a file as CRC-checked
 * blocks; number >> 5 picks the word and number & 31 the bit in it. The class keyed by name starts
 * empty, adds a name when one of its flags is first set or when it is read back, and widens that
 * name's array on demand. The class of rows keeps the sizes given to Create and must have them
 * before it can load. Both blocks open with "SWTC", but the word after it counts entries in one
 * and payload bytes in the other.
 */
#include "Lib/user/BitSwitch.h"

#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

// Room for 64 UTF-16 units of two bytes, the longest name AddEntry accepts.
constexpr u32 kNameBytes = 128;

// Traces at the caller's position rather than its own and hands the code back, so a failure is
// traced and returned in one statement.
HRESULT Error(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01. Get32 is its
// inverse.
void Put32(u8* p, u32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}
u32 Get32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

// High byte first, unlike the other numbers of the block. The readers run the CRC over data and
// trailer together and take 0 as intact, so this order is part of the format.
HRESULT WriteTrailer(IRWFile& file, u16 crc) {
  const u8 t[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  return file.Write(t, 2);
}

}  // namespace

// ---- growable flags per file ----

const CBitSwitchDynamic::Bits* CBitSwitchDynamic::Find(const char16_t* name) const {
  if (!name) return nullptr;
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

// An unknown name or a number past the array reads as unset, and nothing is added for it. Flag 70
// is bit 6 of word 2.
bool CBitSwitchDynamic::IsSet(const char16_t* name, u32 number) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const Bits* bits = Find(name);
  if (!bits || (number >> 5) >= bits->words.size()) return false;
  return (bits->words[number >> 5] >> (number & 31)) & 1;
}

// A name already present is a failure, not a lookup. The pointer given out stays good while other
// names are added, because std::map does not move its elements; Clear ends it.
HRESULT CBitSwitchDynamic::AddEntry(const char16_t* name, Bits** out) {
  if (!name || plat::StrLen16(name) > kBitSwitchNameMax) return Error(LW_HERE, hr::InvalidArg);
  auto [it, added] = entries_.emplace(name, Bits{});
  if (!added) return Error(LW_HERE, hr::Fail);
  if (out) *out = &it->second;
  return hr::Ok;
}

// Rounds the wanted word count up to a multiple of 64 and zero-fills the new words: 3 gives 64, 65
// gives 128. An array that is long enough already is left alone with Ok, but one at the maximum is
// refused whatever is asked, so callers test the size first.
HRESULT CBitSwitchDynamic::Grow(Bits* bits, u32 words) {
  if (!bits) return Error(LW_HERE, hr::InvalidArg);
  if (bits->words.size() >= kBitSwitchWordsMax) return Error(LW_HERE, hr::Fail);
  u64 rounded = (static_cast<u64>(words) + kBitSwitchGrowWords - 1) / kBitSwitchGrowWords * kBitSwitchGrowWords;
  if (rounded > kBitSwitchWordsMax) rounded = kBitSwitchWordsMax;
  if (bits->words.size() >= rounded) return hr::Ok;
  bits->words.resize(static_cast<size_t>(rounded), 0);
  return hr::Ok;
}

HRESULT CBitSwitchDynamic::Set(const char16_t* name, u32 number) {
  if (!name) return Error(LW_HERE, hr::InvalidArg);
  // Tested before the entry is looked up or added, so a refused number leaves no empty entry
  // behind.
  if ((number >> 5) >= kBitSwitchWordsMax) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"flags of \"%s\" : flag %u lies past the last, %u", name, number,
                      kBitSwitchWordsMax * 32 - 1);
  }
  auto it = entries_.find(name);
  Bits* bits = it == entries_.end() ? nullptr : &it->second;
  HRESULT h;
  if (!bits && Failed(h = AddEntry(name, &bits))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if ((number >> 5) >= bits->words.size() && Failed(h = Grow(bits, (number >> 5) + 1)))
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  bits->words[number >> 5] |= 1u << (number & 31);
  return hr::Ok;
}

void CBitSwitchDynamic::Reset(const char16_t* name, u32 number) {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  auto it = entries_.find(name);
  if (it != entries_.end() && (number >> 5) < it->second.words.size())
    it->second.words[number >> 5] &= ~(1u << (number & 31));
}

HRESULT CBitSwitchDynamic::WriteToFile(plat::FileHandle handle) const {
  CRWFile file;
  HRESULT h = file.AttachHandle(handle);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  u8 head[8] = {'S', 'W', 'T', 'C'};
  Put32(head + 4, static_cast<u32>(entries_.size()));
  u16 crc = 0;
  if (Failed(h = file.WriteCrc16(head, 8, &crc)) || Failed(h = WriteTrailer(file, crc)))
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // An entry is a fixed record of name and byte count with its own trailer, then the flag words
  // with a second trailer. The reader can thus check the length before it allocates anything by
  // it.
  for (const auto& [name, bits] : entries_) {
    if (name.size() > kNameBytes) return Error(LW_HERE, kHrNameTooLong);
    u8 record[kNameBytes + 4] = {};
    const size_t units = name.size() < kBitSwitchNameMax ? name.size() : kBitSwitchNameMax;
    for (size_t i = 0; i < units; ++i) {
      record[2 * i] = static_cast<u8>(name[i]);
      record[2 * i + 1] = static_cast<u8>(name[i] >> 8);
    }
    const u32 bytes = static_cast<u32>(bits.words.size() * 4);
    Put32(record + kNameBytes, bytes);
    crc = 0;
    if (Failed(h = file.WriteCrc16(record, sizeof record, &crc)) || Failed(h = WriteTrailer(file, crc)))
      return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    // An entry without words writes neither data nor a second trailer; ReadFromFile skips both on
    // a byte count of 0.
    if (bytes) {
      std::vector<u8> data(bytes);
      for (size_t i = 0; i < bits.words.size(); ++i) Put32(data.data() + 4 * i, bits.words[i]);
      crc = 0;
      if (Failed(h = file.WriteCrc16(data.data(), bytes, &crc)) || Failed(h = WriteTrailer(file, crc)))
        return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
  }
  return hr::Ok;
}

HRESULT CBitSwitchDynamic::ReadFromFile(plat::FileHandle handle) {
  CRWFile file;
  HRESULT h = file.AttachHandle(handle);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // What was held is dropped before the first read. A failure further on leaves the entries read
  // so far, so the old flags are not there to fall back on.
  Clear();
  u16 crc = 0;
  u8 head[10];
  if (Failed(h = file.ReadCrc16(head, 10, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (std::memcmp(head, "SWTC", 4) != 0 || crc != 0) return Error(LW_HERE, kHrBrokenData);
  const u32 count = Get32(head + 4);
  for (u32 e = 0; e < count; ++e) {
    u8 record[kNameBytes + 6];
    crc = 0;
    if (Failed(h = file.ReadCrc16(record, sizeof record, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    const u32 bytes = Get32(record + kNameBytes);
    // One limit for writing and reading: a full array must come back.
    if (bytes > kBitSwitchWordsMax * 4 || bytes % 64 != 0) return Error(LW_HERE, kHrBrokenData);
    if (crc != 0) return Error(LW_HERE, kHrBrokenData);
    std::u16string name;
    // A name of the full 64 units has no terminator in the record, so the loop is bounded by the
    // field as well as by a zero unit.
    for (u32 i = 0; i < kBitSwitchNameMax; ++i) {
      const char16_t ch = static_cast<char16_t>(record[2 * i] | (record[2 * i + 1] << 8));
      if (!ch) break;
      name += ch;
    }
    Bits* bits = nullptr;
    // The same name twice in one block fails here, since AddEntry refuses duplicates.
    if (Failed(h = AddEntry(name.c_str(), &bits))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    if (bytes == 0) continue;
    std::vector<u8> data(bytes + 2);
    crc = 0;
    if (Failed(h = file.ReadCrc16(data.data(), bytes + 2, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    if (crc != 0) return Error(LW_HERE, kHrBrokenData);
    bits->words.resize(bytes / 4);
    for (u32 i = 0; i < bytes / 4; ++i) bits->words[i] = Get32(data.data() + 4 * i);
  }
  return hr::Ok;
}

// ---- fixed rows ----

bool CBitSwitch::Create(const u32* bitsPerRow, u32 rows) {
  if (!bitsPerRow || rows == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  rows_.assign(rows, {});
  // Sizes round up to whole words: 33 bits take 2 words. The sum is made in 64 bits so that a size
  // near the u32 limit does not wrap.
  for (u32 r = 0; r < rows; ++r) rows_[r].assign((static_cast<u64>(bitsPerRow[r]) + 31) / 32, 0);
  return true;
}

void CBitSwitch::Release() { rows_.clear(); }

// Compares words, not the bit count given to Create: a row made for 33 bits accepts numbers up to
// 63.
bool CBitSwitch::InRange(u32 row, u32 number) const {
  if (row < rows_.size() && (number >> 5) < rows_[row].size()) return true;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

void CBitSwitch::CapacityMessage(u32 row, u32 number) const {
  TraceLog(LW_HERE, kTraceError, u"error");
  LogMessageBox(LW_HERE, nullptr, mb::IconError, u"フラグ管理",
                u"指定されたフラグを管理する為の容量が足りません。\nフラグ管理領域を増設する必要があります。\nfile=%u, number=%u",
                row, number);
}

bool CBitSwitch::IsSet(u32 row, u32 number) const {
  if (!InRange(row, number)) {
    CapacityMessage(row, number);
    return false;
  }
  return (rows_[row][number >> 5] >> (number & 31)) & 1;
}

void CBitSwitch::Set(u32 row, u32 number) {
  if (!InRange(row, number)) return CapacityMessage(row, number);
  rows_[row][number >> 5] |= 1u << (number & 31);
}

void CBitSwitch::Clear(u32 row, u32 number) {
  if (!InRange(row, number)) return CapacityMessage(row, number);
  rows_[row][number >> 5] &= ~(1u << (number & 31));
}

void CBitSwitch::SetAll() {
  for (auto& r : rows_) std::fill(r.begin(), r.end(), 0xFFFFFFFFu);
}

void CBitSwitch::ClearAll() {
  for (auto& r : rows_) std::fill(r.begin(), r.end(), 0u);
}

// All rows go out as one run of words under a single CRC. Row lengths are not stored, just the
// total, so the rows alone say how the words are divided.
bool CBitSwitch::WriteToFile(plat::FileHandle file) const {
  std::vector<u8> out = {'S', 'W', 'T', 'C', 0, 0, 0, 0};
  for (const auto& r : rows_)
    for (u32 w : r)
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<u8>(w >> (8 * k)));
  Put32(out.data() + 4, static_cast<u32>(out.size() - 8));
  u16 crc = 0;
  if (!WriteFileCrc16(file, out.data(), static_cast<u32>(out.size()), &crc) || !WriteCrc16Trailer(file, crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool CBitSwitch::ReadFromFile(plat::FileHandle file) {
  u32 total = 0;
  for (const auto& r : rows_) total += static_cast<u32>(r.size() * 4);
  std::vector<u8> in(8 + total + 2);
  u16 crc = 0;
  // One CRC runs through both reads, header included. The stored total must equal that of the
  // present rows, so Create with the same layout comes first. The rows are filled after every
  // check has passed, and a failure leaves them as they were.
  if (!ReadFileCrc16(file, in.data(), 8, &crc) || std::memcmp(in.data(), "SWTC", 4) != 0 || Get32(in.data() + 4) != total ||
      !ReadFileCrc16(file, in.data() + 8, total + 2, &crc) || crc != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const u8* p = in.data() + 8;
  for (auto& r : rows_)
    for (u32& w : r) w = Get32(p), p += 4;
  return true;
}
