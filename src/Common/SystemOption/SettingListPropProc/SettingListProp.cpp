/*
 * Runs the settings dialog, modally on the caller's stack or modeless on one static instance.
 * Either run fills a working copy through PrepareRun, hands its options to a CSettingListProp and
 * lets DialogProc receive the window's messages. Init builds the page sheet from the row table and
 * selects a page; commands and sheet notices then go out through the callbacks, with the working
 * copy as context. Destroy closes the page, reports the result and forgets the window. The row
 * table and the working copy are held by pointer, so both must outlive the window.
 */
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"

#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SystemOption/SettingListPropProc/SettingCallbacks.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Common/Utilitys/WinUtil.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/Host.h"

using namespace plat::ui;

namespace {

// Passed to sheet_.Create and matched again in DialogProc, so both places must use the same value.
constexpr int kSheetNotifyMessage = 0x8000;

// Read by the hovered buttons through OwnDescriptions and by OnSheetNotice for the tree. The last
// row, with its null text, ends the search in FindSettingDescription and must stay last.
const SettingDescriptionRow kOwnDescriptions[] = {
    {{answer::Ok}, u"変更した設定を保存してダイアログを閉じます。"},
    {{answer::Cancel}, u"設定を変更せずダイアログを閉じます。\n変更した設定は破棄されます。"},
    {{kSettingsTreeId}, u"設定を行うぺージ（分類）をここから選択してください。"},
    {{kSettingsResetAllId}, u"全ての設定を初期状態に戻します。"},
    {{kSettingsResetPageId}, u"現在表示されているページの設定を初期状態に戻します。"},
    {{}, nullptr},
};

// Paired by index with items_ in OnInitDialog, so this array, items_ and the loop bound there must
// keep the same length.
const int kItemIds[4] = {answer::Ok, answer::Cancel, kSettingsResetAllId, kSettingsResetPageId};

bool AnswerTrue(Dialog*, intptr_t, void*) { return true; }
bool AnswerFalse(Dialog*, intptr_t, void*) { return false; }

bool Call(SettingCallback cb, Dialog* dialog, intptr_t value, void* context) {
  return cb ? cb(dialog, value, context) : true;
}

}  // namespace

CSettingListProp::CSettingListProp() { Init(); }

CSettingListProp::~CSettingListProp() = default;

// Leaves owner_ and modal_ alone; PrepareRun and the two run functions set those afterwards. An
// open window is merely forgotten here, not closed, so callers make sure there is none first.
void CSettingListProp::Init() {
  window_ = nullptr;
  sheet_.Destroy();
  options_ = SettingListOptions{};
  options_.onInit = options_.onDestroy = options_.onOk = options_.onCancel = &AnswerTrue;
  options_.onReset = options_.onPageChanged = options_.onPageLeave = &AnswerTrue;
  options_.onHelp = &AnswerFalse;
  active_ = false;
  result_ = 0;
  for (CSettingDialogLPItem& item : items_) item.SetOwner(this);
  described_ = -1;
  clearTimer_ = 0;
}

bool CSettingListProp::SetOptions(const SettingListOptions& options) {
  // A row must hold every field the dialog reads.
  if (!options.table || options.rowSize < sizeof(SettingPageRow)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Copies the table's address, not its rows. A refused call returns before this point and leaves
  // the earlier options in place.
  options_ = options;
  // A missing callback goes on.
  for (SettingCallback* cb : {&options_.onInit, &options_.onDestroy, &options_.onOk, &options_.onCancel,
                              &options_.onReset, &options_.onPageChanged, &options_.onPageLeave, &options_.onHelp})
    if (!*cb) *cb = &AnswerTrue;
  return true;
}

const SettingDescriptionRow* CSettingListProp::OwnDescriptions() { return kOwnDescriptions; }

// Steps by options_.rowSize in bytes rather than by sizeof, so rows longer than SettingPageRow
// still line up. The row with id -1 is the sole end mark: a table without it would be read past
// its end. Asking for page -1 yields null.
const SettingPageRow* CSettingListProp::FindRow(int pageId) const {
  if (!options_.table) return nullptr;
  const auto* base = reinterpret_cast<const u8*>(options_.table);
  for (u32 i = 0;; ++i) {
    const auto* row = reinterpret_cast<const SettingPageRow*>(base + i * options_.rowSize);
    if (row->id == -1) return nullptr;
    if (row->id == pageId) return row;
  }
}

// ---- the description box ----

void CSettingListProp::ShowDescription(int controlId, const char16_t* text) {
  // A clear still pending from the control left earlier would otherwise wipe the new text when it
  // fires.
  KillClearTimer();
  described_ = controlId;
  if (window_) window_->Item(kSettingsDescriptionId).SetText(text ? text : u"");
}

void CSettingListProp::ClearDescription() {
  described_ = -1;
  if (window_) window_->Item(kSettingsDescriptionId).SetText(u"");
  KillClearTimer();
}

void CSettingListProp::StartClearTimer() {
  // A pending clear is not restarted, so the delay counts from the first request.
  if (clearTimer_ != 0 || !window_) return;
  window_->SetTimer(kDescriptionClearTimer, kDescriptionClearMs);
  clearTimer_ = kDescriptionClearTimer;
}

void CSettingListProp::KillClearTimer() {
  if (clearTimer_ != 0 && window_) window_->KillTimer(clearTimer_);
  clearTimer_ = 0;
}

// ---- the dialog ----

void CSettingListProp::EnableWindow(bool enabled) {
  // Switches the dialog's controls one by one; the dialog window itself is left as it is.
  if (!window_) return;
  for (const auto& c : window_->Controls()) c->Enable(enabled);
}

void CSettingListProp::Close() {
  if (!window_) return;
  // Set before the dialog ends, because OnDestroyDialog passes result_ on to the destroy callback.
  result_ = 0;
  EndDialog(*window_, 0);
}

// A modal run needs End, which gives RunModal its return value; a modeless window has no such
// caller and is just closed.
void CSettingListProp::EndDialog(Dialog& dialog, int result) {
  if (modal_) dialog.End(result);
  else dialog.Close();
}

void CSettingListProp::SetTitle(Dialog& dialog, const SettingPageRow* row) {
  std::u16string path;
  // Climbs from the page to its root and puts each parent's label in front: page C under B under A
  // gives "A > B > C". Parent -1 or an unlisted parent ends the climb, so parent ids must not form
  // a loop.
  for (const SettingPageRow* r = row; r; r = r->parentId == -1 ? nullptr : FindRow(r->parentId))
    path = path.empty() ? std::u16string(r->label) : std::u16string(r->label) + u" > " + path;
  int major = 0, minor = 0, build = 0, revision = 0;
  GetProgramVersion(&major, &minor, &build, &revision);
  dialog.SetCaption(plat::FormatString(u"%s ( %s ver. %u.%u.%u.%u ) - [ %s ]", kSettingsDialogCaption, kMainWindowTitle, major,
                                       minor, build, revision, path.c_str()));
}

void CSettingListProp::OnInitDialog(Dialog& dialog) {
  dialog.SetUserData(reinterpret_cast<intptr_t>(this));
  // Needed before the rest: StartClearTimer does nothing without window_, and DialogProc drops
  // messages of a dialog that is not window_.
  window_ = &dialog;
  if (owner_) {
    CenterWindowOn(owner_, &dialog);
  } else if (Host* host = dialog.GetHost()) {
    // Without an owner it stands in the middle of what its host shows: the
    // game window in configuration mode, whatever the desktop's size, so
    // OK and Cancel are always within the player's reach.
    const Rect area = host->WorkArea();
    const Rect w = dialog.WindowRect();
    // With a work area from 0 to 1280 and a dialog 800 wide, x is 0 + (1280 - 800) / 2 = 240.
    const i32 x = area.left + (area.Width() - w.Width()) / 2, y = area.top + (area.Height() - w.Height()) / 2;
    dialog.SetWindowRect({x, y, x + w.Width(), y + w.Height()});
  }
  // Empties the description box after the delay, unless a control is described first and
  // ShowDescription kills the timer.
  StartClearTimer();
  if (!sheet_.Create(&dialog, kSettingsTreeId, kSettingsPageAreaId, kSettingsEmptyPageTemplate, kSheetNotifyMessage))
    TraceLog(LW_HERE, kTraceError, u"error");
  for (int i = 0; i < 4; ++i) items_[i].Attach(&dialog, kItemIds[i]);
  const auto* base = reinterpret_cast<const u8*>(options_.table);
  for (u32 i = 0;; ++i) {
    const auto* row = reinterpret_cast<const SettingPageRow*>(base + i * options_.rowSize);
    if (row->id == -1) break;
    ListPropSheetPage page;
    page.id = row->id;
    page.parentId = row->parentId;
    page.label = row->label;
    page.labelLength = static_cast<u32>(std::char_traits<char16_t>::length(row->label));
    page.templateId = row->templateId;
    page.procedure = row->procedure;
    // Every page gets the same context, the working copy, while initParam and extra carry the
    // page's own table row.
    page.userValue = reinterpret_cast<intptr_t>(options_.context);
    page.initParam = reinterpret_cast<intptr_t>(row);
    page.extra = reinterpret_cast<intptr_t>(row);
    // A page that cannot be added ends the list there; the pages added before it stay usable.
    if (!sheet_.AddPage(&page)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      break;
    }
  }
  if (options_.flags & kSettingOptionCloseOnly) {
    dialog.Item(answer::Ok).Show(false);
    dialog.Item(answer::Cancel).SetText(u"閉じる");
  }
  // Runs after the pages are listed but before one is selected, so the first page opens on what
  // the callback has prepared. A refusal leaves the dialog up with no page selected.
  if (!Call(options_.onInit, &dialog, 0, options_.context)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  // A remembered page that is no longer listed falls back to the first row.
  int first = options_.table->id;
  int page = options_.initialPage == -1 || !FindRow(options_.initialPage) ? first : options_.initialPage;
  if (!sheet_.SelectPage(page)) TraceLog(LW_HERE, kTraceError, u"error");
  dialog.SetFocus(kSettingsTreeId);
}

// The value is -1 for all pages, else a page id. When the callback declines, the page is left
// untouched; otherwise it is reloaded, since its controls still show the values from before the
// reset.
void CSettingListProp::Reset(Dialog& dialog, int value) {
  if (!Call(options_.onReset, &dialog, value, options_.context)) return;
  if (!sheet_.ReloadPage()) TraceLog(LW_HERE, kTraceError, u"error");
}

intptr_t CSettingListProp::OnCommand(Dialog& dialog, int id) {
  switch (id) {
    case answer::Ok:
      if (Call(options_.onOk, &dialog, 0, options_.context)) {
        // As in Close, the result has to stand before the dialog ends. If the callback answers
        // false the dialog stays open, and the command still counts as handled.
        result_ = 1;
        EndDialog(dialog, 1);
      }
      return 1;
    case answer::Cancel: {
      const bool closeOnly = (options_.flags & kSettingOptionCloseOnly) != 0;
      // In a close-only dialog this button commits through onOk, as the OK button is hidden. The
      // result is 0 either way.
      if (Call(closeOnly ? options_.onOk : options_.onCancel, &dialog, 0, options_.context)) {
        result_ = 0;
        EndDialog(dialog, 0);
      }
      return 1;
    }
    case kSettingsHelpId:
      Call(options_.onHelp, &dialog, sheet_.GetCurrentPageId(), options_.context);
      return 1;
    case kSettingsResetAllId:
      Reset(dialog, -1);
      return 1;
    case kSettingsResetPageId:
      Reset(dialog, sheet_.GetCurrentPageId());
      return 1;
    default:
      return 0;
  }
}

// The meaning of notice.third depends on the code: a page id for Changed, a control id for the
// mouse notices.
intptr_t CSettingListProp::OnSheetNotice(Dialog& dialog, const ListPropSheetNotice& notice) {
  switch (notice.code) {
    case sheetnotice::Changing:
      // A refusal is traced but does not change the answer to the sheet.
      if (!Call(options_.onPageLeave, &dialog, 0, options_.context)) TraceLog(LW_HERE, kTraceError, u"error");
      return 0;
    case sheetnotice::Changed: {
      const SettingPageRow* row = FindRow(notice.third);
      if (!row) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return 0;
      }
      SetTitle(dialog, row);
      dialog.Item(kSettingsResetPageId).Enable((row->flags & kSettingRowResettable) != 0);
      // Lives on this stack frame, so the callback must not keep the pointer.
      SettingPageChangeInfo info{row->id, sheet_.GetPageWindow(), notice.newRecord, row};
      if (!Call(options_.onPageChanged, &dialog, reinterpret_cast<intptr_t>(&info), options_.context))
        TraceLog(LW_HERE, kTraceError, u"error");
      return 0;
    }
    case sheetnotice::MouseEntered:
      if (const char16_t* text = FindSettingDescription(kOwnDescriptions, notice.third))
        ShowDescription(notice.third, text);
      return 0;
    case sheetnotice::MouseLeft:
      // Leaving a control whose text has already been replaced must not clear the newer text. A
      // negative id starts the timer whatever is described.
      if (notice.third == described_ || notice.third < 0) StartClearTimer();
      return 0;
    default:
      return 0;
  }
}

void CSettingListProp::OnDestroyDialog(Dialog& dialog) {
  // Read first, because the page is closed further down.
  const int lastPage = sheet_.GetCurrentPageId();
  options_.initialPage = lastPage;
  // The order matters: the current page is left, then closed, and then onDestroy gets the working
  // copy. If leaving is refused, ClosePage and onDestroy are skipped, but the timer, the sheet and
  // the window pointer are still released.
  if (!Call(options_.onPageLeave, &dialog, 0, options_.context)) {
    TraceLog(LW_HERE, kTraceError, u"error");
  } else {
    sheet_.ClosePage();
    SettingDestroyInfo info{lastPage, result_};
    if (!Call(options_.onDestroy, &dialog, reinterpret_cast<intptr_t>(&info), options_.context))
      TraceLog(LW_HERE, kTraceError, u"error");
  }
  // Has to come before window_ is cleared, since killing the timer needs the window.
  KillClearTimer();
  sheet_.Destroy();
  dialog.SetUserData(0);
  window_ = nullptr;
}

intptr_t CSettingListProp::DialogProc(Dialog& dialog, const Msg& msg) {
  if (msg.kind == MsgKind::Init) {
    OnInitDialog(dialog);
    return 1;
  }
  // Before Init and after Destroy the dialog has no state.
  if (window_ != &dialog) return 0;
  if (msg.kind == MsgKind::Activate) active_ = msg.code != 0;
  intptr_t handled = 0;
  // The sheet sees each message first; the switch below gets what it did not handle.
  if (sheet_.HandleMessage(dialog, msg, &handled)) return handled;
  switch (msg.kind) {
    case MsgKind::Command:
      return msg.code == cmd::Clicked ? OnCommand(dialog, msg.id) : 0;
    case MsgKind::SysCommand:
      if (msg.id == syscmd::ContextHelp)
        return Call(options_.onHelp, &dialog, sheet_.GetCurrentPageId(), options_.context) ? 1 : 0;
      return 0;
    case MsgKind::Timer:
      if (msg.id == kDescriptionClearTimer) ClearDescription();
      return 1;
    case MsgKind::User:
      if (msg.id == kSheetNotifyMessage && msg.ptr) {
        const auto* notice = static_cast<const ListPropSheetNotice*>(msg.ptr);
        // The pointer is read as a notice once the message id matches, and acted on if it names
        // this dialog's own sheet.
        if (notice->sheet == &sheet_) return OnSheetNotice(dialog, *notice);
      }
      return 0;
    case MsgKind::Destroy:
      OnDestroyDialog(dialog);
      return 0;
    default:
      return 0;
  }
}

// ---- the runs ----

SettingListOptions MakeSettingListOptions(CSettingWork* work, const std::vector<SettingPageRow>* table) {
  SettingListOptions o;
  o.flags = 0;
  o.initialPage = -1;
  // Points into the vector's storage, so the vector must not be resized or destroyed while the
  // dialog runs.
  o.table = table ? table->data() : nullptr;
  o.rowSize = sizeof(SettingPageRow);
  o.onInit = &OnSettingInit;
  o.onDestroy = &OnSettingDestroy;
  o.onOk = &OnSettingOk;
  o.onCancel = &OnSettingCancel;
  o.onReset = &OnSettingReset;
  o.onPageChanged = &OnSettingPageChanged;
  o.onPageLeave = &OnSettingPageLeave;
  o.onHelp = &OnSettingHelp;
  o.context = work;
  return o;
}

namespace {

// The common set-up of both runs (steps 2-4).
bool PrepareRun(CSettingListProp& prop, CSettingWork& work, const std::vector<SettingPageRow>& table,
                CSystemInf* record, CKeyAssignInfo* keys, CAnalogKeySettingPack* analog, bool soundNotRunning,
                bool applyOnClose, Dialog* owner) {
  SettingListOptions options = MakeSettingListOptions(&work, &table);
  // For example, a caller's record with applyOnClose false gives a single closing button, while a
  // null record with the same flag keeps both OK and Cancel.
  if (!applyOnClose && record) options.flags |= kSettingOptionCloseOnly;
  work.soundNotRunning = soundNotRunning;
  work.applyOnClose = applyOnClose;
  work.record = record ? record : &g_SystemInf;
  work.sourceKeys = keys;
  work.sourceAnalog = analog;
  // Read from the record chosen just above, so work.record must be set first.
  options.initialPage = work.record->GetLastSettingsPage();
  if (!prop.SetOptions(options)) return false;
  work.dialog = &prop;
  prop.SetOwner(owner);
  return true;
}

}  // namespace

bool RunSettingsDialogModal(Dialog* owner, CSystemInf* record, CKeyAssignInfo* keys, CAnalogKeySettingPack* analog,
                            bool soundNotRunning, bool applyOnClose) {
  if ((record == nullptr) != (keys == nullptr)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  Host* host = CurrentHost();
  const DialogTemplate* tpl = FindTemplate(kSettingsDialogTemplate);
  if (!host || !tpl) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // These locals can serve as the dialog's state because RunModal does not return until the dialog
  // has ended.
  CSettingListProp prop;
  auto work = std::make_unique<CSettingWork>();
  const std::vector<SettingPageRow> table = SettingsPageTable();
  if (!PrepareRun(prop, *work, table, record, keys, analog, soundNotRunning, applyOnClose, owner)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Must precede RunModal, as EndDialog picks its way of closing by this flag.
  prop.SetModal(true);
  const intptr_t result =
      host->RunModal(*tpl, [&prop](Dialog& d, const Msg& m) { return prop.DialogProc(d, m); }, 0, owner);
  if (result == -1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Only OK counts: a dialog ended from outside (the host's own Cancel) is not one.
  return result != 0 && prop.Result() != 0;
}

CSettingLPDialog::CSettingLPDialog() : work(std::make_unique<CSettingWork>()) {}

// Closing in the body comes before the members are destroyed, so the destroy callback still finds
// the working copy and the table.
CSettingLPDialog::~CSettingLPDialog() { prop.Close(); }

CSettingLPDialog& TheSettingLPDialog() {
  static CSettingLPDialog instance;
  return instance;
}

bool OpenSettingsDialogModeless(Dialog* owner, CSystemInf* record, CKeyAssignInfo* keys, bool soundNotRunning,
                                bool applyOnClose) {
  CSettingLPDialog& d = TheSettingLPDialog();
  Host* host = CurrentHost();
  const DialogTemplate* tpl = FindTemplate(kSettingsDialogTemplate);
  // An open dialog is refused here, before Init below would drop its window pointer and the old
  // working copy would be replaced.
  if (!host || !tpl || d.prop.Window() || (record == nullptr) != (keys == nullptr)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Clears the options that point at the previous run's working copy and table before both are
  // replaced.
  d.prop.Init();
  d.work = std::make_unique<CSettingWork>();
  d.table = SettingsPageTable();
  if (!PrepareRun(d.prop, *d.work, d.table, record, keys, nullptr, soundNotRunning, applyOnClose, owner)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  d.prop.SetModal(false);
  Dialog* dialog =
      host->OpenModeless(*tpl, [&d](Dialog& w, const Msg& m) { return d.prop.DialogProc(w, m); }, 0, owner);
  // A window can exist without having gone through OnInitDialog, which is what sets prop.Window(),
  // so both are checked.
  if (!dialog || !d.prop.Window()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  dialog->Show(true);
  return true;
}

bool IsSettingsDialogOpen() { return TheSettingLPDialog().prop.Window() != nullptr; }
Dialog* GetSettingsDialog() { return TheSettingLPDialog().prop.Window(); }
void CloseSettingsDialog() { TheSettingLPDialog().prop.Close(); }
void DismissSettingsDialog() {
  CSettingLPDialog& d = TheSettingLPDialog();
  // Fetched up front, because OnDestroyDialog nulls the pointer that Window() returns.
  Dialog* window = d.prop.Window();
  if (!window || d.prop.IsModal()) return;
  PutBackOpeningSound(d.work.get());
  d.prop.Close();
  if (Host* host = window->GetHost()) host->Dismiss(window);
}
// Keeps the last run's answer after the dialog has closed, until the next opening calls Init.
bool GetSettingsDialogResult() { return TheSettingLPDialog().prop.Result() != 0; }
void EnableSettingsDialog(bool enabled) { TheSettingLPDialog().prop.EnableWindow(enabled); }
bool IsSettingsDialogModal() { return TheSettingLPDialog().prop.IsModal(); }
