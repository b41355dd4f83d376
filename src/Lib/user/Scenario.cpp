/*
 * Loads compiled scenario files, keeps the most recently opened ones in a small cache and steps a
 * cursor through the command records of the current one. CScenario::Open finds or creates a
 * CScenarioData and has it check the run key, read the bytes and verify them; on success that
 * object becomes current. GetRecord and ParamAt then decode straight from the stored bytes each
 * time the cursor moves. The parameter file is loaded separately, after the scenario, because its
 * name is matched against the scenario's source name. Parameter payloads and name pointers refer
 * to memory owned by the cache entry.
 */
#include "Lib/user/Scenario.h"

#include <cstring>
#include <new>
#include <tuple>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/MD5.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/posix/Clock.h"

namespace {

u32 ScenarioGet32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// Reads a whole open file; false (traced) on failure.
HRESULT ReadAll(plat::FileHandle file, std::vector<u8>* out) {
  // The 0x7FFFFFFF limit lets the size be cast to u32 here and in Load without losing bits.
  i64 size = 0;
  if (!plat::GetFileSize(file, &size)) return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  if (size > 0x7FFFFFFF) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : file too large");
  // CheckRunKey has already consumed 32 bytes of the same handle, so without this seek the buffer
  // would start behind the digests.
  if (!plat::SetFilePointer(file, 0, plat::kSeekBegin, nullptr))
    return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  try {
    out->resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  }
  u32 got = 0;
  if (size != 0 && (!plat::ReadFile(file, out->data(), static_cast<u32>(size), &got) || got != static_cast<u64>(size))) {
    // A short read need not set an error code. End of file is reported then, so the caller never
    // sees success with a partly filled buffer.
    const HRESULT h = plat::HResultFromLastError();
    return TraceLogHr(Failed(h) ? h : hr::HandleEof, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

// The stored source name: code page 932 up to the first zero byte, every
// byte scrambled with the source-name key.
std::u16string DecodeSourceName(const u8* stored) {
  std::string bytes;
  // The byte is unscrambled before the zero test, since a stored zero is not the terminator. A
  // name that fills all 260 bytes has no terminator and ends with the loop.
  for (u32 i = 0; i < kLegacySourceNameBytes; ++i) {
    const u8 c = stored[i] ^ fmtkey::kSourceName;
    if (c == 0) break;
    bytes.push_back(static_cast<char>(c));
  }
  return plat::Cp932ToUtf16(bytes);
}

// Index of the first character behind the last backslash: 5 for data\a.txt, 0 for a path without
// one. It works on decoded UTF-16 because the second byte of a code page 932 character can itself
// be 0x5C.
size_t NamePart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  return slash == std::u16string::npos ? 0 : slash + 1;
}

bool Earlier(const SystemTime& a, const SystemTime& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second, a.milliseconds) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second, b.milliseconds);
}

}  // namespace

void ComputeLegacyRunKeyDigest(const char16_t* runKey, u32 fileId, u8 digest[16]) {
  ComputeNameDigest(fileId, runKey, digest);
}

// ---- CScenarioData ----------------------------------------------------------

void CScenarioData::Reset() {
  // Drops the parameter file together with the scenario, since its name was matched against the
  // source name being cleared here.
  fileId_ = 0;
  loadTime_ = {};
  bytes_.clear();
  bytes_.shrink_to_fit();
  labelCount_ = commandStart_ = commandSize_ = third_ = 0;
  path_.clear();
  sourceName_.clear();
  params_.clear();
  params_.shrink_to_fit();
  paramName_.clear();
  paramNamePart_ = 0;
}

// Consumes the first 32 bytes: the run-key digest, then the content id. *same is written only on
// success, and IsLoaded() is tested first because ContentId() is null for an empty object.
HRESULT CScenarioData::CheckRunKey(plat::FileHandle file, u32 fileId, const char16_t* runKey, bool* same) {
  u8 expected[16];
  ComputeLegacyRunKeyDigest(runKey, fileId, expected);
  u8 head[32];
  u32 got = 0;
  if (!plat::ReadFile(file, head, sizeof head, &got) || got != sizeof head) {
    HRESULT h = plat::HResultFromLastError();
    if (Succeeded(h)) h = hr::HandleEof;
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (std::memcmp(head, expected, 16) != 0)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"run key differs : id=%u", fileId);
  *same = IsLoaded() && std::memcmp(ContentId(), head + 16, 16) == 0;
  return hr::Ok;
}

HRESULT CScenarioData::Load(const char16_t* path, const void* aux, u32 fileId, const char16_t* runKey) {
  if (path == nullptr || aux == nullptr || runKey == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const SystemTime now = plat::GetClock().LocalTime();
  plat::File file;
  if (!file.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting))
    return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error : open %s", path);
  bool same = false;
  HRESULT h = CheckRunKey(file.Get(), fileId, runKey, &same);
  if (Failed(h)) return h;
  // Refreshed on a cache hit too, so eviction in CScenario::Open goes by last successful opening
  // and not by first load.
  loadTime_ = now;
  // Leaving before Reset keeps a parameter file that is already loaded. Any other case empties the
  // object first, so a failure further down leaves it unloaded.
  if (same && path_ == path && fileId_ == fileId) return hr::Ok;
  Reset();
  std::vector<u8> bytes;
  if (Failed(h = ReadAll(file.Get(), &bytes))) return h;
  const u32 size = static_cast<u32>(bytes.size());
  // Tested before the subtraction below, which would wrap for a file shorter than the trailer.
  if (size < kLegacyDigestSize) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  CMD5 md5;
  md5.Init();
  u8 digest[16];
  if (!md5.Update(bytes.data(), size - kLegacyDigestSize) || !md5.Final(digest))
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  if (std::memcmp(digest, bytes.data() + size - kLegacyDigestSize, 16) != 0) {
    TraceDebugString(LW_HERE, u"%s : MD5 が一致しませんでした。データが破壊されています。: file=\"%s\", id=%u\n", u"", path,
                     fileId);
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : MD5 mismatch : id=%u", fileId);
  }
  // The header's count and size must describe whole records inside the
  // bytes before the trailer.
  const u32 body = size - kLegacyDigestSize;
  if (body < kLegacyHeaderSize) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : no header");
  const u32 c = ScenarioGet32(bytes.data() + 292), d = ScenarioGet32(bytes.data() + 296);
  // The product is taken in 64 bits: 0x15555556 labels of 12 bytes would wrap to 8 in 32 bits and
  // pass. With 2 labels and 36 command bytes, the body must hold at least 304 + 24 + 36 = 364
  // bytes.
  if (static_cast<u64>(c) * kLegacyLabelSize + d > body - kLegacyHeaderSize || d % kLegacyRecordSize != 0)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : %u labels, %u command bytes", c, d);
  sourceName_ = DecodeSourceName(bytes.data() + 32);
  labelCount_ = c;
  commandStart_ = kLegacyHeaderSize + c * kLegacyLabelSize;
  commandSize_ = d;
  third_ = ScenarioGet32(bytes.data() + 300);
  // The bytes are stored only after every check, so a loaded object has counts that fit them.
  // GetLabel and GetRecord rely on this and test just the index or offset.
  bytes_ = std::move(bytes);
  fileId_ = fileId;
  loadTime_ = now;
  path_ = path;
  return hr::Ok;
}

bool CScenarioData::GetLabel(u32 index, LegacyLabel* out) const {
  if (index >= labelCount_ || out == nullptr) return false;
  const u8* p = bytes_.data() + kLegacyHeaderSize + index * kLegacyLabelSize;
  *out = LegacyLabel{ScenarioGet32(p), ScenarioGet32(p + 4), ScenarioGet32(p + 8), {0, 0}};
  return true;
}

bool CScenarioData::GetRecord(u32 offset, u16* code, u32* paramOffset) const {
  // The remaining size is compared instead of offset + 12, which could wrap. An offset need not be
  // a multiple of 12 to be accepted.
  if (!IsLoaded() || offset >= commandSize_ || commandSize_ - offset < kLegacyRecordSize) return false;
  const u8* p = bytes_.data() + commandStart_ + offset;
  *code = static_cast<u16>(p[0] | p[1] << 8);
  *paramOffset = ScenarioGet32(p + 8);
  return true;
}

bool CScenarioData::LoadParameterFile(const char16_t* path, const u8 id[16]) {
  // Every failure also discards the parameter file loaded before, so stale parameters are never
  // paired with a rejected file.
  auto fail = [this](const SourcePos* where) {
    TraceLog(where, kTraceError, u"error");
    params_.clear();
    paramName_.clear();
    paramNamePart_ = 0;
    return false;
  };
  if (path == nullptr || id == nullptr) return fail(LW_HERE);
  plat::File file;
  if (!file.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) return fail(LW_HERE);
  std::vector<u8> bytes;
  // The 20 bytes are the id and the name length. The size test comes first so that memcmp stays
  // inside the buffer.
  if (Failed(ReadAll(file.Get(), &bytes)) || bytes.size() < 20 || std::memcmp(bytes.data(), id, 16) != 0) return fail(LW_HERE);
  const u32 length = ScenarioGet32(bytes.data() + 16);
  if (length > kLegacyParamNameMax || length > bytes.size() - 20) return fail(LW_HERE);
  std::string name(reinterpret_cast<const char*>(bytes.data() + 20), length);
  name = name.substr(0, name.find('\0'));
  const std::u16string decoded = plat::Cp932ToUtf16(name);
  const size_t part = NamePart(decoded);
  // Only the parts behind the last backslash are compared, ignoring case, so the two files may
  // name different folders. The source name comes from Load, which therefore has to run first.
  if (plat::CompareNoCase(std::u16string_view(decoded).substr(part),
                          std::u16string_view(sourceName_).substr(NamePart(sourceName_))) != 0)
    return fail(LW_HERE);
  params_ = std::move(bytes);
  paramName_ = decoded;
  paramNamePart_ = part;
  return true;
}

// ---- CScenario --------------------------------------------------------------

HRESULT CScenario::Open(const char16_t* path, const void* aux, u32 fileId, const char16_t* runKey) {
  if (path == nullptr || aux == nullptr || runKey == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Cleared before the cache is touched: the eviction below may free the entry current_ points to,
  // and a failed Open leaves no file current.
  current_ = nullptr;
  cursor_ = 0;
  code_ = kLegacyNoCode;
  param_ = {};
  CScenarioData* entry = nullptr;
  for (auto& e : cache_)
    if (e->Path() == path && e->FileId() == fileId) entry = e.get();
  if (entry == nullptr) {
    if (cache_.size() >= capacity_) {
      // Picks the earliest load time, not the list's tail, because a cache hit updates the time
      // without moving the entry.
      auto oldest = cache_.begin();
      for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (Earlier((*it)->LoadTime(), (*oldest)->LoadTime())) oldest = it;
      cache_.erase(oldest);
    }
    // The entry joins the cache before Load runs. If Load fails, it stays there with an empty path
    // and a cleared load time.
    cache_.push_front(std::make_unique<CScenarioData>());
    entry = cache_.front().get();
  }
  const HRESULT h = entry->Load(path, aux, fileId, runKey);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  current_ = entry;
  // SetCursor leaves code_ alone, so it is set separately: 0 means opened but not stepped,
  // kLegacyNoCode means no open file.
  SetCursor(0);
  code_ = 0;
  return hr::Ok;
}

LegacyParam CScenario::ParamAt(u32 offset) const {
  LegacyParam p;
  if (current_ == nullptr) return p;
  const std::vector<u8>& b = current_->ParamBytes();
  // Both limits subtract from the size so that large offsets and lengths cannot wrap. In a 40-byte
  // file, a block at 20 may carry at most 12 payload bytes.
  if (b.size() < 8 || offset > b.size() - 8) return p;
  const u32 length = ScenarioGet32(b.data() + offset + 4);
  if (length > b.size() - 8 - offset) return p;
  p.valid = true;
  p.offset = offset;
  p.value = ScenarioGet32(b.data() + offset);
  p.payload = std::string_view(reinterpret_cast<const char*>(b.data()) + offset + 8, length);
  return p;
}

LegacyParam CScenario::NextParam(const LegacyParam& p) const {
  if (!p.valid) return {};
  // Blocks follow each other without padding: one at 20 with 5 payload bytes leads to 33. A chain
  // has no end mark here; it stops when the next block no longer fits.
  return ParamAt(p.offset + 8 + static_cast<u32>(p.payload.size()));
}

void CScenario::SetCursor(u32 offset) {
  cursor_ = offset;
  // Cleared first, so a cursor without a whole record, or without a parameter file, has an invalid
  // parameter. The cursor itself moves regardless.
  param_ = {};
  u16 code = 0;
  u32 paramOffset = 0;
  if (current_ && !current_->ParamBytes().empty() && current_->GetRecord(offset, &code, &paramOffset))
    param_ = ParamAt(paramOffset);
}

// Puts the code of the record under the cursor into code_, then moves on. With 24 command bytes,
// the first call goes from 0 to 12 and returns false; the second wraps to 0, sets code_ to 0 and
// returns true.
bool CScenario::Next() {
  if (current_ == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  u16 code = kLegacyNoCode;
  u32 unused = 0;
  if (!current_->GetRecord(cursor_, &code, &unused)) code = kLegacyNoCode;
  code_ = code;
  if (cursor_ + kLegacyRecordSize >= current_->CommandSize()) {
    SetCursor(0);
    code_ = 0;
    return true;
  }
  SetCursor(cursor_ + kLegacyRecordSize);
  return false;
}

// Length of the run of records with this code, starting at the cursor and not wrapping at the end;
// -1 when no file is current.
int CScenario::CountSame(u16 code) const {
  if (current_ == nullptr) return -1;
  int n = 0;
  u16 c = 0;
  u32 unused = 0;
  for (u32 at = cursor_; current_->GetRecord(at, &c, &unused) && c == code; at += kLegacyRecordSize) ++n;
  return n;
}

bool CScenario::JumpToOffset(int offset) {
  if (current_ == nullptr || offset < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Signed 64-bit, because an empty command area gives -12. With 36 command bytes the last start
  // is 24, so 24 is kept and 25 goes back to 0. code_ stays as it was.
  const i64 last = static_cast<i64>(current_->CommandSize()) - kLegacyRecordSize;
  SetCursor(offset > last ? 0 : static_cast<u32>(offset));
  return true;
}

bool CScenario::GetLabel(int index, LegacyLabel* out) const {
  if (current_ == nullptr || index < 0 || !current_->GetLabel(static_cast<u32>(index), out)) {
    TraceLog(LW_HERE, kTraceError, u"ラベルＩＤが無効です。id=%d", index);
    return false;
  }
  return true;
}

bool CScenario::JumpToLabel(int index) {
  LegacyLabel label;
  if (!GetLabel(index, &label)) return false;
  // Larger offsets would turn negative as int and be refused. Clamped, they lie past the last
  // record and lead to offset 0.
  return JumpToOffset(label.offset > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(label.offset));
}

// The pointer belongs to the cached object and lasts until that entry is reloaded, evicted or
// given another parameter file.
const char16_t* CScenario::GetParamFileName() const { return current_ ? current_->ParamFileName().c_str() : u""; }
const char16_t* CScenario::GetParamFileNamePart() const {
  return current_ ? current_->ParamFileName().c_str() + current_->ParamFileNamePart() : u"";
}
const char16_t* CScenario::GetSourceName() const { return current_ ? current_->SourceName().c_str() : u""; }

// Reads just the first 292 bytes and compares neither the run-key digest nor the MD5 trailer; a
// shorter file fails.
bool ReadScenarioSourceName(const char16_t* path, std::u16string* out) {
  if (path == nullptr || out == nullptr) return false;
  plat::File file;
  u8 head[32 + kLegacySourceNameBytes];
  u32 got = 0;
  if (!file.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting) ||
      !plat::ReadFile(file.Get(), head, sizeof head, &got) || got != sizeof head) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *out = DecodeSourceName(head + 32);
  return true;
}
