/*
 * Runs the automatic and quick-save rings, each a fixed range of save files reused in turn. Init
 * creates one entry per file, then sorts the entries into a used list, newest first, and a free
 * list. SaveNext writes the next file, rereads it into its entry and moves that entry to the front
 * of the used list. The functions at the end add the title, the thumbnail and the error reporting
 * around SaveNext, which works only after a successful Init.
 */
#include "Common/SaveControl/LocalSaveDeque.h"

#include <algorithm>
#include <new>

#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Lib/app/Trace.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr u32 kRingSize = 10;
constexpr u32 kAutoSaveFirst = 101, kQuickSaveFirst = 111;
constexpr u32 kRingIndexLimit = 10000;

CLocalSaveDeque g_autoRing, g_quickRing;

}  // namespace

HRESULT CLocalSaveInfo::Reset() {
  fileIndex = 0;
  header = LocalSaveHeader{};
  thumbnail.Release();
  return CreateThumbnailSurface(&thumbnail);
}

// Reads into a local header, so a failed read leaves the entry's header as it was. The thumbnail
// is requested only when the entry already has a surface to receive it.
HRESULT CLocalSaveInfo::ReloadFrom(u32 index) {
  CRWFile f;
  HRESULT h = OpenLocalSaveFile(&f, index);
  if (Failed(h)) return h;
  LocalSaveHeader read;
  if (Failed(h = ReadLocalSaveHeader(&f, &read, true, thumbnail.DeviceSurface() ? &thumbnail : nullptr, nullptr))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  header = read;
  return hr::Ok;
}

HRESULT CLocalSaveInfo::Reload() { return ReloadFrom(fileIndex); }

void CLocalSaveInfo::Clear() {
  fileIndex = 0;
  header = LocalSaveHeader{};
  thumbnail.Release();
}

// With times 0 and 500 in utcSaveTime, one side lacks the universal time, so saveTime decides.
// Equal times answer false, as a sort predicate requires.
bool IsSavedLater(const LocalSaveHeader& a, const LocalSaveHeader& b) {
  if (a.utcSaveTime && b.utcSaveTime) return a.utcSaveTime > b.utcSaveTime;
  return a.saveTime > b.saveTime;
}

// Success also leaves the file's header in the entry, which Init relies on when it sorts by save
// time.
bool IsLocalSaveValid(CLocalSaveInfo* entry) {
  if (!entry) return false;
  if (GetLocalSaveAttributes(entry->fileIndex) == kInvalidFileAttributes || !IsLocalSaveNotFolder(entry->fileIndex))
    return false;
  return Succeeded(VerifyLocalSaveIndex(entry->fileIndex)) && Succeeded(entry->Reload());
}

HRESULT CLocalSaveDeque::Init(u32 count, u32 firstIndex, const char16_t*) {
  // The count is checked against the limit first, so the subtraction cannot wrap. For a count of
  // 10 the highest accepted firstIndex is 9989, making 9998 the last file. Refused arguments leave
  // the ring unchanged.
  if (count < 1 || count > kRingIndexLimit || firstIndex < 1 || firstIndex >= kRingIndexLimit - count)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Clear();
  try {
    for (u32 i = 0; i < count; ++i) {
      auto entry = std::make_unique<CLocalSaveInfo>();
      HRESULT h = entry->Reset();
      if (Failed(h)) {
        LogHResultError(LW_HERE, h);
        Clear();
        return h;
      }
      entry->fileIndex = firstIndex + i;
      entries_.push_back(std::move(entry));
    }
    // Both lists hold plain pointers into entries_, which owns the objects. Walking in index order
    // leaves the lowest free file at the front of free_.
    for (auto& e : entries_) (IsLocalSaveValid(e.get()) ? used_ : free_).push_back(e.get());
  } catch (const std::bad_alloc&) {
    Clear();
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"bad allocation");
  }
  std::stable_sort(used_.begin(), used_.end(),
                   [](const CLocalSaveInfo* a, const CLocalSaveInfo* b) { return IsSavedLater(a->header, b->header); });
  // Set last, because a zero count_ is what makes SaveNext refuse an unready ring.
  count_ = count;
  first_ = firstIndex;
  return hr::Ok;
}

void CLocalSaveDeque::Clear() {
  used_.clear();
  free_.clear();
  entries_.clear();
  count_ = first_ = 0;
}

// Each entry is in exactly one list, so with a nonzero count_ and no free entry, used_.back()
// exists and is the oldest save. If only 101 and 102 are used, 103 is taken next.
HRESULT CLocalSaveDeque::SaveNext(u32* out) {
  if (count_ == 0) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  const bool fromFree = !free_.empty();
  CLocalSaveInfo* target = fromFree ? free_.front() : used_.back();
  // Handed out before saving, so the caller can name the file even when the save fails.
  if (out) *out = target->fileIndex;
  HRESULT h = SaveLocalSlot(target->fileIndex, nullptr);
  if (Failed(h)) {
    // The old file stays on a failed save; the entry keeps showing it.
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (Failed(h = target->Reload())) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The lists change only after both save and reload succeeded; after a failure the next call
  // picks the same file again.
  if (fromFree)
    free_.pop_front();
  else
    used_.pop_back();
  used_.push_front(target);
  return hr::Ok;
}

CLocalSaveInfo* CLocalSaveDeque::GetEntry(u32 i) const {
  if (i >= used_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return used_[i];
}

i32 CLocalSaveDeque::GetFileIndex(u32 i) const {
  if (i >= used_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  return static_cast<i32>(used_[i]->fileIndex);
}

CLocalSaveDeque& GetAutoSaveRing() { return g_autoRing; }
CLocalSaveDeque& GetQuickSaveRing() { return g_quickRing; }

HRESULT InitSaveRings() {
  HRESULT h = g_autoRing.Init(kRingSize, kAutoSaveFirst, u"AutoSave");
  if (Succeeded(h)) h = g_quickRing.Init(kRingSize, kQuickSaveFirst, u"QuickSave");
  return h;
}

namespace {

// Without a thumbnail the state keeps the one it has. A given one is copied into the state before
// SaveNext writes the file.
HRESULT SaveToRing(CLocalSaveDeque& ring, CSurface* thumbnail, const char16_t* failureText) {
  if (!GetRegisteredLocalSaveData()) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  UpdateSaveHeaderTitle();
  HRESULT h;
  if (thumbnail) {
    ILocalSavePrivateDataSet* set = GetRegisteredLocalSaveData()->GetSet();
    if (!set || Failed(h = set->SetThumbnail(thumbnail))) {
      // With no set, SetThumbnail was never called and h holds no value yet, so NotReady is
      // supplied here.
      h = set ? h : hr::NotReady;
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  u32 index = 0;
  if (Failed(h = ring.SaveNext(&index))) {
    LogHResultError(LW_HERE, h);
    TraceLog(LW_HERE, kTraceError, failureText, index);
  }
  return h;
}

HRESULT SaveAndTell(CLocalSaveDeque& ring, CSurface* thumbnail, const char16_t* failureText, const char16_t* boxText) {
  const HRESULT h = SaveToRing(ring, thumbnail ? thumbnail : GetCurrentSaveThumbnail(), failureText);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    AppMessageBox(nullptr, plat::ui::box::IconError, kMainWindowTitle, boxText, h);
  }
  return h;
}

}  // namespace

HRESULT AutoSaveToRing(CSurface* thumbnail) {
  return SaveToRing(g_autoRing, thumbnail, u"AutoSave : Save failed! : FileIndex=%u");
}

HRESULT QuickSaveToRing(CSurface* thumbnail) {
  return SaveToRing(g_quickRing, thumbnail, u"QuickSave : Save failed! : FileIndex=%u");
}

HRESULT AutoSave(CSurface* thumbnail) {
  return SaveAndTell(g_autoRing, thumbnail, u"AutoSave : Save failed! : FileIndex=%u", u"オートセーブできませんでした。[0x%08x]");
}

HRESULT QuickSave(CSurface* thumbnail) {
  return SaveAndTell(g_quickRing, thumbnail, u"QuickSave : Save failed! : FileIndex=%u",
                     u"クイックセーブできませんでした。[0x%08x]");
}

// Zero can stand for "none" because Init refuses a firstIndex below 1. Checking the count first
// also keeps GetEntry from tracing an error on an empty ring.
u32 GetQuickLoadFileIndex() {
  return g_quickRing.GetUsedCount() ? g_quickRing.GetEntry(0)->fileIndex : 0;
}
