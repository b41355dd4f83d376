#pragma once
// What the save window shows of one slot (exists, header, thumbnail,
// read-only, selectable), read on the background worker so that a hundred
// slots never stall a frame. The window owns the records; a record's
// job-side fields are written only by its job while it runs and read by the
// window only after the job finished. To cancel, the window suspends the
// worker, cancels each job, and resumes it unless it was suspended before.
#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/ThreadWorker.h"

// The caller's filter: the header of a slot, or null for a slot without
// data; answers whether the slot may be chosen. Called on the worker thread
// for numbered slots.
using SaveSlotFilter = bool (*)(const LocalSaveHeader* header);

class CSaveDataInfo2 : public CDebugHierarchy {
 public:
  CSaveDataInfo2() = default;
  ~CSaveDataInfo2() override = default;
  HRESULT Reset(u32 fileIndex, SaveSlotFilter filter);
  void Clear();

  u32 fileIndex = 0;
  CSSurface thumbnail;
  LocalSaveHeader header;
  u8 exists = 0;
  u8 headerLoaded = 0;
  u8 readOnly = 0;
  u8 selectable = 1;
  SaveSlotFilter filter = nullptr;
  u8 needsLoad = 0;
  u8 jobPending = 0;
};

class CThreadJob_SaveDataInfoLoad : public IThreadJob {
 public:
  explicit CThreadJob_SaveDataInfoLoad(CSaveDataInfo2* record) : record_(record) {}
  u32 Run(IThreadJobHandlerInterface* entry) override;

 private:
  CSaveDataInfo2* record_;  // not owned
};

// Queues the record's job (a priority boost after 1000 ms).
HRESULT AddSaveDataInfoLoadJob(u32* outId, CSaveDataInfo2* record);
// Suspends the worker, cancels every job given, and resumes it unless it was
// suspended before; the records are then free for the window.
void CancelSaveDataInfoLoadJobs(const u32* ids, u32 count);
