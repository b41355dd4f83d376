/*
 * Hosts a list-based debug window in a modeless dialog. OpenFrame reserves the class name and
 * opens the dialog with BoundProc, which finds the window object through the dialog's user data
 * and passes messages to WindowProc; that offers them to the overridable handlers and leaves the
 * rest to FrameMessage. dialog_ and the user data form one link, made on Init and cut by Unbind,
 * and dialog_ being null means that no dialog is open. The row functions keep one empty row at the
 * end of the list, and the settings functions move position and columns between the window and its
 * ini file.
 */
#include "Common/DebugControl/DebugWindow.h"

#include <algorithm>
#include <set>

#include "Common/MainWindow.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/posix/AppQueue.h"
#include "platform/ui/Host.h"
#include "platform/window/Window.h"

using plat::ui::Control;
using plat::ui::Msg;
using plat::ui::MsgKind;

namespace {

// The template id the debug windows' dialogs carry (scripts of the headless host name it).
constexpr int kDebugWindowTemplateId = 9000;
// The timer that delivers messages a window posted to itself.
constexpr int kPostTimerId = 0x7FFF;
constexpr u32 kClassAlreadyExists = 1410;

// The window classes registered now: one window per class name, as a class
// cannot be registered twice.
std::set<std::u16string>& RegisteredClasses() {
  // Built on first use, so no order of static construction matters. CloseFrame gives a name back.
  static std::set<std::u16string> classes;
  return classes;
}

class MainWindowOwner final : public IDebugWindowOwner {
 public:
  void PostOwnerMessage(u32 message) override { plat::ProgramQueue().Post(message); }
  // Queued just like a posted message, so the caller must not count on it having been handled on
  // return.
  void SendOwnerMessage(u32 message) override { plat::ProgramQueue().Post(message); }
  bool HasKeyboardFocus() const override { return GetMainWindow() && GetMainWindow()->IsActive(); }
  // The game window has the keys again once no dialog is over it.
  void TakeFocus() override {}
};

}  // namespace

IDebugWindowOwner* MainWindowDebugOwner() {
  static MainWindowOwner owner;
  return &owner;
}

IDebugWindow::~IDebugWindow() = default;

HRESULT IDebugWindow::Unimplemented() { return TraceLogHr(hr::NotImpl, LW_HERE, kTraceError, u"error"); }

// ---- the window ----------------------------------------------------------------------

CDebugWindowFrame::~CDebugWindowFrame() {
  // A derived window has gone already: its procedure must not be reached
  // while the dialog goes.
  plat::ui::Dialog* d = dialog_;
  // Cutting the link first makes BoundProc find no window for messages sent while the dialog is
  // dismissed, so OnDestroy is not called on this path. The pointer was copied because Unbind
  // clears the member.
  Unbind();
  if (d && d->GetHost()) d->GetHost()->Dismiss(d);
  CloseFrame();
}

intptr_t CDebugWindowFrame::BoundProc(plat::ui::Dialog& d, const Msg& m) {
  // On Init the user data is not set yet, so the object comes from the parameter given to
  // OpenModeless; later messages read it from the dialog.
  auto* self = reinterpret_cast<CDebugWindowFrame*>(m.kind == MsgKind::Init ? m.param : d.UserData());
  if (!self) return 0;  // no window bound: the dialog's own handling
  if (m.kind == MsgKind::Init) {
    // Both directions of the link must stand before WindowProc runs, because its Init case hands
    // dialog_ to OnCreate.
    d.SetUserData(reinterpret_cast<intptr_t>(self));
    self->dialog_ = &d;
    d.Show(false);  // made hidden: the window shows when it is told to
    const intptr_t created = self->WindowProc(m);
    // Clearing dialog_ is also how OpenFrame learns that OnCreate refused.
    if (created == -1) self->Unbind();
    return created;
  }
  // Taken out here, so the private timer never reaches WindowProc or a derived window.
  if (m.kind == MsgKind::Timer && m.id == kPostTimerId) {
    self->DeliverPosted();
    return 0;
  }
  const intptr_t result = self->WindowProc(m);
  // Only after the handler, which may still need dialog_ in OnDestroy.
  if (m.kind == MsgKind::Destroy) self->Unbind();
  return result;
}

void CDebugWindowFrame::Unbind() {
  if (dialog_) dialog_->SetUserData(0);
  dialog_ = nullptr;
}

HRESULT CDebugWindowFrame::OpenFrame(const DebugWindowCreateParams& params) {
  if (!params.owner || params.className.empty()) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  plat::ui::Host* host = plat::ui::CurrentHost();
  if (!host || dialog_) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  // Reserved after the other checks, so a call that fails them holds no name. From here on each
  // failure has to go through CloseFrame to release it.
  if (!RegisteredClasses().insert(params.className).second)
    return TraceLogHr(hr::FromWin32(kClassAlreadyExists), LW_HERE, kTraceError, u"error");
  registered_ = true;
  params_ = params;
  // A negative width asks for one that fits the columns: widths of 100 and 50 give 150 plus the
  // allowance for frames, edges and scroll bar.
  if (params_.width < 0) {
    i32 sum = 0;
    for (const DebugListColumn& c : params_.columns) sum += c.width;
    params_.width = sum + 4 * dbgwnd::kFrameWidth + 2 * dbgwnd::kEdgeWidth + dbgwnd::kScrollBarWidth;
  }
  plat::ui::DialogTemplate tpl;
  tpl.resourceId = kDebugWindowTemplateId;
  tpl.caption = params_.className;
  tpl.du = {std::max(0, params_.width), std::max(0, params_.height)};
  tpl.font = {u"ＭＳ ゴシック", 9};
  tpl.pixelUnits = true;
  // BoundProc receives Init during this call; the test of dialog_ that follows depends on it.
  plat::ui::Dialog* d = host->OpenModeless(tpl, &CDebugWindowFrame::BoundProc, reinterpret_cast<intptr_t>(this));
  if (!dialog_) {
    // Its creation failed: the dialog goes at once.
    d->SetUserData(0);
    host->Dismiss(d);
    CloseFrame();
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  // The periodic timer does nothing but notify the owner, so it is started only when there is a
  // message to send and a period to send it at.
  if (params_.ownerMessage != dbgwnd::kNoOwnerMessage && params_.timerPeriod != 0)
    dialog_->SetTimer(dbgwnd::kTimerId, params_.timerPeriod);
  return hr::Ok;
}

// May be called repeatedly or on a window that never opened: each step checks its own state first.
void CDebugWindowFrame::CloseFrame() {
  if (dialog_) {
    plat::ui::Dialog* d = dialog_;
    // Dismissed while still linked, unlike in the destructor, so a Destroy message sent meanwhile
    // reaches OnDestroy. That message also clears dialog_, hence the local copy.
    if (plat::ui::Host* host = d->GetHost()) host->Dismiss(d);
    Unbind();
  }
  if (registered_) RegisteredClasses().erase(params_.className);
  registered_ = false;
  shown_ = false;
  posted_.clear();
}

bool CDebugWindowFrame::ShowFrame(int showCommand) {
  if (!dialog_) return false;
  const bool was = dialog_->Visible();
  // Saved before hiding, while the dialog still has the layout the user left.
  if (showCommand == dbgwnd::kHide) SaveSettings();
  shown_ = showCommand != dbgwnd::kHide;
  if (params_.ownerMessage != dbgwnd::kNoOwnerMessage) params_.owner->PostOwnerMessage(params_.ownerMessage);
  dialog_->Show(shown_);
  return was;
}

bool CDebugWindowFrame::FrameVisible() const { return dialog_ && dialog_->Visible(); }

void CDebugWindowFrame::ToggleFrame() { ShowFrame(FrameVisible() ? dbgwnd::kHide : dbgwnd::kShowNoActivate); }

void CDebugWindowFrame::SetCallbackValue(DebugWindowCallback callback, intptr_t value) {
  callback_ = callback;
  callbackValue_ = value;
}

intptr_t CDebugWindowFrame::WindowProc(const Msg& m) {
  intptr_t result = 0;
  switch (m.kind) {
    case MsgKind::Init:
      // The -1 is what BoundProc takes as a failed creation.
      return OnCreate(dialog_, &params_) ? 0 : -1;
    case MsgKind::Destroy:
      OnDestroy();
      return 0;
    case MsgKind::Notify:
      // A derived window's OnNotify comes first; OnWindowNotice sees only what it did not claim.
      if (!OnNotify(m, &result)) OnWindowNotice(m, &result);
      return result;
    case MsgKind::Command: {
      // An id without a control yields a null control object, which the handler receives as a null
      // pointer.
      Control& c = dialog_->Item(m.id);
      OnCommand(c.IsNull() ? nullptr : &c, m.id, m.code, &result);
      return result;
    }
    case MsgKind::Size:
      FitToClient();
      return 0;
    case MsgKind::User:
      // Unclaimed messages go on to FrameMessage, which is where the request to save the settings
      // is answered.
      if (OnOwnMessage(m.id)) return 0;
      break;
    default:
      break;
  }
  FrameMessage(m, &result);
  return result;
}

bool CDebugWindowFrame::OnNotify(const Msg&, intptr_t*) { return false; }

bool CDebugWindowFrame::OnCommand(Control*, int, int, intptr_t*) { return false; }

bool CDebugWindowFrame::FrameMessage(const Msg& m, intptr_t* result) {
  *result = 0;
  const u32 message = params_.ownerMessage;
  switch (m.kind) {
    case MsgKind::Activate:
      if (message != dbgwnd::kNoOwnerMessage) params_.owner->SendOwnerMessage(message);
      return true;
    case MsgKind::Close:
      // The frame's own close button takes the same course as hiding through ShowFrame, except
      // that the owner gets the focus back and no owner message is posted.
      SaveSettings();
      if (dialog_) dialog_->Show(false);
      shown_ = false;
      params_.owner->TakeFocus();
      *result = 1;  // closing hides: the dialog stays
      return true;
    case MsgKind::Timer:
      if (m.id != static_cast<int>(dbgwnd::kTimerId)) return false;
      // The owner is left alone while it lacks the keyboard focus; the tick still counts as
      // handled.
      if (message != dbgwnd::kNoOwnerMessage && params_.owner->HasKeyboardFocus())
        params_.owner->PostOwnerMessage(message);
      return true;
    case MsgKind::User:
      if (m.id != dbgwnd::kSaveSettingsMessage) return false;
      SaveSettings();
      return true;
    default:
      return false;
  }
}

// Delays a message until the current handler has returned. Messages queued before the timer fires
// are delivered together, in the order they were posted.
void CDebugWindowFrame::PostToSelf(int message) {
  if (!dialog_) return;
  posted_.push_back(message);
  // A timer of no period fires at the host's next turn.
  dialog_->SetTimer(kPostTimerId, 0);
}

void CDebugWindowFrame::DeliverPosted() {
  // Stopped before delivery, so a handler that posts again can start the timer anew without it
  // being killed afterwards.
  if (dialog_) dialog_->KillTimer(kPostTimerId);
  std::vector<int> messages;
  // Swapping empties the queue first: what a handler posts now waits for the next turn and cannot
  // lengthen the loop below.
  messages.swap(posted_);
  for (int message : messages) {
    // A handler may have closed the window; the remaining messages are then dropped.
    if (!dialog_) return;
    WindowProc(Msg{MsgKind::User, message});
  }
}

// ---- rows --------------------------------------------------------------------------

void CDebugWindowFrame::FillNewList(Control& list) const {
  for (const DebugListColumn& c : params_.columns) list.List().AddColumn(c.title, c.width, c.align);
  // The closing empty row. The row functions count on it: with four rows in the control, rows 0 to
  // 2 hold data and row 3 is this one.
  list.List().Insert(0, u"");
}

// Releases the values but leaves the rows in place, so the caller has to clear the list before the
// values can be read or released again.
void CDebugWindowFrame::ReleaseAllRows(Control* list) {
  if (!list) return;
  // Every row but the empty last one carries a value of the caller's.
  for (int row = 0; row + 1 < list->List().Count(); ++row) ReleaseRowValue(list->List().Data(row));
}

int CDebugWindowFrame::InsertRow(int at, intptr_t value, bool) {
  Control* list = RowList();
  if (!list) return -1;
  plat::ui::ListPart& l = list->List();
  // The count includes the empty row, so with a limit of 100 the list drops its first row when it
  // already holds 100 data rows, and releases that row's value.
  if (l.Count() > RowListLimit()) {
    ReleaseRowValue(l.Data(0));
    l.Delete(0);
  }
  if (l.Count() == 0) l.Insert(0, u"");
  // A negative or too large position means the end, which is just before the empty row, so that
  // row stays last.
  const int empty = l.Count() - 1;
  // The list shows no scroll position of its own: every row is in view.
  return l.Insert(at < 0 || at > empty ? empty : at, u"", value);
}

bool CDebugWindowFrame::DeleteRow(int row) {
  Control* list = RowList();
  // The upper bound spares the empty row, which has no value to release.
  if (!list || row < 0 || row >= list->List().Count() - 1) return false;
  // Must precede the deletion, after which the value can no longer be read from the list.
  ReleaseRowValue(list->List().Data(row));
  return list->List().Delete(row);
}

bool CDebugWindowFrame::SetCellText(int row, int column, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = SetCellTextV(row, column, false, format, args);
  va_end(args);
  return ok;
}

bool CDebugWindowFrame::SetCellTextV(int row, int column, bool evenWhenEqual, const char16_t* format, va_list args) {
  Control* list = RowList();
  if (!list || !format || row < 0 || row >= list->List().Count() - 1 || column < 0 ||
      column >= static_cast<int>(list->List().Columns().size()))
    return false;
  char16_t text[dbgwnd::kCellTextChars];
  plat::FormatV(text, dbgwnd::kCellTextChars, format, args);
  // Equal text counts as success without touching the cell, so a window refreshed often rewrites
  // only what changed. The comparison uses the text as cut to the buffer.
  if (!evenWhenEqual && list->List().Cell(row, column) == text) return true;
  return list->List().SetCell(row, column, text);
}

bool CDebugWindowFrame::SetRowValue(int row, intptr_t value) {
  Control* list = RowList();
  return list && row < list->List().Count() - 1 && list->List().SetData(row, value);
}

intptr_t CDebugWindowFrame::GetRowValue(int row) const {
  Control* list = RowList();
  // Zero stands for no list and for the empty row, and cannot be told from a stored zero.
  return list && row < list->List().Count() - 1 ? list->List().Data(row) : 0;
}

int CDebugWindowFrame::GetRowCount() const {
  Control* list = RowList();
  // The lower bound covers a list that has not got its empty row yet.
  return list ? std::max(0, list->List().Count() - 1) : 0;
}

void CDebugWindowFrame::ClearRows() {
  Control* list = RowList();
  if (!list) return;
  // Values first, since Clear removes the rows that hold them; the empty row is then put back.
  ReleaseAllRows(list);
  list->List().Clear();
  list->List().Insert(0, u"");
}

// ---- settings file ---------------------------------------------------------------

HRESULT CDebugWindowFrame::LoadSettings() {
  // Set before anything can fail, so a window with no readable file yet can still save one later.
  // SaveSettings refuses to run until this has happened.
  iniName_ = DebugWindowIniPath(params_.className);
  Control* list = LayoutList();
  if (!dialog_ || !list) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  plat::ui::ListPart& l = list->List();
  DebugWindowLayout layout;
  // The column count goes along to the loader, and a failure leaves the window as it was.
  if (HRESULT h = LoadDebugWindowIni(iniName_, static_cast<u32>(l.Columns().size()), &layout); Failed(h)) return h;
  for (size_t i = 0; i < layout.widths.size(); ++i) l.SetColumnWidth(static_cast<int>(i), layout.widths[i]);
  // The file holds a size, the rectangle wants edges: left 100 and width 300 make a right edge of
  // 400. SaveSettings converts back.
  dialog_->SetWindowRect({layout.left, layout.top, layout.left + layout.width, layout.top + layout.height});
  Msg size{MsgKind::Size, 0, 0};
  size.pt = {layout.width, layout.height};
  // Passed directly to the window's own handler, so FitToClient has run before the column order is
  // set and LayoutApplied is called.
  WindowProc(size);
  l.SetColumnOrder(layout.order);
  LayoutApplied();
  return hr::Ok;
}

HRESULT CDebugWindowFrame::SaveSettings() {
  TraceLog(LW_HERE, kTraceInfo, u"debug window ini save.");
  if (iniName_.empty()) {
    TraceLog(LW_HERE, kTraceInfo, u"no ini file name.");
    return hr::Fail;
  }
  Control* list = LayoutList();
  if (!dialog_ || !list) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  const Rect r = dialog_->WindowRect();
  DebugWindowLayout layout;
  layout.left = r.left;
  layout.top = r.top;
  layout.width = r.Width();
  layout.height = r.Height();
  // Widths are stored by column index and the display order separately, as LoadSettings applies
  // them.
  for (const plat::ui::ListColumn& c : list->List().Columns()) layout.widths.push_back(c.width);
  layout.order = list->List().ColumnOrder();
  return SaveDebugWindowIni(iniName_, layout);
}
