/*
 * Shows an error text with an icon in a modal dialog and lets the user copy that text to the
 * clipboard. The host function runs the dialog on the main thread and passes the address of the
 * content through to the procedure, which copies it into the controls at Init.
 */
#include "Common/DebugControl/ErrorDialog.h"

#include "Lib/app/Trace.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Host.h"

using namespace plat::ui;

const DialogTemplate& ErrorDialogTemplate() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.resourceId = kErrorDialogId;
    d.caption = u"ゲームタイトル";  // replaced by the product title when shown
    d.du = {347, 217};
    d.font = {u"MS UI Gothic", 10};
    d.rows = {
        {kErrorDialogIconId, CtlKind::Icon, u"", {7, 7, 28, 28}, 0},
        {kErrorDialogTextId, CtlKind::MultiEdit, u"", {35, 7, 340, 186}, ctl::ReadOnly | ctl::TabStop | ctl::GroupStart},
        {kErrorDialogCopyId, CtlKind::Button, u"クリップボードにコピー(&C)", {7, 193, 127, 210}, ctl::TabStop | ctl::GroupStart},
        {kErrorDialogOkId, CtlKind::Button, u"OK", {270, 193, 340, 210}, ctl::Default | ctl::TabStop},
    };
    return d;
  }();
  return t;
}

namespace {
u32 IconBits(ErrorDialogIcon icon) {
  switch (icon) {
    case ErrorDialogIcon::Warning: return mb::IconWarning;
    case ErrorDialogIcon::Information: return mb::IconInformation;
    // Any value other than the two above gets the error icon.
    default: return mb::IconError;
  }
}
}  // namespace

intptr_t ErrorDialogProc(Dialog& d, const Msg& m) {
  switch (m.kind) {
    case MsgKind::Init: {
      const auto* content = reinterpret_cast<const ErrorDialogContent*>(m.param);
      // Without content the template's own caption and empty text stay, and the dialog can still
      // be closed.
      if (!content) return 1;
      d.SetCaption(content->caption);
      d.Item(kErrorDialogTextId).SetText(content->text);
      d.Item(kErrorDialogIconId).SetUserData(static_cast<intptr_t>(IconBits(content->icon)));
      d.SetFocus(kErrorDialogOkId);
      return 1;
    }
    case MsgKind::Command:
      if (m.id == kErrorDialogCopyId) {
        // The text is read back from the control, so the content is needed only during Init.
        SetClipboardText(ErrorDialogClipboardText(d.Item(kErrorDialogTextId).Text()));
        return 1;
      }
      // The dialog has only one way out: OK, Esc and the close box all end it with IDOK.
      if (m.id == kErrorDialogOkId || m.id == mb::IdCancel) d.End(mb::IdOk);
      return 1;
    default:
      return 0;
  }
}

int ShowErrorDialogOnHost(const ErrorDialogContent& content) {
  // Capturing by reference works because the caller waits until the dialog has ended.
  return AskOnMainThread([&content] {
    Host* host = CurrentHost();
    if (!host) return mb::IdOk;
    // An owner that is no longer open is dropped, and the dialog then runs without one.
    Dialog* owner = host->IsOpen(content.owner) ? static_cast<Dialog*>(content.owner) : nullptr;
    return static_cast<int>(host->RunModal(ErrorDialogTemplate(), &ErrorDialogProc,
                                           reinterpret_cast<intptr_t>(&content), owner));
  });
}
