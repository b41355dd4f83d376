#include "Common/TaskSystem/TaskUtility.h"
#include "Game/fieldmap/FieldMapTask.h"

namespace {

// Only the map's presence is checked: the index is kept by the caller.
HRESULT AcceptSelection(CTaskInfo* task) {
  CTWrok_FieldMap* work = nullptr;
  return TaskGetWorkAs(task, &work);
}

}  // namespace

HRESULT SelectFieldMapCamera(CTaskInfo* task, i32) { return AcceptSelection(task); }
HRESULT SelectFieldMapLight(CTaskInfo* task, i32) { return AcceptSelection(task); }
HRESULT SelectFieldMapFog(CTaskInfo* task, i32) { return AcceptSelection(task); }
HRESULT SelectFieldMapBloom(CTaskInfo* task, i32) { return AcceptSelection(task); }
