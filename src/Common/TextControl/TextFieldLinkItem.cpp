// The text field's link item in the UI control tree: an "Item" over the
// field, with one "Button" child per line part of each linked run.
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UIFEvent.h"
#include "Common/UserInterface/UIFItem.h"
#include "Lib/app/Trace.h"

namespace {
constexpr u32 kItemFlags = 0, kButtonFlags = 5;
constexpr u32 kNoticeMessage = 9;
}  // namespace

HRESULT CTextField::CreateLinkItem() {
  GsUIF::ItemLayout l;
  l.id = static_cast<u16>(itemValue_);
  l.flags = kItemFlags;
  l.x = x_;
  l.y = y_;
  l.width = width_;
  l.height = height_;
  l.navUp = 0x20001;
  l.navDown = 0x20000;
  l.navLeft = 0x20001;
  l.navRight = 0x20000;
  // The item's owner10 holds the field pointer, while a button's owner10 holds an index into
  // linkEntries_. The item procedure reads only the index, from the item named in the notice.
  l.owner10 = reinterpret_cast<uintptr_t>(this);
  if (HRESULT h = control_->CreateItem(&linkItem_, parentItem_, u"Item", &l, nullptr); Failed(h)) {
    linkItem_ = nullptr;
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The item procedure casts this user data back to CTextField, so it must stay the plain field
  // pointer.
  linkItem_->SetUserData(this);
  linkItem_->SetEventProc(&TextFieldLinkItemProc);
  linkItem_->SetFocusGroup(0);
  return hr::Ok;
}

void CTextField::DestroyLinkItem() {
  if (linkItem_ && control_) control_->DestroyItem(linkItem_);
  linkItem_ = nullptr;
}

void CTextField::ResizeLinkItem() {
  if (linkItem_) linkItem_->SetSize(width_, height_);
}

bool CTextField::MoveLinkItem() { return !linkItem_ || linkItem_->SetPosition(x_, y_); }

// Only the children go; the item itself stays for the next set of buttons. Callers empty
// linkEntries_ right after this, since each button carries an index into that list.
void CTextField::DestroyLinkButtons() {
  if (linkItem_) linkItem_->DestroyChildren();
}

HRESULT CTextField::CreateButtonItem(const Rect& cells, u32 entry) {
  if (!control_ || !linkItem_) return hr::NotReady;
  const bool vertical = flags_ & textfieldflag::Vertical;
  GsUIF::ItemLayout l;
  // The child count before creation becomes the id, so the buttons of a fresh set are numbered 0,
  // 1, 2. A run over two lines gives two ids that share one entry.
  l.id = static_cast<u16>(linkItem_->ChildCount());
  l.flags = kButtonFlags;
  l.x = cells.left;
  l.y = cells.top;
  l.width = cells.Width();
  l.height = cells.Height();
  l.navUp = 0x20001;
  l.navDown = 0x20000;
  // Vertical text swaps the two sideways values: left then equals down and right equals up.
  l.navLeft = vertical ? 0x20000 : 0x20001;
  l.navRight = vertical ? 0x20001 : 0x20000;
  l.owner10 = entry;
  GsUIF::CItem* button = nullptr;
  if (HRESULT h = control_->CreateItem(&button, linkItem_, u"Button", &l, nullptr); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

void CTextField::SetLinkEnable(bool on) {
  if (linkItem_) linkItem_->Enable(on);
}

i32 TextFieldLinkItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData) {
  if (message == GsUIF::kMsgFocusLost || message == GsUIF::kMsgFocusGot) return 0;
  if (message != kNoticeMessage) return GsUIF::DefaultItemProc(item, message, param, userData);
  auto* field = static_cast<CTextField*>(userData);
  auto* notice = static_cast<GsUIF::ItemNotice*>(param);
  if (!field || !notice || !notice->item) return 0;
  const uintptr_t entry = notice->item->Layout().owner10;
  // An index outside linkEntries_ becomes a null entry. OnLinkNotification still updates
  // linkItemIndex_ for it and only leaves out the range's callback.
  TextFieldLinkEntry* e = entry < field->linkEntries_.size() ? &field->linkEntries_[entry] : nullptr;
  field->OnLinkNotification(notice->code, e, notice->item->GetId());
  return 0;
}
