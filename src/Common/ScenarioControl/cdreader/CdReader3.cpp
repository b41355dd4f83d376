/*
 * Loads a scrambled scenario file into one block and reads records and parameters from it through
 * a separate cursor. CCdReader3Factor owns the block: three label tables, then the command section
 * D and the pool E, packed without their CRC trailers. CCdReader31 borrows a loaded file and keeps
 * its own record and pool positions, so several cursors can read one file. Label names and the
 * string functions are unscrambled with a key byte, the names once at load and the strings at each
 * read.
 */
#include "Common/ScenarioControl/cdreader/CdReader3.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"

namespace {

constexpr u32 kBlockHeader = kScenarioHeaderSize + 2;
// The key byte repeated four times, so one XOR of a u32 equals an XOR of each of its bytes: a byte
// of 0x12 would give 0x12121212.
constexpr u32 kScenarioKey4 = 0x01010101u * fmtkey::kScenario;

u32 Rd32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }
u16 Rd16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

HRESULT CdReader3Broken(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return kHrBrokenData;
}

}  // namespace

void CCdReader3Factor::Init() {
  block_.reset();
  blockSize_ = 0;
  // The labels' name pointers and d_ and e_ all point into the block, so they must go together
  // with it.
  tableA_.clear();
  tableB_.clear();
  tableC_.clear();
  d_ = e_ = nullptr;
  sizeD_ = sizeE_ = 0;
}

void CCdReader3Factor::Clear() { Init(); }

HRESULT CCdReader3Factor::Unsupported(u32) {
  Clear();
  return hr::NotImpl;
}

HRESULT CCdReader3Factor::Load(plat::FileHandle file, u32 size) {
  Clear();
  // A file shorter than its header (an empty one too) ends before it: what
  // lies behind it in an archive is another file's.
  if (size < kBlockHeader) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::HandleEof;
  }
  u8 header[kBlockHeader];
  u16 crc = 0;
  if (!ReadFileCrc16(file, header, kBlockHeader, &crc)) {
    HRESULT h = plat::HResultFromLastError();
    TraceLog(LW_HERE, kTraceError, u"error");
    return Failed(h) ? h : hr::Fail;
  }
  // The sizes below are used only once the header's CRC holds.
  if (!Crc16Checks(crc)) return CdReader3Broken(LW_HERE);
  // Bound the whole read by the header's sizes and the file's size before
  // allocating anything; the sizes are summed in 64 bits.
  u64 total = kBlockHeader;
  // The offsets step over the counts: i = 0, 1, 2 read the table sizes at 12, 20 and 28, and i =
  // 3, 4 read D and E at 32 and 36. Every section has a 2-byte trailer here, even an empty one.
  for (int i = 0; i < 5; ++i) total += static_cast<u64>(Rd32(header + (i < 3 ? 12 + 8 * i : 32 + 4 * (i - 3)))) + 2;
  // A file cut short after its header ends in a short read.
  if (total > size) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::HandleEof;
  }
  std::unique_ptr<u8[]> bytes(new (std::nothrow) u8[total]);
  if (!bytes) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  std::memcpy(bytes.get(), header, kBlockHeader);
  u32 rest = static_cast<u32>(total - kBlockHeader);
  // No CRC is asked for, because LoadFromMemory checks each section on its own.
  if (rest > 0 && !ReadFileCrc16(file, bytes.get() + kBlockHeader, rest, nullptr)) {
    HRESULT h = plat::HResultFromLastError();
    TraceLog(LW_HERE, kTraceError, u"error");
    return Failed(h) ? h : hr::Fail;
  }
  HRESULT h = LoadFromMemory(bytes.get(), static_cast<u32>(total));
  if (Failed(h)) return h;
  // The handle is closed only on success; after any failure it still belongs to the caller.
  plat::CloseFile(file);
  return hr::Ok;
}

HRESULT CCdReader3Factor::LoadFromMemory(const u8* data, u32 size) {
  Clear();
  if (!data || size < kBlockHeader) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::HandleEof;
  }
  if (!Crc16Checks(Crc16(data, kBlockHeader, nullptr))) return CdReader3Broken(LW_HERE);
  CdHeader hd;
  hd.magic = Rd32(data);
  hd.version = Rd32(data + 4);
  hd.countA = Rd32(data + 8), hd.sizeA = Rd32(data + 12);
  hd.countB = Rd32(data + 16), hd.sizeB = Rd32(data + 20);
  hd.countC = Rd32(data + 24), hd.sizeC = Rd32(data + 28);
  hd.sizeD = Rd32(data + 32), hd.sizeE = Rd32(data + 36);
  if (hd.magic != kScenarioMagic || hd.version != kScenarioVersion) return CdReader3Broken(LW_HERE);
  // Each label record takes at least 8 bytes of its table.
  if (static_cast<u64>(hd.countA) * 8 > hd.sizeA || static_cast<u64>(hd.countB) * 8 > hd.sizeB ||
      static_cast<u64>(hd.countC) * 8 > hd.sizeC)
    return CdReader3Broken(LW_HERE);
  const u64 body = static_cast<u64>(hd.sizeA) + hd.sizeB + hd.sizeC + hd.sizeD + hd.sizeE;
  // The 10 is five trailers of 2 bytes each.
  if (kBlockHeader + body + 10 > size) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::HandleEof;
  }

  // The sections are followed by one zeroed record, so that a record read
  // at any cursor position up to the end of the command section (which need
  // not hold whole records) stays inside the block.
  std::unique_ptr<u8[]> block(new (std::nothrow) u8[body + kScenarioRecordSize]());
  if (!block) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  const u8* in = data + kBlockHeader;
  u8* out = block.get();
  const u32 counts[3] = {hd.countA, hd.countB, hd.countC};
  const u32 sizes[3] = {hd.sizeA, hd.sizeB, hd.sizeC};
  std::vector<CdLabel>* tables[3] = {&tableA_, &tableB_, &tableC_};
  for (int t = 0; t < 3; ++t) {
    // The members are filled before the later sections are checked, so each failure from here on
    // must clear them, or labels would point into a freed block.
    HRESULT h = ParseTable(in, counts[t], sizes[t], out, tables[t]);
    if (Failed(h)) {
      Clear();
      return h;
    }
    in += sizes[t] + 2;
    // The input skips the trailer and the output does not: a table of 20 bytes moves `in` by 22
    // and `out` by 20.
    out += sizes[t];
  }
  const u32 sections[2] = {hd.sizeD, hd.sizeE};
  u8* starts[2] = {out, out + hd.sizeD};
  for (int s = 0; s < 2; ++s) {
    if (!Crc16Checks(Crc16(in, sections[s] + 2, nullptr))) {
      Clear();
      return CdReader3Broken(LW_HERE);
    }
    std::memcpy(starts[s], in, sections[s]);
    in += sections[s] + 2;
  }
  // Moving the pointer leaves the memory where it is, so the label names already pointing into it
  // stay valid. blockSize_ leaves out the spare zeroed record.
  block_ = std::move(block);
  blockSize_ = static_cast<u32>(body);
  d_ = starts[0];
  e_ = starts[1];
  sizeD_ = hd.sizeD;
  sizeE_ = hd.sizeE;
  return hr::Ok;
}

// Copies one label table into place, unscrambling lengths and names; every
// record must lie inside the table. Label values are taken as they are: a
// cursor moved to one past the command section's end goes to its start.
HRESULT CCdReader3Factor::ParseTable(const u8* stored, u32 count, u32 size, u8* out,
                                     std::vector<CdLabel>* table) {
  std::memcpy(out, stored, size);
  table->clear();
  table->reserve(count);
  u16 crc = 0;
  u32 at = 0;
  for (u32 i = 0; i < count; ++i) {
    if (size - at < 8) return CdReader3Broken(LW_HERE);
    u8* rec = out + at;
    const u32 value = Rd32(rec);
    const u32 length = Rd32(rec + 4) ^ kScenarioKey4;
    // The first test cannot wrap, since at least 8 bytes are known to remain. It must come before
    // the name is touched, as the loop below writes in place.
    if (length > size - at - 8 || length > kScenarioLabelMax) return CdReader3Broken(LW_HERE);
    rec[4] = static_cast<u8>(length), rec[5] = static_cast<u8>(length >> 8);
    rec[6] = static_cast<u8>(length >> 16), rec[7] = static_cast<u8>(length >> 24);
    for (u32 k = 0; k < length; ++k) rec[8 + k] ^= fmtkey::kScenario;
    // The CRC runs over the plain bytes, so the length and name must be unscrambled first. It
    // carries on from record to record and ends with the stored trailer.
    Crc16(rec, 8 + length, &crc);
    // The name has no terminator, and the next record follows directly; use it only with its
    // length.
    table->push_back({value, length, reinterpret_cast<const char*>(rec + 8)});
    at += 8 + length;
  }
  Crc16(stored + size, 2, &crc);
  if (!Crc16Checks(crc)) return CdReader3Broken(LW_HERE);
  return hr::Ok;
}

i32 CCdReader3Factor::FindLabel(const CdLabel* table, u32 count, const char16_t* name) {
  if (!table || count == 0 || !name) return -1;
  std::string key = plat::Utf16ToCp932(name);
  // No stored name is longer than this, so a longer search name is compared by its first
  // kScenarioLabelMax bytes.
  if (key.size() > kScenarioLabelMax) key.resize(kScenarioLabelMax);
  i64 lo = 0, hi = static_cast<i64>(count) - 1;
  while (lo <= hi) {
    const i64 mid = (lo + hi) / 2;
    const CdLabel& rec = table[mid];
    const u32 n = std::min<u32>(rec.length, static_cast<u32>(key.size()));
    int c = std::memcmp(rec.name, key.data(), n);
    if (c == 0) c = rec.length < key.size() ? -1 : (rec.length > key.size() ? 1 : 0);
    // The answer is the label's value, not its index in the table as in CCdReader2::FindLabel. The
    // table must be sorted by bytes, with the shorter name first.
    if (c == 0) return static_cast<i32>(rec.value);
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// ---- cursor ----

void CCdReader31::Bind(const CCdReader3Factor* file) {
  // A file that is not loaded counts as none, and the cursor then acts as if at its end. The file
  // is not owned and must outlive the binding; after it is loaded again, bind again, since the old
  // positions mean nothing in the new data.
  file_ = file && file->IsLoaded() ? file : nullptr;
  record_ = 0;
  pool_ = 0;
  latched_ = 0;
}

void CCdReader31::Unbind() { Bind(nullptr); }

int CCdReader31::NextRecord() {
  if (!file_) return 1;
  // Latched before the cursor moves, so the caller sees the word of the record just passed. At the
  // end it is cleared, so the last record's word is not seen this way.
  latched_ = Word0();
  record_ += kScenarioRecordSize;
  if (record_ >= file_->SizeD()) {
    record_ = 0;
    latched_ = 0;
    return 1;
  }
  return 0;
}

void CCdReader31::SeekRecord(u32 offset) {
  // An offset equal to SizeD is kept: AtEnd is then true, the fields read as 0, and the next
  // NextRecord wraps to the start.
  if (!file_ || offset > file_->SizeD()) offset = 0;
  record_ = offset;
}

bool CCdReader31::AtEnd() const { return !file_ || record_ >= file_->SizeD(); }

// `at` counts bytes within the record. If the section ends inside the record, the read runs on
// into the pool or the zeroed record behind it.
u16 CCdReader31::Field16(u32 at) const { return AtEnd() ? 0 : Rd16(file_->StartD() + record_ + at); }

u32 CCdReader31::Value() const { return AtEnd() ? 0 : Rd32(file_->StartD() + record_ + 4); }

// There is no end test here: with the cursor at SizeD the address lies just past the commands,
// still inside the block. It is valid only while the file stays loaded.
const u8* CCdReader31::AuxAddress() const { return file_ ? file_->StartD() + record_ + 2 : nullptr; }

bool CCdReader31::SeekPool(u32 offset) {
  // Keeps pool_ <= SizeE, which the subtractions in the pool reads depend on.
  if (!file_ || offset > file_->SizeE()) return false;
  pool_ = offset;
  return true;
}

bool CCdReader31::ReadString(char* buffer, u32 n) {
  // The buffer needs n + 1 bytes. On failure it becomes an empty string and the pool position
  // stays.
  if (!file_ || n > file_->SizeE() - pool_) {
    if (buffer) buffer[0] = 0;
    return false;
  }
  const u8* p = file_->StartE() + pool_;
  for (u32 i = 0; i < n; ++i) buffer[i] = static_cast<char>(p[i] ^ fmtkey::kScenario);
  buffer[n] = 0;
  pool_ += n;
  return true;
}

bool CCdReader31::ReadString(std::string* out, u32 n) {
  out->clear();
  if (!file_ || n > file_->SizeE() - pool_) return false;
  out->resize(n);
  const u8* p = file_->StartE() + pool_;
  for (u32 i = 0; i < n; ++i) (*out)[i] = static_cast<char>(p[i] ^ fmtkey::kScenario);
  pool_ += n;
  return true;
}

u32 CCdReader31::CountRecords(u16 word) const {
  if (!file_) return 0;
  u32 n = 0;
  // Counts from the cursor without moving it, and stops at the first record with another word.
  for (u32 at = record_; at < file_->SizeD(); at += kScenarioRecordSize, ++n)
    if (Rd16(file_->StartD() + at) != word) break;
  return n;
}

const u8* CCdReader31::ReadBlock(u32* outLength) {
  if (outLength) *outLength = 0;
  if (!file_ || file_->SizeE() - pool_ < 4) return nullptr;
  const u8* at = file_->StartE() + pool_;
  const u32 n = Rd32(at);
  if (n > file_->SizeE() - pool_ - 4) return nullptr;
  // With pool_ at 10 and n = 6, the position becomes 20 and the data starts at 14. The bytes are
  // handed out as stored, inside the file's block.
  pool_ += 4 + n;
  if (outLength) *outLength = n;
  // Null with length 0 stands for an empty block as well as a failed read, but only the empty
  // block moves the position, by 4.
  return n == 0 ? nullptr : at + 4;
}

HRESULT CCdReader31::ReadScrambledString(u8 key, char16_t* out, u32 capacity, u32* needed) {
  if (needed) *needed = 0;
  if (!file_ || file_->SizeE() - pool_ < 4) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  const u8* at = file_->StartE() + pool_;
  u8 word[4];
  for (int i = 0; i < 4; ++i) word[i] = static_cast<u8>(at[i] ^ key);
  const u32 n = Rd32(word);
  if (n > file_->SizeE() - pool_ - 4) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  std::string text;
  // Only every second stored byte is text, so n = 6 gives the bytes at 0, 2 and 4. The length
  // still counts the skipped ones.
  for (u32 i = 0; i < n; i += 2) text.push_back(static_cast<char>(at[4 + i] ^ key));
  const std::u16string wide = plat::Cp932ToUtf16(text);
  // Set before the capacity test, so a call with a null `out` still learns the size, terminator
  // included.
  if (needed) *needed = static_cast<u32>(wide.size() + 1);
  if (!out || capacity < wide.size() + 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  // The position moves only on success, so after a buffer that was too small the same call can be
  // repeated with a larger one.
  pool_ += 4 + n;
  return hr::Ok;
}
