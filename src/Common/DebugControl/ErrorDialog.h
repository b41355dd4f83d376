#pragma once
// The error dialog on the dialog layer: the template with its ids and texts,
// its procedure (OK, and the copy button that puts the text on the
// clipboard), and the host function start-up installs with SetErrorDialogHost.
#include "Common/DebugControl/DebugMenu.h"
#include "platform/ui/Dialog.h"

const plat::ui::DialogTemplate& ErrorDialogTemplate();
// The procedure; Init takes the ErrorDialogContent* as its parameter.
intptr_t ErrorDialogProc(plat::ui::Dialog& dialog, const plat::ui::Msg& msg);
// Shows the dialog modally on the current host, from the main thread (a
// caller on another thread waits); IDOK without a host.
int ShowErrorDialogOnHost(const ErrorDialogContent& content);
