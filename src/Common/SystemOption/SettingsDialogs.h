#pragma once
// Wires the settings dialogs into the program: fills start-up's entries for
// the start-up dialog, the settings dialog, the registration of their
// templates and the modeless dialog's window (Common/ScreenHooks.h).
void InstallSettingsDialogs();
