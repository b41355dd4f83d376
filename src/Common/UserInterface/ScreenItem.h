#pragma once
// The full-screen item a screen hangs its own items under: a 1280x720
// "Item" with the usual navigation words, the screen's event procedure and
// user data.
#include "Common/UserInterface/UIFControl.h"

// Creates the item in `control` under `parent` (the control's root when
// null). E_INVALIDARG (traced) without `out` or `control`; the control's
// failure is traced and returned.
HRESULT CreateScreenItem(GsUIF::CItem** out, GsUIF::CControl* control, GsUIF::CItem* parent, u16 id,
                         uintptr_t owner, void* userData, GsUIF::ItemProc proc);
