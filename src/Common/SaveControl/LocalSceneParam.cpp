/*
 * Keeps the script position and display settings of each script thread as a record, and writes and
 * reads these records as checksummed little-endian blocks. A list owns one main record, for the
 * root thread with path {0}, and a collection of further records keyed by their number paths; its
 * title, name and jump methods act on the main record. In a save, the list's count block comes
 * first, then the main record and the others, each as an "LSNP" block followed by its call stack.
 * Reading checks sizes, checksums and value ranges, and builds a separate list that replaces the
 * current one only when everything has been accepted.
 */
#include "Common/SaveControl/LocalSceneParam.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "Common/SaveControl/SaveDataChunk.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

// The tags open the record block, the call stack header and the list's chunk in this order; the
// readers refuse data that carries another tag at that place.
constexpr u32 kTagLSNP = SaveTag("LSNP");
constexpr u32 kTagCLST = SaveTag("CLST");
constexpr u32 kTagLSLh = SaveTag("LSLh");

// A byte cursor over a block in memory, little-endian.
class BlockWriter {
 public:
  // No bounds are kept: the caller must supply a buffer large enough for everything it writes. The
  // same holds for BlockReader, whose callers read a block of fixed size before they parse it.
  explicit BlockWriter(u8* p) : p_(p) {}
  void U8(u8 v) { *p_++ = v; }
  // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
  void U16(u16 v) { U8(static_cast<u8>(v)), U8(static_cast<u8>(v >> 8)); }
  void U32(u32 v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<u8>(v >> (8 * i)));
  }
  void Units(const char16_t* s, u32 n) {
    for (u32 i = 0; i < n; ++i) U16(s[i]);
  }
  void Bytes(const u8* s, u32 n) {
    std::memcpy(p_, s, n);
    p_ += n;
  }
  u8* At() const { return p_; }

 private:
  u8* p_;
};

class BlockReader {
 public:
  explicit BlockReader(const u8* p) : p_(p) {}
  u8 U8() { return *p_++; }
  u16 U16() {
    const u16 v = static_cast<u16>(p_[0] | p_[1] << 8);
    p_ += 2;
    return v;
  }
  u32 U32() {
    // The top byte is widened to unsigned before the shift, because shifting it as an int could
    // reach the sign bit.
    const u32 v = p_[0] | p_[1] << 8 | p_[2] << 16 | static_cast<u32>(p_[3]) << 24;
    p_ += 4;
    return v;
  }
  // Fills the first n units of a field; the rest of the field keeps its contents.
  void Units(char16_t* s, u32 n) {
    for (u32 i = 0; i < n; ++i) s[i] = U16();
  }
  void Bytes(u8* s, u32 n) {
    std::memcpy(s, p_, n);
    p_ += n;
  }

 private:
  const u8* p_;
};

// Copies a whole name when it fits what a saved block keeps. The name may
// be the field itself (a thread reopening its own record's file).
HRESULT StoreName(char16_t* field, const char16_t* name) {
  const size_t n = name ? plat::StrLen16(name) : 0;
  // Tested before anything is written, so a name that is too long leaves the field as it was. A
  // null name counts as empty and clears the field.
  if (n > kSceneStoredNameUnits) return kHrNameTooLong;
  if (name == field) return hr::Ok;
  // The source may overlap the field, for example a tail of the same name, so memmove is needed
  // here.
  if (n) std::memmove(field, name, n * sizeof(char16_t));
  // The rest is zeroed up to the full capacity, beyond the units a block stores. Reading a block
  // leaves that tail alone, so the zeros set here go on ending the name.
  std::fill(field + n, field + kSceneNameCapacity, u'\0');
  return hr::Ok;
}

bool NameFits(const char16_t* name) { return !name || plat::StrLen16(name) <= kSceneStoredNameUnits; }

// Does not test the length: the text must be shorter than the capacity to stay terminated. It is
// called with short literals only.
void SetField(char16_t* field, u32 capacity, std::u16string_view text) {
  std::fill(field, field + capacity, u'\0');
  std::copy(text.begin(), text.end(), field);
}

// Gives the full capacity when no terminator is found, so that an unterminated field counts as too
// long instead of being read past its end.
size_t UnitsIn(const char16_t* field) { return std::find(field, field + kSceneNameCapacity, u'\0') - field; }

// The last two bytes of the block are reserved for the checksum over the n - 2 bytes before them,
// so the caller fills only those.
HRESULT WriteBlock(IRWFile* file, u8* block, u32 n) {
  u16 crc = 0;
  Crc16(block, n - 2, &crc);
  // High byte first, unlike the other values: a checksum of 0x1234 is stored as 12 34. Readers run
  // the checksum over the whole block, these two bytes included, and hand the result to
  // Crc16Checks, so the order must not change.
  block[n - 2] = static_cast<u8>(crc >> 8);
  block[n - 1] = static_cast<u8>(crc);
  const HRESULT h = file->Write(block, n);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Where the values with a range lie in an "LSNP" block.
constexpr u32 kAtPathLength = 28, kAtKind1 = 868, kAtKind2 = 872, kAtFontSize = 876, kAtCurrentWindow = 896,
              kAtPictureAlign = 900, kAtTitleStack = 905, kAtTitleDepth = 1645;

u32 BlockU32(const u8* block, u32 at) { return BlockReader(block + at).U32(); }

// A block whose checks hold may still carry values that no setter stores (a
// hand-edited save, a damaged writer): those are refused before anything is
// taken, since the engine indexes and divides by them.
bool SceneBlockValuesFit(const u8* block) {
  const u32 pathLength = BlockU32(block, kAtPathLength);
  const u32 fontSize = BlockU32(block, kAtFontSize);
  const u32 depth = BlockU32(block, kAtTitleDepth);
  // The lower limit matters as well: a record's path is its key in the list, and an empty one
  // names no thread.
  if (pathLength < 1 || pathLength > kSceneIdPathMax) return false;
  if (BlockU32(block, kAtKind1) > kSceneKindMax || BlockU32(block, kAtKind2) > kSceneKindMax) return false;
  if (fontSize < kSceneFontSizeMin || fontSize > kSceneFontSizeMax) return false;
  // Window 0 is the only one SetCurrentWindow accepts, so a block may hold no other.
  if (BlockU32(block, kAtCurrentWindow) != 0 || BlockU32(block, kAtPictureAlign) > 0xF) return false;
  if (depth > kSceneTitleStackMax) return false;
  // Every pushed title is a terminated title.
  for (u32 i = 0; i < depth; ++i) {
    // Each slot takes kSceneTitleCapacity units of two bytes. Only the slots below the depth are
    // examined; the loop stops at the first zero unit, and a slot without one refuses the block.
    BlockReader rd(block + kAtTitleStack + i * kSceneTitleCapacity * 2);
    bool terminated = false;
    for (u32 u = 0; u < kSceneTitleCapacity && !terminated; ++u) terminated = rd.U16() == 0;
    if (!terminated) return false;
  }
  return true;
}

// A position past the end of the file counts as nothing left, since the unsigned difference would
// otherwise wrap to a huge number.
HRESULT RemainingBytes(IRFile* file, u64* out) {
  u64 size = 0, pos = 0;
  HRESULT h = file->GetSize64(&size);
  if (Succeeded(h)) h = file->GetPosition64(&pos);
  if (Failed(h)) return h;
  *out = pos <= size ? size - pos : 0;
  return hr::Ok;
}

}  // namespace

// ---- record ----

HRESULT CLocalSceneParam::SetPath(const u16* ids, u32 count) {
  // Checked before the reset, so a refused path leaves the record as it was.
  if (!ids || count == 0 || count > kSceneIdPathMax) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  inUse_ = 1;
  Reset();
  // The ids beyond the count are zeroed because a save writes the whole array. The given ids must
  // not point into this record's own path, which is wiped here before the copy.
  std::fill(std::begin(path_), std::end(path_), u16{0});
  std::copy(ids, ids + count, path_);
  pathLength_ = count;
  return hr::Ok;
}

// Restores the starting values of a record but keeps its path, so it still stands for the same
// thread. Callers that need a new path use SetPath, which runs this too.
HRESULT CLocalSceneParam::Reset() {
  std::fill(std::begin(title_), std::end(title_), u'\0');
  SetField(name_, kSceneNameCapacity, u"main");
  offset_ = subPosition_ = 0;
  std::fill(std::begin(returnPoint_), std::end(returnPoint_), u8{0});
  SetField(label_, kSceneNameCapacity, u"main");
  // The four jump fields are two pairs of file and label: 0 and 1 belong to the first target, 2
  // and 3 to the second. Both start at file "main" with no label.
  SetField(jump_[0], kSceneNameCapacity, u"main");
  SetField(jump_[1], kSceneNameCapacity, u"");
  SetField(jump_[2], kSceneNameCapacity, u"main");
  SetField(jump_[3], kSceneNameCapacity, u"");
  reservedA_ = userWord_ = kind1_ = kind2_ = 0;
  fontSize_ = 100;
  fontColor_ = 0xFFFFFF;
  fontSubColor_ = fontSubColor2_ = 0x202020;
  reservedB_ = currentWindow_ = pictureAlign_ = 0;
  reservedByte_ = 0;
  std::memset(titleStack_, 0, sizeof(titleStack_));
  titleDepth_ = 0;
  calls_.clear();
  // Not part of the saved block: reading a record leaves the flag as it is, while CopyFrom takes
  // it over.
  resetFlag_ = 1;
  return hr::Ok;
}

HRESULT CLocalSceneParam::SetSaveTitle(const char16_t* text, i32 length) {
  // The old title goes first, so a null text or a length of zero or less simply clears it. For the
  // same reason the text must not be this record's own title.
  std::fill(std::begin(title_), std::end(title_), u'\0');
  if (!text || length <= 0) return hr::Ok;
  // Only what a save keeps is taken, so a title reads back as it was set.
  const u32 limit = std::min<u32>(static_cast<u32>(length), kSceneStoredTitleUnits);
  for (u32 i = 0; i < limit && text[i]; ++i) title_[i] = text[i];
  return hr::Ok;
}

HRESULT CLocalSceneParam::GetSaveTitle(char16_t* out) const {
  if (!out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Copies the whole field, not just the text, so the buffer must have room for
  // kSceneTitleCapacity units.
  std::memcpy(out, title_, sizeof(title_));
  return hr::Ok;
}

HRESULT CLocalSceneParam::SetScriptName(const char16_t* name) {
  if (!name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const HRESULT h = StoreName(name_, name);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return h;
}

HRESULT CLocalSceneParam::SetLabel(const char16_t* label) {
  if (!label) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const HRESULT h = StoreName(label_, label);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return h;
}

// The point is an opaque run of kSceneReturnPointSize bytes, of which all must be readable; null
// clears it.
void CLocalSceneParam::SetReturnPoint(const u8* point) {
  if (point)
    std::memcpy(returnPoint_, point, kSceneReturnPointSize);
  else
    std::memset(returnPoint_, 0, kSceneReturnPointSize);
}

namespace {

HRESULT StoreJumpTarget(char16_t* file, char16_t* label, const char16_t* f, const char16_t* l) {
  // Both parts are checked first, so a refused pair changes nothing.
  if (!NameFits(f) || !NameFits(l)) return TraceLogHr(kHrNameTooLong, LW_HERE, kTraceError, u"error");
  // Neither call can fail now that both lengths have been checked, so the results are not looked
  // at. A null part is stored as an empty string.
  StoreName(file, f);
  StoreName(label, l);
  return hr::Ok;
}

}  // namespace

HRESULT CLocalSceneParam::SetJumpTarget1(const char16_t* file, const char16_t* label) {
  return StoreJumpTarget(jump_[0], jump_[1], file, label);
}

HRESULT CLocalSceneParam::SetJumpTarget2(const char16_t* file, const char16_t* label) {
  return StoreJumpTarget(jump_[2], jump_[3], file, label);
}

HRESULT CLocalSceneParam::PushCallStack(const SReturnPoint* entry) {
  if (!entry) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Refused here because a block could not hold the whole name, and the entry would come back from
  // a save cut short.
  if (UnitsIn(entry->file) > kSceneStoredNameUnits || UnitsIn(entry->label) > kSceneStoredNameUnits)
    return TraceLogHr(kHrNameTooLong, LW_HERE, kTraceError, u"error");
  try {
    calls_.push_back(*entry);
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  return hr::Ok;
}

// On an empty stack the caller's entry is left untouched and kHrNoMoreItems is returned.
HRESULT CLocalSceneParam::PopCallStack(SReturnPoint* out) {
  if (!out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (calls_.empty()) return TraceLogHr(kHrNoMoreItems, LW_HERE, kTraceError, u"error");
  *out = calls_.back();
  calls_.pop_back();
  return hr::Ok;
}

// Index 0 is the oldest entry, the reverse of GetSaveTitleStackEntry. The pointer holds only until
// the stack next changes, as a push may move the entries.
const SReturnPoint* CLocalSceneParam::GetCallStackEntry(u32 index) const {
  return index < calls_.size() ? &calls_[index] : nullptr;
}

HRESULT CLocalSceneParam::PushSaveTitle() {
  // A full stack refuses the push instead of dropping an old title, and the depth stays within
  // what SceneBlockValuesFit accepts on load.
  if (titleDepth_ >= kSceneTitleStackMax) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  std::memcpy(titleStack_[titleDepth_++], title_, sizeof(title_));
  return hr::Ok;
}

HRESULT CLocalSceneParam::PopSaveTitle() {
  if (titleDepth_ == 0) return TraceLogHr(kHrNoMoreItems, LW_HERE, kTraceError, u"error");
  --titleDepth_;
  std::memcpy(title_, titleStack_[titleDepth_], sizeof(title_));
  // The freed slot is wiped because a save writes all slots, used or not, and the popped title
  // would otherwise go into the file.
  std::memset(titleStack_[titleDepth_], 0, sizeof(title_));
  return hr::Ok;
}

const char16_t* CLocalSceneParam::GetSaveTitleStackEntry(u32 index) const {
  if (index >= titleDepth_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // Counts down from the newest title: at depth 3, index 0 is slot 2 and index 2 is slot 0.
  return titleStack_[titleDepth_ - 1 - index];
}

// The limit is the one SceneBlockValuesFit applies, so a value accepted by this setter can also be
// loaded again. SetKind2, SetFontSize and SetCurrentWindow follow the same rule; change a limit in
// both places.
HRESULT CLocalSceneParam::SetKind1(u32 kind) {
  if (kind > kSceneKindMax) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  kind1_ = kind;
  return hr::Ok;
}

HRESULT CLocalSceneParam::SetKind2(u32 kind) {
  if (kind > kSceneKindMax) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  kind2_ = kind;
  return hr::Ok;
}

HRESULT CLocalSceneParam::SetFontSize(u32 percent) {
  if (percent < kSceneFontSizeMin || percent > kSceneFontSizeMax)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  fontSize_ = percent;
  return hr::Ok;
}

HRESULT CLocalSceneParam::SetCurrentWindow(u32 index) {
  if (index != 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  currentWindow_ = index;
  return hr::Ok;
}

HRESULT CLocalSceneParam::CopyFrom(const CLocalSceneParam* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (other == this) return hr::Ok;
  // The call stack is copied aside first because it is the only step that can run out of memory.
  // Once it has succeeded nothing below can fail, so the record is either copied whole or left
  // unchanged. A new field must be added to the copies below.
  std::vector<SReturnPoint> calls;
  try {
    calls = other->calls_;
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  inUse_ = other->inUse_;
  std::memcpy(path_, other->path_, sizeof(path_));
  pathLength_ = other->pathLength_;
  std::memcpy(title_, other->title_, sizeof(title_));
  std::memcpy(name_, other->name_, sizeof(name_));
  offset_ = other->offset_;
  subPosition_ = other->subPosition_;
  std::memcpy(returnPoint_, other->returnPoint_, sizeof(returnPoint_));
  std::memcpy(label_, other->label_, sizeof(label_));
  std::memcpy(jump_, other->jump_, sizeof(jump_));
  reservedA_ = other->reservedA_;
  userWord_ = other->userWord_;
  kind1_ = other->kind1_;
  kind2_ = other->kind2_;
  fontSize_ = other->fontSize_;
  fontColor_ = other->fontColor_;
  fontSubColor_ = other->fontSubColor_;
  fontSubColor2_ = other->fontSubColor2_;
  reservedB_ = other->reservedB_;
  currentWindow_ = other->currentWindow_;
  pictureAlign_ = other->pictureAlign_;
  reservedByte_ = other->reservedByte_;
  std::memcpy(titleStack_, other->titleStack_, sizeof(titleStack_));
  titleDepth_ = other->titleDepth_;
  calls_ = std::move(calls);
  resetFlag_ = other->resetFlag_;
  return hr::Ok;
}

// The order of the writes is the file format. A new or moved field needs the same change in
// ReadLocalSceneParam, in the block size and in the kAt offsets, and a new version, since the
// reader accepts just one.
HRESULT WriteLocalSceneParam(IRWFile* file, const CLocalSceneParam* r) {
  if (!file || !r) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 block[kLocalSceneParamBlockSize];
  BlockWriter w(block);
  w.U32(kTagLSNP);
  w.U32(kLocalSceneParamVersion);
  for (u16 id : r->path_) w.U16(id);
  w.U32(r->pathLength_);
  // Only the stored units go out; the last units of the field in memory, where the terminator
  // stands, are left to the reader.
  w.Units(r->title_, kSceneStoredTitleUnits);
  w.Units(r->name_, kSceneStoredNameUnits);
  w.U32(r->offset_);
  w.U32(r->subPosition_);
  w.Bytes(r->returnPoint_, kSceneReturnPointSize);
  w.Units(r->label_, kSceneStoredNameUnits);
  for (const auto& j : r->jump_) w.Units(j, kSceneStoredNameUnits);
  for (u32 v : {r->reservedA_, r->userWord_, r->kind1_, r->kind2_, r->fontSize_, r->fontColor_, r->fontSubColor_,
                r->fontSubColor2_, r->reservedB_, r->currentWindow_, r->pictureAlign_})
    w.U32(v);
  w.U8(r->reservedByte_);
  // All slots are written whatever the depth, so the block keeps a fixed size and the depth a
  // fixed offset.
  for (const auto& t : r->titleStack_) w.Units(t, kSceneTitleCapacity);
  w.U32(r->titleDepth_);
  return WriteBlock(file, block, kLocalSceneParamBlockSize);
}

HRESULT ReadLocalSceneParam(IRFile* file, CLocalSceneParam* r, u32* version) {
  if (!file || !r) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 block[kLocalSceneParamBlockSize];
  u16 crc = 0;
  // Tag and version are read ahead of the rest, so foreign data or another version is refused
  // before the full block is asked for. The checksum runs on through the second read and covers
  // both parts.
  HRESULT h = file->ReadCrc16(block, 8, &crc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  BlockReader head(block);
  if (head.U32() != kTagLSNP) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  const u32 v = head.U32();
  if (v != kLocalSceneParamVersion)
    return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"invalid format version : %u", v);
  if (Failed(h = file->ReadCrc16(block + 8, kLocalSceneParamBlockSize - 8, &crc))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (!Crc16Checks(crc)) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  // Up to this point nothing in the record has changed, so a refused block leaves it intact.
  if (!SceneBlockValuesFit(block)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // The block holds fewer units than the title field, so the field is cleared to give the title
  // its terminator. The names rely on the zeros already in their tails.
  std::memset(r->title_, 0, sizeof(r->title_));
  BlockReader rd(block + 8);
  for (u16& id : r->path_) id = rd.U16();
  r->pathLength_ = rd.U32();
  rd.Units(r->title_, kSceneStoredTitleUnits);
  rd.Units(r->name_, kSceneStoredNameUnits);
  r->offset_ = rd.U32();
  r->subPosition_ = rd.U32();
  rd.Bytes(r->returnPoint_, kSceneReturnPointSize);
  rd.Units(r->label_, kSceneStoredNameUnits);
  for (auto& j : r->jump_) rd.Units(j, kSceneStoredNameUnits);
  // The same fields in the same order as the list in WriteLocalSceneParam; swapping two would
  // exchange their values without any error.
  for (u32* f : {&r->reservedA_, &r->userWord_, &r->kind1_, &r->kind2_, &r->fontSize_, &r->fontColor_,
                 &r->fontSubColor_, &r->fontSubColor2_, &r->reservedB_, &r->currentWindow_, &r->pictureAlign_})
    *f = rd.U32();
  r->reservedByte_ = rd.U8();
  for (auto& t : r->titleStack_) rd.Units(t, kSceneTitleCapacity);
  r->titleDepth_ = rd.U32();
  if (version) *version = v;
  return hr::Ok;
}

// Writes a header with the number of entries, then the entries from oldest to newest. Header and
// entries each carry their own checksum.
HRESULT CLocalSceneParam::WriteCallStack(IRWFile* file) const {
  u8 header[kCallStackHeaderSize];
  BlockWriter w(header);
  w.U32(kTagCLST);
  w.U32(0);
  w.U32(static_cast<u32>(calls_.size()));
  HRESULT h = WriteBlock(file, header, sizeof(header));
  if (Failed(h)) return h;
  for (const SReturnPoint& e : calls_) {
    u8 entry[kCallStackEntrySize];
    BlockWriter ew(entry);
    ew.Units(e.file, kSceneStoredNameUnits);
    ew.Units(e.label, kSceneStoredNameUnits);
    ew.U32(e.subPosition);
    ew.U8(e.argumentFrame ? 1 : 0);
    if (Failed(h = WriteBlock(file, entry, sizeof(entry)))) return h;
  }
  return hr::Ok;
}

// The old entries are dropped at once and new ones are added as they are read, so a failure can
// leave the stack empty or partly filled. A caller that needs all or nothing reads into a spare
// record, as the list does.
HRESULT CLocalSceneParam::ReadCallStack(IRFile* file) {
  calls_.clear();
  u8 header[kCallStackHeaderSize];
  u16 crc = 0;
  HRESULT h = file->ReadCrc16(header, sizeof(header), &crc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  BlockReader rd(header);
  if (rd.U32() != kTagCLST || !Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // Skips the word that WriteCallStack sets to zero; its value is not checked.
  rd.U32();
  const u32 count = rd.U32();
  // The count must fit the bytes that are left before anything is allocated.
  u64 left = 0;
  if (Failed(h = RemainingBytes(file, &left))) return h;
  // Multiplied in 64 bits, as a damaged count near the 32-bit limit could wrap to a small product
  // and pass.
  if (static_cast<u64>(count) * kCallStackEntrySize > left)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  calls_.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    u8 entry[kCallStackEntrySize];
    // Every entry has its own checksum, so the running value starts again from zero.
    crc = 0;
    if (Failed(h = file->ReadCrc16(entry, sizeof(entry), &crc))) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    if (!Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
    // Starts out zeroed, since the reads below fill only the stored units and the names need their
    // terminators.
    SReturnPoint e{};
    BlockReader er(entry);
    er.Units(e.file, kSceneStoredNameUnits);
    er.Units(e.label, kSceneStoredNameUnits);
    e.subPosition = er.U32();
    e.argumentFrame = er.U8();
    // The writer stores nothing but 0 or 1 here, so a larger value marks damaged data even when
    // the checksum holds.
    if (e.argumentFrame > 1) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
    calls_.push_back(e);
  }
  return hr::Ok;
}

HRESULT CLocalSceneParam::Write(IRWFile* file) const {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = WriteLocalSceneParam(file, this);
  if (Succeeded(h)) h = WriteCallStack(file);
  return h;
}

// Must take the two parts in the order in which Write puts them out. If the call stack fails, the
// record's other fields have already been replaced.
HRESULT CLocalSceneParam::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = ReadLocalSceneParam(file, this, nullptr);
  if (Succeeded(h)) h = ReadCallStack(file);
  return h;
}

// An index without a name gives the word "invalid" rather than null, so the result can be printed
// directly.
const char16_t* GetSceneKindName(u32 index) {
  switch (index) {
    case 0: return u"通常";
    case 1: return u"通常イベント";
    case 2: return u"えっちイベント";
    default: return u"invalid";
  }
}

// ---- list ----

void CLocalSceneParamList::Reset() {
  entries_.clear();
  // The main record always gets the path {0} here, while ResetContents below keeps the path it
  // has. Both destroy the other records, so pointers to them end here.
  const u16 root = 0;
  main_.SetPath(&root, 1);
}

void CLocalSceneParamList::ResetContents() {
  entries_.clear();
  main_.Reset();
}

// Compares addresses and never looks into the given record, so a pointer whose record may already
// be gone can be tested.
bool CLocalSceneParamList::Contains(const CLocalSceneParam* record) const {
  if (!record) return false;
  if (record == &main_) return true;
  for (const auto& [path, r] : entries_)
    if (r.get() == record) return true;
  return false;
}

CLocalSceneParam* CLocalSceneParamList::FindEntry(const u16* ids, u32 count) const {
  if (!ids || count == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // The main record is not in the map and has to be matched separately: with its usual path, {0}
  // finds it, while {0, 3} is looked up below.
  if (count == 1 && main_.IdCount() == 1 && main_.IdPath()[0] == ids[0]) return const_cast<CLocalSceneParam*>(&main_);
  auto it = entries_.find(std::vector<u16>(ids, ids + count));
  return it == entries_.end() ? nullptr : it->second.get();
}

// Walks the map from its start, so the cost grows with the index. The main record is not counted,
// and an index may mean another record after one is created or removed.
CLocalSceneParam* CLocalSceneParamList::GetEntry(u32 index) const {
  if (index >= entries_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto it = entries_.begin();
  std::advance(it, index);
  return it->second.get();
}

// Destroys the record, so other pointers to it become invalid. The main record cannot be removed;
// it gives False, like null. Only the given record goes, and those with longer paths below it
// stay.
HRESULT CLocalSceneParamList::RemoveEntry(CLocalSceneParam* record) {
  if (!record || record == &main_) return hr::False;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second.get() == record) {
      entries_.erase(it);
      return hr::Ok;
    }
  }
  return kHrNotFound;
}

HRESULT CLocalSceneParamList::CreateEntry(const u16* ids, u32 count, CLocalSceneParam** out) {
  if (!ids || count == 0 || count > kSceneIdPathMax) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  std::vector<u16> path(ids, ids + count);
  // The map alone would miss the main record's own path, which FindEntry covers.
  if (entries_.count(path) || FindEntry(ids, count)) return TraceLogHr(kHrObjectExists, LW_HERE, kTraceError, u"error");
  // The main record stands for every one-number parent; a longer parent needs its own record.
  if (count > 2 && !entries_.count(std::vector<u16>(ids, ids + count - 1)))
    return TraceLogHr(kHrNotFound, LW_HERE, kTraceError, u"error");
  std::unique_ptr<CLocalSceneParam> record(new (std::nothrow) CLocalSceneParam);
  if (!record) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  HRESULT h = record->SetPath(ids, count);
  if (Failed(h)) return h;
  // Taken before the move below empties the owning pointer. The map owns the record from then on,
  // and the caller only borrows it.
  CLocalSceneParam* raw = record.get();
  try {
    entries_.emplace(std::move(path), std::move(record));
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  if (out) *out = raw;
  return hr::Ok;
}

// Adds the other list's records without clearing this one, so the two must have no path in common:
// CreateEntry refuses a duplicate. A failure part of the way leaves the records copied so far.
HRESULT CLocalSceneParamList::CopyFrom(const CLocalSceneParamList* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (other == this) return hr::Ok;
  HRESULT h = main_.CopyFrom(&other->main_);
  if (Failed(h)) return h;
  for (const auto& [path, r] : other->entries_) {
    CLocalSceneParam* created = nullptr;
    if (Failed(h = CreateEntry(path.data(), static_cast<u32>(path.size()), &created))) return h;
    if (Failed(h = created->CopyFrom(r.get()))) return h;
  }
  return hr::Ok;
}

// The main records are members and are exchanged by value through a third record, so a pointer to
// a list's main record stays valid and sees the new contents. The other records change owner with
// the map and keep their addresses.
void CLocalSceneParamList::SwapContents(CLocalSceneParamList* other) {
  CLocalSceneParam keep;
  keep.CopyFrom(&main_);
  main_.CopyFrom(&other->main_);
  other->main_.CopyFrom(&keep);
  entries_.swap(other->entries_);
}

HRESULT CLocalSceneParamList::Write(IRWFile* file) const {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kTagLSLh, 0);
  if (Failed(h)) return h;
  // Four bytes for the count and two for the checksum. The count leaves out the main record, which
  // is written in any case.
  u8 count[6];
  BlockWriter w(count);
  w.U32(static_cast<u32>(entries_.size()));
  if (Failed(h = WriteBlock(file, count, sizeof(count)))) return h;
  // The chunk wraps only the count; the records follow it as blocks of their own.
  if (Failed(h = chunk.End())) return h;
  if (Failed(h = main_.Write(file))) return h;
  for (const auto& [path, r] : entries_)
    if (Failed(h = r->Write(file))) return h;
  return hr::Ok;
}

HRESULT CLocalSceneParamList::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // All reading goes into this spare list, so any failure below returns with the current list
  // unchanged.
  CLocalSceneParamList fresh;
  fresh.main_.CopyFrom(&main_);
  // Default values and zeroed names are needed before the read, because a block does not fill the
  // tails of the name fields.
  fresh.main_.Reset();
  HRESULT h = ReadExpectedSaveChunk(file, kTagLSLh, 0xFFFFFFFFu, nullptr);
  if (Failed(h)) return h;
  u8 countBlock[6];
  u16 crc = 0;
  if (Failed(h = file->ReadCrc16(countBlock, sizeof(countBlock), &crc))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (!Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  const u32 count = BlockReader(countBlock).U32();
  u64 left = 0;
  if (Failed(h = RemainingBytes(file, &left))) return h;
  // The smallest possible size of the rest: each record needs at least its block and an empty call
  // stack's header, and the extra one is the main record. A count of 2 thus needs room for three.
  if ((static_cast<u64>(count) + 1) * (kLocalSceneParamBlockSize + kCallStackHeaderSize) > left)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (Failed(h = fresh.main_.Read(file))) return h;
  // The main record is the root thread's (path 0); every other record is a
  // thread below it.
  if (fresh.main_.IdCount() != 1 || fresh.main_.IdPath()[0] != 0)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  for (u32 i = 0; i < count; ++i) {
    CLocalSceneParam read;
    if (Failed(h = read.Read(file))) return h;
    if (read.IdCount() < 2 || read.IdPath()[0] != 0)
      return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
    CLocalSceneParam* created = nullptr;
    // Also refuses a path that occurs twice or comes before its parent, so such a save fails as a
    // whole.
    if (Failed(h = fresh.CreateEntry(read.IdPath(), read.IdCount(), &created))) return h;
    if (Failed(h = created->CopyFrom(&read))) return h;
  }
  // The former records pass to the spare list and are destroyed with it on return. Pointers
  // obtained earlier from FindEntry or GetEntry must not be used after a successful read.
  SwapContents(&fresh);
  return hr::Ok;
}

// The list answers for its main record in this and the following methods; the other records are
// reached through FindEntry or GetEntry. A failure is passed on unchanged after being logged here
// as well.
HRESULT CLocalSceneParamList::SetSaveTitle(const char16_t* text, i32 length) {
  const HRESULT h = main_.SetSaveTitle(text, length);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CLocalSceneParamList::GetSaveTitle(char16_t* out) const {
  const HRESULT h = main_.GetSaveTitle(out);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CLocalSceneParamList::SetScriptName(const char16_t* name) {
  const HRESULT h = main_.SetScriptName(name);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CLocalSceneParamList::SetLabel(const char16_t* label) {
  const HRESULT h = main_.SetLabel(label);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Changes both parts of the target or, if either name is too long, neither.
HRESULT CLocalSceneParamList::SetJumpTarget1(const char16_t* file, const char16_t* label) {
  const HRESULT h = main_.SetJumpTarget1(file, label);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CLocalSceneParamList::SetJumpTarget2(const char16_t* file, const char16_t* label) {
  const HRESULT h = main_.SetJumpTarget2(file, label);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Saves the main record's title so that a temporary one can be set; the title itself stays as it
// is until SetSaveTitle changes it.
HRESULT CLocalSceneParamList::PushSaveTitle() {
  const HRESULT h = main_.PushSaveTitle();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Brings back the title pushed last and discards the current one. With nothing pushed, the current
// title is kept and the call fails.
HRESULT CLocalSceneParamList::PopSaveTitle() {
  const HRESULT h = main_.PopSaveTitle();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Index 0 is the title pushed last. The pointer leads into the main record's own storage, so its
// text changes with later pushes and pops.
const char16_t* CLocalSceneParamList::GetSaveTitleStackEntry(u32 index) const {
  const char16_t* e = main_.GetSaveTitleStackEntry(index);
  if (!e) TraceLog(LW_HERE, kTraceError, u"error");
  return e;
}
