#pragma once
// A property sheet whose pages are chosen from a tree: the owner dialog lays
// out two placeholder controls; the sheet puts a tree in place of the first
// and shows the selected page as a child dialog in the rectangle of the
// second. Before and after every page change it sends a notice to the owner
// (and, before, to the current page), either of which may refuse the change,
// and it reports the pointer entering and leaving the tree.
//
// The owner's dialog procedure passes every message through HandleMessage
// first. Main thread only.
#include <map>
#include <memory>

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"

class CListPropSheet;

constexpr u32 kListPropSheetLabelChars = 64;

// What the owner passes to AddPage.
struct ListPropSheetPage {
  int id = 0;                     // 0..0xFFFF
  int parentId = -1;              // -1: a top-level page
  const char16_t* label = nullptr;  // null: "item %u" with the id
  u32 labelLength = 0;            // characters of the label to copy
  int templateId = 0;             // the page's dialog template (RegisterTemplate)
  plat::ui::DialogProc procedure;  // the page's dialog procedure
  intptr_t userValue = 0;         // the page dialog's PageData()
  intptr_t initParam = 0;         // the parameter of the page's Init
  intptr_t extra = 0;             // kept for the owner
};

// A page as the sheet keeps it: a copy whose label points at its own buffer.
struct ListPropSheetRecord {
  ListPropSheetPage desc;
  char16_t labelBuffer[kListPropSheetLabelChars + 1] = {};
  plat::ui::TreeItem item = 0;
};

namespace sheetnotice {
constexpr int Changing = 1, Changed = 2, MouseEntered = 3, MouseLeft = 4;
}

// The notice's payload: a User message with id = the notification message number.
struct ListPropSheetNotice {
  int code = 0;
  CListPropSheet* sheet = nullptr;
  int third = 0;   // new page id (1, 2) or the tree's control id (3, 4)
  int fourth = 0;  // old page id
  const ListPropSheetRecord* newRecord = nullptr;
  const ListPropSheetRecord* oldRecord = nullptr;
};

class CListPropSheet {
 public:
  CListPropSheet() = default;
  virtual ~CListPropSheet();
  CListPropSheet(const CListPropSheet&) = delete;
  CListPropSheet& operator=(const CListPropSheet&) = delete;

  bool Create(plat::ui::Dialog* owner, int treeId, int pageAreaId, int blankTemplateId, int notifyMessage);
  void Destroy();
  bool AddPage(const ListPropSheetPage* page);
  bool SelectPage(int id);  // -1: the page with the smallest id
  bool ReloadPage();
  bool ClosePage();
  int GetCurrentPageId() const { return currentId_; }
  bool GetPageInfo(int id, ListPropSheetPage* out) const;
  bool GetCurrentPageInfo(ListPropSheetPage* out) const;
  bool HandleMessage(plat::ui::Dialog& window, const plat::ui::Msg& msg, intptr_t* result);
  intptr_t SendNotice(plat::ui::Dialog* window, ListPropSheetNotice* notice) const;

  plat::ui::Dialog* GetPageWindow() const { return page_; }
  plat::ui::Control* GetTree() const;

 private:
  enum class Change { Same, Refused, Done, Failed };
  Change ChangePage(int id, bool force);
  bool CreatePageWindow(const plat::ui::DialogTemplate* tpl, const Rect& rect);
  intptr_t PageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
  bool TreeHook(const plat::ui::Msg& msg);
  ListPropSheetRecord* Find(int id);
  const ListPropSheetRecord* Find(int id) const;

  plat::ui::Dialog* owner_ = nullptr;
  int treeId_ = 0;
  bool hasTree_ = false;
  plat::ui::Dialog* page_ = nullptr;
  Rect pageRect_;
  int blankTemplate_ = 0;
  int notifyMessage_ = 0;
  bool tracking_ = false;
  std::map<int, std::unique_ptr<ListPropSheetRecord>> pages_;
  int currentId_ = -1;
  ListPropSheetRecord* current_ = nullptr;
};

// Calls a saved procedure; a missing one is traced and answers 0.
intptr_t CallPrevWindowProc(const plat::ui::DialogProc& procedure, plat::ui::Dialog& window, const plat::ui::Msg& msg);
// A control's top-left corner in the dialog's client area and its size (each optional).
bool GetDlgItemClientRect(plat::ui::Dialog* dialog, int id, Point* position, Size* size);
