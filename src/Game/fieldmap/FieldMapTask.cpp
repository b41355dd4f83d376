#include "Game/fieldmap/FieldMapTask.h"

#include "Common/TaskSystem/TaskUtility.h"

HRESULT SetFieldMapInputEnabled(CTaskInfo* task, bool enabled) {
  CTWrok_FieldMap* work = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &work);
  if (Failed(h)) return h;
  work->inputEnabled = enabled ? 1 : 0;
  if (work->rootItem) work->rootItem->Enable(work->inputEnabled && work->listEnabled);
  return hr::Ok;
}
