// The save comment dialog (template 163): a line of up to 32 characters for
// the save's comment and a box that stops the question for later saves. It
// runs modally on the current dialog host over the frozen frame, with the
// input method on while the line takes text.
#include <algorithm>

#include "Common/MainWindow.h"
#include "Common/SaveControl/SaveDataWindowWork.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/Host.h"

using namespace plat::ui;

namespace {

constexpr int kCommentDialogId = 163, kCommentEditId = 1025, kCommentCheckId = 1188;
constexpr int kCommentChars = 32;
// Bounds the copy taken out of the edit line. It is twice the character limit, so 32 characters
// still fit if each takes two UTF-16 units.
constexpr size_t kCommentCopyUnits = 64;

// The dialog's working state, a local of ShowSaveCommentDialog that lives as long as the modal
// run. Edits land here first, so a cancel leaves the caller's values as they were.
struct CommentRun {
  u32 slot = 0;
  const char16_t* title = nullptr;
  std::u16string comment;
  bool dontAsk = false;
};

// Built on the first call and shared by later ones, so nothing that belongs to a single run may go
// into it.
const DialogTemplate& SaveCommentTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.resourceId = kCommentDialogId;
    d.caption = u"";  // set at Init from the slot and the save title
    d.du = {287, 57};
    d.font = {u"ＭＳ ゴシック", 10};
    d.rows = {
        {-1, CtlKind::Static, u"セーブデータのコメントを入力して下さい　（※３２文字まで）", {7, 7, 276, 18}, 0},
        {kCommentEditId, CtlKind::Edit, u"", {7, 18, 282, 31}, ctl::TabStop | ctl::GroupStart},
        {kCommentCheckId, CtlKind::Check, u"次回からコメントを入力しない(&N)", {6, 36, 146, 46}, ctl::TabStop},
        {answer::Cancel, CtlKind::Button, u"キャンセル", {150, 36, 204, 54}, ctl::TabStop},
        {answer::Ok, CtlKind::Button, u"OK", {206, 36, 280, 54}, ctl::Default | ctl::TabStop},
    };
    return d;
  }();
  return t;
}

// The run record arrives as the Init parameter and is kept in the dialog's user data, where later
// messages find it. Without a record, commands are ignored. Both buttons switch the input method
// off again before they end the dialog, matching the switch-on at Init.
intptr_t SaveCommentProc(Dialog& d, const Msg& m) {
  auto* run = reinterpret_cast<CommentRun*>(d.UserData());
  switch (m.kind) {
    case MsgKind::Init: {
      run = reinterpret_cast<CommentRun*>(m.param);
      d.SetUserData(m.param);
      if (!run) return 1;
      d.SetCaption(plat::FormatString(u"No.%02u - %s", run->slot, run->title ? run->title : u""));
      Control& edit = d.Item(kCommentEditId);
      edit.SetLimit(kCommentChars);
      // An existing comment may be longer than the line allows, so it is cut to the same 32 units
      // before it is shown.
      edit.SetText(std::u16string_view(run->comment).substr(0, kCommentChars));
      d.SetFocus(kCommentEditId);
      EnableMainWindowIme(true);
      return 0;
    }
    case MsgKind::Command:
      if (!run) return 0;
      if (m.id == answer::Ok) {
        const std::u16string& text = d.Item(kCommentEditId).Text();
        run->comment = text.substr(0, std::min(text.size(), kCommentCopyUnits));
        run->dontAsk = d.Item(kCommentCheckId).Checked();
        EnableMainWindowIme(false);
        d.End(answer::Ok);
        return 1;
      }
      if (m.id == answer::Cancel) {
        EnableMainWindowIme(false);
        d.End(answer::Cancel);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// Writes to comment and dontAskAgain only after OK. Cancelling returns hr::Cancelled without a log
// entry, as it is a normal answer; a result other than the two buttons is logged and returned as a
// failure. A current dialog host is required.
HRESULT ShowSaveCommentDialog(u32 slotOnPage, const char16_t* title, std::u16string* comment, bool* dontAskAgain) {
  if (!comment || !dontAskAgain) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Host* host = CurrentHost();
  if (!host) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  CommentRun run;
  run.slot = slotOnPage;
  run.title = title;
  run.comment = *comment;
  const intptr_t result = host->RunModal(SaveCommentTemplate(), &SaveCommentProc, reinterpret_cast<intptr_t>(&run));
  if (result == answer::Cancel) return hr::Cancelled;
  if (result != answer::Ok) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error : result=%d", static_cast<int>(result));
  *comment = run.comment;
  *dontAskAgain = run.dontAsk;
  return hr::Ok;
}
