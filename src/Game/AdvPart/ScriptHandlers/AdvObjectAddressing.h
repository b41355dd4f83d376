#pragma once
// Runs a command's action on the objects it addresses in the live manager:
// one object by bank and local id (a missing one is reported, or skipped in
// silence, and the command goes on), or every object of the bank for local
// id 0. The first failing action stops the walk and is returned.
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

template <class Action>
HRESULT ForAddressedObjects(u32 bank, u32 localId, bool reportMissing, Action action) {
  using namespace AdvObject;
  if (localId != 0) {
    const u32 id = MakeAdvObjectId(bank, localId);
    CObject* object = g_AdvObjectManager.FindObject(id);
    if (object == nullptr) {
      if (reportMissing) ReportMissingAdvObject(id, bank, localId);
      return hr::Ok;
    }
    return action(object);
  }
  u32 low = 0, high = 0;
  if (!GetAdvObjectIdRange(bank, &low, &high)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  const std::vector<CObject*>& list = g_AdvObjectManager.Objects();
  for (auto it = FindFirstAdvObjectInRange(&list, low, high); it != list.end(); ++it) {
    if (!IsAdvObjectIdInRange(*it, low, high)) continue;
    HRESULT h = action(*it);
    if (h < 0) return h;
  }
  return hr::Ok;
}
