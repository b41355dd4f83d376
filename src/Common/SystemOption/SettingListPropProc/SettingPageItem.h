#pragma once
// What every settings page is made of: its page object (CSettingPageWork,
// the base of each page's own object), the hooked controls that show their
// description while the pointer is over them (CSettingPageItem on a page,
// CSettingDialogLPItem on the dialog's own buttons), and the description
// table a page hands to the page list.
//
// A page procedure, in short:
//   intptr_t SoundPageProc(plat::ui::Dialog& page, const plat::ui::Msg& m) {
//     CSettingWork* work = SettingWorkOf(page);
//     if (!work) return 0;                         // before Init, after Destroy
//     switch (m.kind) {
//       case MsgKind::Init: {
//         auto* p = new SPage01Work;
//         work->SetCurrentPage(p);
//         p->HookItems(page, work, {1026, 1027, 1059});  // missing controls are skipped
//         ...set the controls from work->values...
//         return 1;
//       }
//       case MsgKind::Command: ...write one value...; work->SetChanged(); return 1;
//       case MsgKind::Destroy: work->SetCurrentPage(nullptr); return 0;
//     }
//   }
#include <initializer_list>
#include <memory>
#include <vector>

#include "Common/Utilitys/WinUtil.h"
#include "platform/ui/Dialog.h"

class CSettingWork;
class CSettingListProp;

// A row of a description table: up to four control ids (unused slots 0) and
// the text the description box shows for them. A table ends with the row
// whose text is null.
struct SettingDescriptionRow {
  int controls[4] = {};
  const char16_t* text = nullptr;
};
// The text of the first row listing `controlId`; null when none does.
const char16_t* FindSettingDescription(const SettingDescriptionRow* table, int controlId);

// A control of a page: shows its description while the pointer is over it.
// It never handles a message, so the control's own behaviour still runs.
class CSettingPageItem : public CSubClassDialogItem {
 public:
  explicit CSettingPageItem(CSettingWork* work) : work_(work) {}
  bool IsHovering() const { return hover_; }

 protected:
  bool OnMessage(plat::ui::Control& control, const plat::ui::Msg& msg, intptr_t* result) override;

 private:
  CSettingWork* work_;
  bool hover_ = false;
};

// The base of the pages' objects: a page creates its object at Init, keeps
// its hooked controls and whatever it needs while shown in it, and deletes
// it at Destroy (through CSettingWork::SetCurrentPage(nullptr)).
class CSettingPageWork {
 public:
  CSettingPageWork() = default;
  virtual ~CSettingPageWork();
  CSettingPageWork(const CSettingPageWork&) = delete;
  CSettingPageWork& operator=(const CSettingPageWork&) = delete;

  // Hooks each listed control of the page as a CSettingPageItem owned by this
  // object; a control the page's template lacks is skipped. Answers the
  // number hooked.
  int HookItems(plat::ui::Dialog& page, CSettingWork* work, std::initializer_list<int> ids);
  const std::vector<std::unique_ptr<CSettingPageItem>>& Items() const { return items_; }

 private:
  std::vector<std::unique_ptr<CSettingPageItem>> items_;
};

// The working copy of a page dialog (null before its Init and after its Destroy).
CSettingWork* SettingWorkOf(const plat::ui::Dialog& page);

// One of the settings dialog's own buttons (OK, Cancel, the two resets):
// shows its description from the dialog's table while hovered.
class CSettingDialogLPItem : public CSubClassDialogItem {
 public:
  explicit CSettingDialogLPItem(CSettingListProp* owner = nullptr) : owner_(owner) {}
  void SetOwner(CSettingListProp* owner) { owner_ = owner; }
  bool IsHovering() const { return hover_; }

 protected:
  bool OnMessage(plat::ui::Control& control, const plat::ui::Msg& msg, intptr_t* result) override;

 private:
  CSettingListProp* owner_;
  bool hover_ = false;
};
