// The text field's link item in the UI control tree.
#include "Common/TextControl/TextField.h"
#include "Lib/app/Trace.h"

HRESULT CTextField::CreateLinkItem() { return hr::Ok; }
void CTextField::DestroyLinkItem() { linkItem_ = nullptr; }
void CTextField::ResizeLinkItem() {}
bool CTextField::MoveLinkItem() { return true; }
void CTextField::DestroyLinkButtons() {}
HRESULT CTextField::CreateButtonItem(const Rect&, u32) { return hr::Ok; }
void CTextField::SetLinkEnable(bool) {}
i32 CTextField::LinkItemProc(GsUIF::CItem*, u32, uintptr_t, uintptr_t) { return 0; }
