// The list window: one report list filling the window, its header with a
// tooltip per column, and cells edited in place where CanEditCell agrees.
#include <algorithm>

#include "Common/DebugControl/DebugWindow.h"
#include "Common/Utilitys/WinUtil.h"
#include "Lib/app/Trace.h"
#include "platform/ui/ListView.h"

using plat::ui::Control;
using plat::ui::Msg;
namespace notify = plat::ui::notify;

CDebugListWindow::CDebugListWindow() = default;

// Closed here because virtual calls made during this destructor still reach this class's
// overrides; from a base destructor they no longer would.
CDebugListWindow::~CDebugListWindow() { CloseFrame(); }

HRESULT CDebugListWindow::Create(const DebugWindowCreateParams& params) { return OpenFrame(params); }

// Null both without a window and when the window has no such list, so callers need only one test.
Control* CDebugListWindow::RowList() const {
  plat::ui::Dialog* d = FrameDialog();
  if (!d) return nullptr;
  Control& list = d->Item(dbgwnd::kListId);
  return list.IsNull() ? nullptr : &list;
}

bool CDebugListWindow::OnCreate(plat::ui::Dialog* window, const DebugWindowCreateParams* create) {
  if (!window || !create) return false;
  const Size client = window->ClientSize();
  const Rect all{0, 0, client.cx, client.cy};
  Control& list = window->AddControl(
      {dbgwnd::kListId, plat::ui::CtlKind::ListView, u"", all, plat::ui::ctl::TabStop | plat::ui::ctl::EditLabels},
      all);
  if (list.IsNull()) return false;
  FillNewList(list);
  tooltips_.reset(CreateTooltipWindow(window));
  // The tooltips are added in column order, because PlaceTooltips later takes a tool's index as
  // its column.
  for (size_t i = 0; i < create->columns.size(); ++i) {
    const DebugListColumn& c = create->columns[i];
    const Rect r = plat::ui::ListHeaderItemRect(list, static_cast<int>(i));
    // A column without a tip of its own shows its title.
    AddToolTipRect(tooltips_.get(), window, &r, (c.tip.empty() ? c.title : c.tip).c_str());
  }
  return true;
}

// Releases the rows' data through the list and forgets the last click; -1 stands for no cell.
void CDebugListWindow::OnDestroy() {
  ReleaseAllRows(RowList());
  clickRow_ = clickColumn_ = -1;
}

// By default the first column is fixed: with three rows, row 2, column 1 can be edited, while row
// 2, column 0 and row 3 cannot.
bool CDebugListWindow::CanEditCell(int row, int column) { return row < GetRowCount() && column >= 1; }

// The default lets every edit start that CanEditCell has let through.
bool CDebugListWindow::OnBeginEdit(int, int, Control*) { return true; }

bool CDebugListWindow::OnEndEdit(int, int, const std::u16string&) { return true; }

// Does nothing by default, so row data that owns something needs an override that frees it.
void CDebugListWindow::OnReleaseRowData(intptr_t) {}

void CDebugListWindow::DestroyWindowAndClass() { CloseFrame(); }

// Returns whether the notice was handled, while `result` carries the answer to it. The answer's
// sense differs by notice: 1 refuses the start of an edit but accepts the end of one.
bool CDebugListWindow::OnWindowNotice(const Msg& m, intptr_t* result) {
  *result = 0;
  if (m.id != dbgwnd::kListId || !m.ptr) return false;
  switch (m.code) {
    case notify::Click: {
      const auto* n = static_cast<const plat::ui::ListNotice*>(m.ptr);
      // Only remembers the cell; nothing is edited on a click.
      clickRow_ = n->row;
      clickColumn_ = n->sub;
      return true;
    }
    case notify::BeginLabelEdit: {
      auto* n = static_cast<plat::ui::ListEditNotice*>(m.ptr);
      if (!CanEditCell(n->row, n->sub)) {
        *result = 1;
        return true;
      }
      plat::ui::Dialog* d = FrameDialog();
      Control* edit = n->edit;
      // The edit control is moved onto the cell being edited and given that cell's text, as the
      // cell can lie in any column from 1 on.
      edit->SetBounds(plat::ui::ListCellRect(*RowList(), n->row, n->sub));
      std::u16string text = RowList()->List().Cell(n->row, n->sub);
      // Keeps the text at least one character shorter than kEditTextChars.
      if (text.size() > dbgwnd::kEditTextChars - 1) text.resize(dbgwnd::kEditTextChars - 1);
      edit->SetText(text);
      // Watched in front of the list's own handling of it, which it passes everything on to.
      plat::ui::ControlHook saved = d->HookOf(edit->Id());
      // The former hook is fetched before this call replaces it, and captured by value, since the
      // handler runs after this function has returned.
      d->Hook(edit->Id(), [saved](Control& c, const Msg& msg, intptr_t* r) {
        if (!saved) {
          TraceLog(LW_HERE, kTraceError, u"error");
          return false;
        }
        return saved(c, msg, r);
      });
      *result = OnBeginEdit(n->row, n->sub, edit) ? 0 : 1;
      return true;
    }
    case notify::EndLabelEdit: {
      // A cancelled edit answers 0 without asking OnEndEdit, so an override sees only text the
      // user confirmed.
      const auto* n = static_cast<const plat::ui::ListEditNotice*>(m.ptr);
      *result = !n->cancelled && OnEndEdit(n->row, n->sub, n->text) ? 1 : 0;
      return true;
    }
    case notify::HeaderEndDrag:
    case notify::HeaderEndTrack:
      // Posted and not done at once, so the header rectangles are read after this notice has been
      // dealt with; OnOwnMessage picks the message up.
      PostToSelf(dbgwnd::kPlaceTooltipsMessage);
      return true;
    default:
      return false;
  }
}

bool CDebugListWindow::OnOwnMessage(int id) {
  if (id != dbgwnd::kPlaceTooltipsMessage) return false;
  PlaceTooltips();
  return true;
}

void CDebugListWindow::PlaceTooltips() {
  Control* list = RowList();
  if (!list || !tooltips_) return;
  // Relies on one tool per column, in the order OnCreate added them.
  for (size_t i = 0; i < tooltips_->tools.size(); ++i)
    tooltips_->tools[i].rect = plat::ui::ListHeaderItemRect(*list, static_cast<int>(i));
}

void CDebugListWindow::FitToClient() {
  Control* list = RowList();
  if (!list) return;
  // The frame needs no test of its own: RowList finds a list only when there is one.
  const Size client = FrameDialog()->ClientSize();
  list->SetBounds({0, 0, client.cx, client.cy});
}

// ---- the interface ------------------------------------------------------------------

CDbgWndBase::~CDbgWndBase() = default;

// The public calls forward to the frame. Destroy goes through DestroyWindowAndClass, which
// CDebugListWindow answers by closing its frame.
void CDbgWndBase::Destroy() { DestroyWindowAndClass(); }

bool CDbgWndBase::Show(int showCommand) { return ShowFrame(showCommand); }

bool CDbgWndBase::IsVisible() const { return FrameVisible(); }

void CDbgWndBase::Toggle() { ToggleFrame(); }
