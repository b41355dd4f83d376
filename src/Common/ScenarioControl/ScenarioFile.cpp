/*
 * Loads compiled scenario files and hands out their readers from a most-recently-used list. A
 * request is matched by name against the cached entries; a hit moves to the front, a miss is read
 * by Load into a fresh entry that joins the list only when complete. The bytes come through an
 * opener that must be installed before the first miss, since without it the load fails as not
 * ready. A reader handed out belongs to its entry, so it lasts only until that entry is evicted.
 */
#include "Common/ScenarioControl/ScenarioFile.h"

#include <cstring>
#include <new>

#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/DebugOut.h"

namespace {

ScenarioEntryOpener gOpener = nullptr;

Result Traced(const SourcePos* where, const Result& r) {
  TraceLog(where, kTraceError, u"error");
  return r;
}

// Folds only a to z, so "Start" equals "START" while full-width letters must match exactly. A
// shorter name differs at its terminator, which ends the loop before either string is overrun.
bool SameName(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = *a, y = *b;
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

void SetScenarioEntryOpener(ScenarioEntryOpener opener) { gOpener = opener; }

Result OpenScenarioEntry(CPartialFile* file, const char16_t* entry) {
  if (!gOpener) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  return gOpener(file, kScenarioArchive, entry, nullptr);
}

Result CScenarioFile::Open(const char16_t* name, CCdReader3Factor** reader, CCdReader3Factor** debugReader,
                           u8* digest, std::u16string* shownAs) {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  size_t n = 0;
  while (n < 130 && name[n]) ++n;
  // The scan stops at 130 units, so an overlong name is not read further; a name of exactly 129
  // passes here and is refused by the next check.
  if (n == 130) {
    LogHResultError(LW_HERE, hr::InvalidArg);
    return hr::InvalidArg;
  }
  if (n > kScenarioNameMax) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");

  Entry* entry = nullptr;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (SameName((*it)->name, name)) {
      // Splicing moves the list node itself, so the entry keeps its address and reader pointers
      // given out earlier stay good.
      entries_.splice(entries_.begin(), entries_, it);
      entry = entries_.front().get();
      DebugTrace(LW_HERE, u"シナリオファイルのキャッシュを再利用 : \"%s\"\n", name);
      break;
    }
  }
  if (!entry) {
    auto fresh = std::unique_ptr<Entry>(new (std::nothrow) Entry);
    if (!fresh) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
    DebugTrace(LW_HERE, u"シナリオファイルのキャッシュを追加 : \"%s\"\n", name);
    const Result r = Load(name, fresh.get());
    if (Failed(r)) {
      // A failed entry is not kept: it could only push the file that the
      // thread is running towards eviction.
      return LogResultError(LW_HERE, r);
    }
    // With 10 entries held, the back one goes before the new one enters, and its reader is
    // destroyed with it.
    if (entries_.size() >= kScenarioFileCacheSize) entries_.pop_back();
    entries_.push_front(std::move(fresh));
    entry = entries_.front().get();
  }
  if (reader) *reader = &entry->reader;
  if (debugReader) *debugReader = nullptr;
  if (digest) std::memcpy(digest, entry->digest, 16);
  if (shownAs) *shownAs = entry->shownAs;
  return hr::Ok;
}

Result CScenarioFile::Load(const char16_t* name, Entry* entry) {
  entry->reader.Clear();
  entry->debugReader.Clear();
  std::memset(entry->digest, 0, 16);
  entry->lastWrite = 0;
  entry->name[0] = 0;
  std::u16string entryName = std::u16string(name) + u".bin";
  CPartialFile file;
  if (Result r = OpenScenarioEntry(&file, entryName.c_str()); Failed(r)) return Traced(LW_HERE, r);
  // From here on a failure of the read is the opened file's (its entry of
  // the scenario archive, or the loose file in its place).
  u32 size = 0;
  HRESULT h = file.GetSize32(&size);
  if (Failed(h)) return Traced(LW_HERE, file.Refused(h));
  plat::GetFileWriteTime(file.GetHandle(), &entry->lastWrite);
  plat::FileHandle dup = plat::kInvalidFile;
  if (!plat::DuplicateFile(file.GetHandle(), &dup))
    return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  // The reader gets its own duplicate handle because the file is closed below; after a failed load
  // the duplicate is closed here.
  if (Failed(h = entry->reader.Load(dup, size))) {
    plat::CloseFile(dup);
    return Traced(LW_HERE, file.Refused(h));
  }
  ++loads_;
  if (Failed(h = file.ComputeMd5(entry->digest))) {
    entry->reader.Clear();
    return Traced(LW_HERE, file.Refused(h));
  }
  entry->shownAs = file.ShownAs();
  file.Close();
  const size_t n = plat::StrLen16(name);
  if (n > kScenarioNameMax) return TraceLogHr(hr::InsufficientBuffer, LW_HERE, kTraceError, u"error");
  std::memcpy(entry->name, name, (n + 1) * sizeof(char16_t));
  return hr::Ok;
}
