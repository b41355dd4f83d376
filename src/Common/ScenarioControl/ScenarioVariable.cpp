/*
 * Holds arrays of 32-bit script values, finds them by index or by name, and moves them to and from
 * a checksummed block in a file. A lookup by name goes through the attached name list to an index
 * and then through the array's own range check, since list and array can differ in extent. The
 * block stores names instead of indexes, so a value returns to whatever index its name has when it
 * is read. The array only points to its name list, which must outlive that use.
 */
#include "Common/ScenarioControl/ScenarioVariable.h"

#include <cstring>
#include <new>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"

namespace {

HRESULT Error(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

constexpr HRESULT kScenarioVariableHrBadLength = hr::FromWin32(win32err::InvalidData);  // 0x8007000D

// A move of zero bytes from the current place reports the position without changing it; both block
// functions do this first, so a handle that fails here has nothing read or written.
bool Position(plat::FileHandle file, i64* pos) { return plat::SetFilePointer(file, 0, plat::kSeekCurrent, pos); }

}  // namespace

// ---- name list ----

HRESULT CScenarioVariableNameList::Add(const char16_t* name, i32 index) {
  if (!name) return Error(LW_HERE, hr::InvalidArg);
  // emplace leaves an existing entry alone, so a duplicate name fails and keeps its first index.
  // Two names may share one index, and the index is not range-checked here.
  if (!names_.emplace(name, index).second) return Error(LW_HERE, hr::Fail);
  return hr::Ok;
}

HRESULT CScenarioVariableNameList::Remove(const char16_t* name) {
  if (!name) return Error(LW_HERE, hr::InvalidArg);
  return names_.erase(name) ? hr::Ok : hr::False;
}

i32 CScenarioVariableNameList::IndexOf(const char16_t* name) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  auto it = names_.find(name);
  if (it == names_.end()) {
    TraceLog(LW_HERE, kTraceError, u"シナリオ変数 ix=\"%s\" は存在していません。", name);
    return -1;
  }
  return it->second;
}

// The map is ordered by name, so this walks it entry by entry. The returned text belongs to the
// map key and ends with that entry.
const char16_t* CScenarioVariableNameList::NameOf(i32 index) const {
  for (const auto& [name, i] : names_)
    if (i == index) return name.c_str();
  return nullptr;
}

HRESULT CScenarioVariableNameList::CopyFrom(const CScenarioVariableNameList* other) {
  if (!other) return Error(LW_HERE, hr::InvalidArg);
  // Without this early return, clearing the list below would also empty the source.
  if (other == this) return hr::Ok;
  names_.clear();
  for (const auto& [name, index] : other->names_)
    if (!names_.emplace(name, index).second) return Error(LW_HERE, hr::Fail);
  return hr::Ok;
}

// ---- variable array ----

HRESULT CScenarioVariable::Create(u32 count, CScenarioVariableNameList* names) {
  // The upper limit keeps the byte size within 32 bits: 0x10000000 values take 0x40000000 bytes. A
  // refused count leaves the present array as it was; past this line the old values are gone, even
  // if the allocation fails.
  if (count == 0 || count > kScenarioVariableCountMax) return Error(LW_HERE, hr::InvalidArg);
  values_.reset();
  count_ = 0;
  names_ = names;
  values_.reset(new (std::nothrow) i32[count]());
  if (!values_) return Error(LW_HERE, hr::OutOfMemory);
  // Set only once the array exists, so a nonzero count means there is memory behind it.
  count_ = count;
  return hr::Ok;
}

void CScenarioVariable::Release() {
  values_.reset();
  count_ = 0;
  names_ = nullptr;
}

void CScenarioVariable::ClearAll() {
  if (count_) std::memset(values_.get(), 0, sizeof(i32) * count_);
}

i32* CScenarioVariable::At(u32 index) const {
  // Without an array the count is 0, so this test also refuses every index before Create and after
  // Release.
  if (index >= count_) {
    TraceLog(LW_HERE, kTraceError, u"シナリオ変数 ix=%u は存在していません。（インデックスが範囲外です）", index);
    return nullptr;
  }
  return values_.get() + index;
}

i32* CScenarioVariable::Find(const char16_t* name) const {
  if (!names_ || !name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto it = names_->Names().find(name);
  if (it == names_->Names().end()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // A name list may hold an index that this array does not have.
  if (it->second < 0) return nullptr;
  // The list's index is checked against this array: index 500 in an array of 500 values yields
  // null.
  return At(static_cast<u32>(it->second));
}

i32 CScenarioVariable::IndexOf(const char16_t* name) const {
  if (!names_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  return names_->IndexOf(name);
}

// Turns a pointer into the array back into its index, counted in elements: 12 bytes past the start
// is index 3. The address just past the last value already gives -1.
i32 CScenarioVariable::IndexOfAddress(const i32* value) const {
  if (!values_ || value < values_.get() || value >= values_.get() + count_) return -1;
  return static_cast<i32>(value - values_.get());
}

const char16_t* CScenarioVariable::NameOf(i32 index) const {
  if (!names_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return names_->NameOf(index);
}

u32 CScenarioVariable::GetNameCount() const {
  if (!names_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return names_->GetCount();
}

HRESULT CScenarioVariable::CopyFrom(const CScenarioVariable* other) {
  if (!other || other == this) return Error(LW_HERE, hr::InvalidArg);
  // Values are copied by position, so both arrays need the same count; the name lists are neither
  // compared nor copied.
  if (!values_ || !other->values_ || other->count_ != count_) return Error(LW_HERE, kScenarioVariableHrBadLength);
  std::memcpy(values_.get(), other->values_.get(), sizeof(i32) * count_);
  return hr::Ok;
}

// ---- "SVAR" block ----

HRESULT CScenarioVariable::WriteToFile(plat::FileHandle file, u32* written) const {
  if (!names_) return Error(LW_HERE, hr::NotReady);
  if (names_->GetCount() == 0) return Error(LW_HERE, kScenarioVariableHrBadLength);
  i64 start = 0;
  if (!Position(file, &start)) return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  std::vector<u8> head;
  // Shifting the bytes out puts the lowest first whatever the machine's byte order, matching how
  // ReadFromFile joins them.
  auto put32 = [](std::vector<u8>* v, u32 x) {
    for (int k = 0; k < 4; ++k) v->push_back(static_cast<u8>(x >> (8 * k)));
  };
  head.insert(head.end(), {'S', 'V', 'A', 'R'});
  put32(&head, names_->GetCount());
  std::vector<u8> body;
  // Each entry is the name's length in bytes, its masked code units with the low byte first, then
  // the value. A two-character name has length 4 and takes 4 + 4 + 4 = 12 bytes.
  for (const auto& [name, index] : names_->Names()) {
    put32(&body, static_cast<u32>(name.size() * 2));
    for (char16_t ch : name) {
      body.push_back(static_cast<u8>(ch) ^ fmtkey::kSvarName);
      body.push_back(static_cast<u8>(ch >> 8) ^ fmtkey::kSvarName);
    }
    // A name whose index lies outside the array is still written, with value 0, because the head
    // has already counted it.
    const i32* v = index >= 0 && static_cast<u32>(index) < count_ ? values_.get() + index : nullptr;
    put32(&body, v ? static_cast<u32>(*v) : 0);
  }
  u16 crc = 0;
  // The head is written without a checksum; the sum covers the entries alone and follows them as
  // the trailer.
  if (!WriteFileCrc16(file, head.data(), static_cast<u32>(head.size()), nullptr) ||
      !WriteFileCrc16(file, body.data(), static_cast<u32>(body.size()), &crc) || !WriteCrc16Trailer(file, crc))
    return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  if (written) *written = static_cast<u32>(head.size() + body.size() + 2);
  return hr::Ok;
}

// On failure the file stays wherever reading stopped and *read is not set, so a caller that wants
// to try again must seek back itself.
HRESULT CScenarioVariable::ReadFromFile(plat::FileHandle file, u32* read, bool assign) {
  if (assign && !names_) return Error(LW_HERE, hr::NotReady);
  i64 start = 0;
  if (!Position(file, &start)) return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  auto readFailed = [] { return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error"); };
  u8 head[8];
  if (!ReadFileCrc16(file, head, 8, nullptr)) return readFailed();
  if (std::memcmp(head, "SVAR", 4) != 0) return Error(LW_HERE, kHrBrokenData);
  const u32 count = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<u32>(head[7]) << 24);
  if (count >= kScenarioVariableCountMax) return Error(LW_HERE, kHrBrokenData);
  u16 crc = 0;
  u64 total = 8;
  // The whole block is checked before any value is assigned.
  std::vector<std::pair<std::u16string, i32>> entries;
  for (u32 i = 0; i < count; ++i) {
    u8 w[4];
    if (!ReadFileCrc16(file, w, 4, &crc)) return readFailed();
    const u32 length = w[0] | (w[1] << 8) | (w[2] << 16) | (static_cast<u32>(w[3]) << 24);
    // The length comes from the file and must be checked before the read into the fixed buffer
    // below.
    if (length > kSvarNameBytesMax) return Error(LW_HERE, kHrBrokenData);
    u8 bytes[kSvarNameBytesMax];
    if (length > 0 && !ReadFileCrc16(file, bytes, length, &crc)) return readFailed();
    std::u16string name;
    // Takes whole byte pairs only: length 4 gives two units, length 5 gives the same two, and
    // length 0 gives an empty name.
    for (u32 k = 0; k + 1 < length; k += 2)
      name += static_cast<char16_t>((bytes[k] ^ fmtkey::kSvarName) | ((bytes[k + 1] ^ fmtkey::kSvarName) << 8));
    if (!ReadFileCrc16(file, w, 4, &crc)) return readFailed();
    const i32 value = static_cast<i32>(w[0] | (w[1] << 8) | (w[2] << 16) | (static_cast<u32>(w[3]) << 24));
    total += 8 + length;
    if (assign) entries.emplace_back(std::move(name), value);
  }
  u8 trailer[2];
  // The trailer runs through the same sum as the entries, which brings an intact block to exactly
  // zero.
  if (!ReadFileCrc16(file, trailer, 2, &crc)) return readFailed();
  if (crc != 0) return Error(LW_HERE, kHrBrokenData);
  // Without assign the vector is empty and nothing is stored. Variables the block does not name
  // keep their values; an unknown name stops the loop after the entries before it have been
  // stored.
  for (const auto& [name, value] : entries) {
    i32* target = Find(name.c_str());
    if (!target) {
      TraceLog(LW_HERE, kTraceError, u"シナリオ変数 \"%s\" は無効な変数名です。", name.c_str());
      return Error(LW_HERE, kHrBrokenData);
    }
    *target = value;
  }
  if (read) *read = static_cast<u32>(total + 2);
  return hr::Ok;
}
