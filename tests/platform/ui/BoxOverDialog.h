#pragma once
// A wide, low dialog whose first button opens a message box over it,
// narrower and taller than the dialog: neither holds the other, so a window
// of the dialogs' own must grow to hold both and shrink back once the box
// went.
#include "platform/ui/Host.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Template.h"

namespace lwtest {

constexpr int kOpenBoxButton = 100;

inline plat::ui::DialogTemplate WideDialog() {
  using namespace plat::ui;
  DialogTemplate t;
  t.caption = u"起動設定";
  t.pixelUnits = true;
  t.du = {420, 60};
  t.rows = {{kOpenBoxButton, CtlKind::Button, u"box", {10, 20, 110, 44}, ctl::TabStop},
            {box::IdOk, CtlKind::Button, u"OK", {300, 20, 400, 44}, ctl::TabStop}};
  return t;
}

// The dialog's procedure: its first button opens the box on `host` (the
// box's answer into `*boxAnswer`), OK ends it.
inline plat::ui::DialogProc OpenBoxOnClick(plat::ui::Host& host, int* boxAnswer) {
  using namespace plat::ui;
  return [&host, boxAnswer](Dialog& d, const Msg& m) -> intptr_t {
    if (m.kind != MsgKind::Command) return 0;
    if (m.id == kOpenBoxButton) *boxAnswer = RunMessageBox(host, &d, u"一\n二\n三\n四\n五\n六\n七\n八", u"c", box::Ok);
    else d.End(m.id);
    return 1;
  };
}

}  // namespace lwtest
