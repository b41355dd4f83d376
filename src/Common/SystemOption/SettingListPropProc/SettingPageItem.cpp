/*
 * Shows a control's description while the pointer is over it. Hooked page controls report to the
 * working copy, the dialog's own buttons to CSettingListProp, and both look at mouse messages
 * without consuming them. The hover flag turns a stream of moves into one enter and one leave.
 */
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"

#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

using plat::ui::MsgKind;

const char16_t* FindSettingDescription(const SettingDescriptionRow* table, int controlId) {
  if (!table) return nullptr;
  for (const SettingDescriptionRow* row = table; row->text; ++row)
    for (int id : row->controls)
      if (id != 0 && id == controlId) return row->text;
  return nullptr;
}

bool CSettingPageItem::OnMessage(plat::ui::Control& control, const plat::ui::Msg& msg, intptr_t*) {
  if (!work_) return false;
  if (msg.kind == MsgKind::MouseMove && !hover_) {
    hover_ = true;
    work_->DescribeControl(control.Id());
  } else if (msg.kind == MsgKind::MouseLeave && hover_) {
    hover_ = false;
    work_->LeaveControl(control.Id());
  }
  return false;
}

CSettingPageWork::~CSettingPageWork() = default;

int CSettingPageWork::HookItems(plat::ui::Dialog& page, CSettingWork* work, std::initializer_list<int> ids) {
  int hooked = 0;
  for (int id : ids) {
    auto item = std::make_unique<CSettingPageItem>(work);
    // A failed attach drops the item here, so items_ holds just the hooked ones.
    if (!item->Attach(&page, id)) continue;
    items_.push_back(std::move(item));
    ++hooked;
  }
  return hooked;
}

CSettingWork* SettingWorkOf(const plat::ui::Dialog& page) { return reinterpret_cast<CSettingWork*>(page.PageData()); }

bool CSettingDialogLPItem::OnMessage(plat::ui::Control& control, const plat::ui::Msg& msg, intptr_t*) {
  if (!owner_) return false;
  const int id = control.Id();
  if (msg.kind == MsgKind::MouseMove && !hover_) {
    hover_ = true;
    if (const char16_t* text = FindSettingDescription(CSettingListProp::OwnDescriptions(), id))
      owner_->ShowDescription(id, text);
    else
      owner_->StartClearTimer();
  } else if (msg.kind == MsgKind::MouseLeave && hover_) {
    hover_ = false;
    // If another control has been described meanwhile, its text stays.
    if (id == owner_->DescribedControl()) owner_->StartClearTimer();
  }
  return false;
}
