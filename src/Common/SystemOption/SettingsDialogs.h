#pragma once
// Wires the settings dialogs into the program: fills start-up's entries for
// the start-up dialog, the settings dialog, the registration of their
// templates and the modeless dialog's window (Common/ScreenHooks.h).
#include <memory>

namespace plat::ui {
class Host;
}

// Makes a dialog host for the start-up dialog when none is current yet.
using SettingsDialogHostFactory = std::unique_ptr<plat::ui::Host> (*)();

// `ownHost` (optional) makes the host the start-up dialog runs on while no
// host is current; without one that dialog cannot show itself then.
void InstallSettingsDialogs(SettingsDialogHostFactory ownHost);
