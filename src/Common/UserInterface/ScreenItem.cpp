/*
 * Fills in the defaults of a screen's parent item and leaves the making to CreatePlainItem.
 */
#include "Common/UserInterface/ScreenItem.h"

#include "Lib/app/Trace.h"

HRESULT CreateScreenItem(GsUIF::CItem** out, GsUIF::CControl* control, GsUIF::CItem* parent, u16 id,
                         uintptr_t owner, void* userData, GsUIF::ItemProc proc) {
  if (!out || !control) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!parent) parent = control->GetRootItem();
  // Flags of 0 leave out ItemFocusable, so the pointer search passes over it.
  return GsUIF::CreatePlainItem(out, control, parent, id, owner, 0, proc, userData, 0);
}
