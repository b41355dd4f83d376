#pragma once
// The automatic and quick-save rings: ten files each (101..110 and
// 111..120). A save takes a free file first (lowest index first), else
// overwrites the oldest save of the ring. Entries keep a copy of their
// file's header and thumbnail; the used ones are ordered newest first by the
// save's universal time (the local time only for saves that predate it).
#include <deque>
#include <memory>
#include <vector>

#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Lib/app/DebugHierarchy.h"

class CLocalSaveInfo : public CDebugHierarchy {
 public:
  CLocalSaveInfo() = default;
  ~CLocalSaveInfo() override = default;
  // Index 0, header zeroed, a new black thumbnail.
  HRESULT Reset();
  // Head and thumbnail of its own file into the entry.
  HRESULT Reload();
  // Head and thumbnail of another file, the index kept.
  HRESULT ReloadFrom(u32 index);
  // Index, header and thumbnail cleared (no new thumbnail).
  void Clear();

  u32 fileIndex = 0;
  LocalSaveHeader header;
  CSSurface thumbnail;
};

class CLocalSaveDeque : public CDebugHierarchy {
 public:
  CLocalSaveDeque() = default;
  ~CLocalSaveDeque() override = default;
  CLocalSaveDeque(const CLocalSaveDeque&) = delete;
  CLocalSaveDeque& operator=(const CLocalSaveDeque&) = delete;

  HRESULT Init(u32 count, u32 firstIndex, const char16_t* unused);
  void Clear();
  // Saves into the next file of the ring; the file index chosen goes to `out`.
  HRESULT SaveNext(u32* out);
  u32 GetUsedCount() const { return static_cast<u32>(used_.size()); }
  CLocalSaveInfo* GetEntry(u32 i) const;  // newest first
  i32 GetFileIndex(u32 i) const;
  u32 GetCount() const { return count_; }
  u32 GetFreeCount() const { return static_cast<u32>(free_.size()); }
  CLocalSaveInfo* GetFreeEntry(u32 i) const { return i < free_.size() ? free_[i] : nullptr; }

 private:
  u32 count_ = 0;
  u32 first_ = 0;
  std::vector<std::unique_ptr<CLocalSaveInfo>> entries_;
  std::deque<CLocalSaveInfo*> used_;
  std::deque<CLocalSaveInfo*> free_;
};

// A ring file that exists, is no folder, passes its digest and head check and reloads.
bool IsLocalSaveValid(CLocalSaveInfo* entry);
// Whether a was saved after b (universal time when both have it).
bool IsSavedLater(const LocalSaveHeader& a, const LocalSaveHeader& b);

// The two rings of the run.
CLocalSaveDeque& GetAutoSaveRing();
CLocalSaveDeque& GetQuickSaveRing();
// Start-up: both rings over their files.
HRESULT InitSaveRings();

// Saves into a ring; the surface, when given, becomes the game state's
// thumbnail first. A failure is traced with the file index and returned.
HRESULT AutoSaveToRing(CSurface* thumbnail);
HRESULT QuickSaveToRing(CSurface* thumbnail);
// The same with the current save thumbnail when none is given; a failure
// is shown to the player and returned, so callers show no success notice.
HRESULT AutoSave(CSurface* thumbnail);
HRESULT QuickSave(CSurface* thumbnail);
// The file of the newest quick save, 0 without one.
u32 GetQuickLoadFileIndex();
