// The log window: a sorted drop-down of page names across its top and, under
// it, the list of the page shown; the row operations write to the page
// chosen for writing, which need not be the one shown.
#include "Common/DebugControl/DebugWindow.h"
#include "Lib/app/Trace.h"

using plat::ui::Control;

namespace {
// The Win32 error 1168, element not found, as an HRESULT; returned for an unknown page name
// without a trace entry.
constexpr HRESULT kHrNotFound = static_cast<HRESULT>(0x80070490u);
}

CDebugMultiPageLogWindow::CDebugMultiPageLogWindow() = default;

// Closed while this class's overrides can still be reached, which a base destructor could not do.
CDebugMultiPageLogWindow::~CDebugMultiPageLogWindow() { CloseFrame(); }

HRESULT CDebugMultiPageLogWindow::Create(const DebugWindowCreateParams& params) { return OpenFrame(params); }

// Makes only the drop-down. The lists come later, one for each page, from AddPage.
bool CDebugMultiPageLogWindow::OnCreate(plat::ui::Dialog* window, const DebugWindowCreateParams* create) {
  if (!window || !create) return false;
  const Rect top{0, 0, window->ClientSize().cx, dbgwnd::kPageListHeight};
  return !window->AddControl({dbgwnd::kPageListId, plat::ui::CtlKind::Combo, u"DropDownList", top,
                              plat::ui::ctl::TabStop},
                             top)
              .IsNull();
}

void CDebugMultiPageLogWindow::OnDestroy() {
  // Has to run before the map is cleared, since PageList finds each list through it.
  for (const auto& [name, page] : pages_) ReleaseAllRows(PageList(name));
  pages_.clear();
  shownPage_.clear();
  writePage_.clear();
}

bool CDebugMultiPageLogWindow::OnCommand(Control* control, int id, int code, intptr_t* result) {
  *result = 0;
  // Other notices of the drop-down are left unhandled; only a changed selection switches the page.
  if (!control || id != dbgwnd::kPageListId || code != plat::ui::cmd::SelChange) return false;
  const std::u16string name = control->Combo().ItemText(control->Combo().Selection());
  ShowPage(name.c_str());
  return true;
}

// ---- the interface ------------------------------------------------------------------

void CDebugMultiPageLogWindow::Destroy() { CloseFrame(); }

bool CDebugMultiPageLogWindow::Show(int showCommand) { return ShowFrame(showCommand); }

bool CDebugMultiPageLogWindow::IsVisible() const { return FrameVisible(); }

void CDebugMultiPageLogWindow::Toggle() { ToggleFrame(); }

// ---- pages -----------------------------------------------------------------------------

Control* CDebugMultiPageLogWindow::PageList(const std::u16string& name) const {
  auto it = pages_.find(name);
  plat::ui::Dialog* d = FrameDialog();
  // An empty name finds nothing, because AddPage refuses it, so there is no list before the first
  // page is added.
  if (it == pages_.end() || !d) return nullptr;
  Control& list = d->Item(it->second.listId);
  return list.IsNull() ? nullptr : &list;
}

// Row operations reach the page chosen for writing through this, even while its list is hidden.
Control* CDebugMultiPageLogWindow::RowList() const { return PageList(writePage_); }

int CDebugMultiPageLogWindow::RowListLimit() const {
  auto it = pages_.find(writePage_);
  // Each page has its own limit; the window's limit serves while there is no page to write to.
  return it == pages_.end() ? GetRowLimit() : it->second.rowLimit;
}

// The page on screen, which can differ from the one RowList gives.
Control* CDebugMultiPageLogWindow::LayoutList() const { return PageList(shownPage_); }

HRESULT CDebugMultiPageLogWindow::AddPage(const char16_t* name) {
  if (!name || !*name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  plat::ui::Dialog* d = FrameDialog();
  if (!d) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  // Adding a name a second time succeeds and leaves the existing page and its rows alone.
  if (pages_.count(name)) return hr::Ok;
  // The page takes the window's row limit as it is now. Its control id is used up even if the list
  // cannot be made, so no later page gets the same one.
  CDebugMultiPageLogWindowPage page{name, GetRowLimit(), nextPageId_++};
  const Size client = d->ClientSize();
  const Rect below{0, dbgwnd::kPageListHeight, client.cx, client.cy};
  // Created hidden, so a new page does not cover the one shown; ShowPage makes it visible.
  Control& list = d->AddControl({page.listId, plat::ui::CtlKind::ListView, u"", below,
                                 plat::ui::ctl::TabStop | plat::ui::ctl::Hidden},
                                below);
  if (list.IsNull()) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  FillNewList(list);
  // Must come before the two calls below, which look the page up in the map.
  pages_.emplace(page.name, page);
  RefillPageNames();
  // The first page becomes both the one shown and the one written to; later pages change neither.
  if (pages_.size() == 1) {
    writePage_ = name;
    ShowPage(name);
  }
  return hr::Ok;
}

// Leaves the page on screen alone. With an unknown name the former choice stays.
HRESULT CDebugMultiPageLogWindow::SetWritePage(const char16_t* name) {
  if (!name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!pages_.count(name)) return kHrNotFound;
  writePage_ = name;
  return hr::Ok;
}

HRESULT CDebugMultiPageLogWindow::ShowPage(const char16_t* name) {
  if (!name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Control* next = PageList(name);
  if (!next) return kHrNotFound;
  // Skipped when the page is already shown, so that its list is not hidden and shown again for
  // nothing.
  if (Control* was = PageList(shownPage_); was && was != next) was->Show(false);
  next->Show(true);
  shownPage_ = name;
  // The frame exists, since PageList found a list in it. The position to select is the page's
  // place in the map: with A, B and C, showing B selects 1.
  Control& names = FrameDialog()->Item(dbgwnd::kPageListId);
  // The map is ordered by name, as the drop-down is.
  names.Combo().Select(static_cast<int>(std::distance(pages_.begin(), pages_.find(shownPage_))));
  FitToClient();
  return hr::Ok;
}

// Filled anew on each added page, because a new name can go in ahead of others. If B is shown at
// position 0 and A is added, B has to be selected again at 1. For the very first page nothing is
// shown yet, and ShowPage makes the selection.
void CDebugMultiPageLogWindow::RefillPageNames() {
  Control& names = FrameDialog()->Item(dbgwnd::kPageListId);
  names.Combo().Clear();
  for (const auto& [name, page] : pages_) names.Combo().Add(name, page.listId);
  auto shown = pages_.find(shownPage_);
  if (shown != pages_.end()) names.Combo().Select(static_cast<int>(std::distance(pages_.begin(), shown)));
}

// Sizes the hidden lists as well as the shown one, so that each page fits whenever it is switched
// to.
void CDebugMultiPageLogWindow::FitToClient() {
  plat::ui::Dialog* d = FrameDialog();
  if (!d) return;
  const Size client = d->ClientSize();
  d->Item(dbgwnd::kPageListId).SetBounds({0, 0, client.cx, dbgwnd::kPageListHeight});
  for (const auto& [name, page] : pages_)
    d->Item(page.listId).SetBounds({0, dbgwnd::kPageListHeight, client.cx, client.cy});
}
