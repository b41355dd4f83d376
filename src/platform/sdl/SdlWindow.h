#pragma once
// The main window on SDL2: a real window (X11 or Wayland), its events
// translated into the program's event kinds, the keyboard state read from
// SDL, the displays of the desktop and SDL's text input as the input method.
#include <memory>

#include "platform/window/Window.h"

namespace plat {

// E_FAIL (with SDL's reason on stderr) when SDL's video cannot start or the
// window cannot be made. The window also installs its keyboard source for
// its lifetime, and the desktop's Display while no other than the fixed one
// is installed.
HRESULT CreateSdlWindow(const WindowDesc& desc, std::unique_ptr<Window>* out);

// Starts SDL's video and installs the desktop's Display, so that the
// monitors can be read before any window exists; E_FAIL when the video
// cannot start on a driver that shows a window (sdl::InitSubsystems).
HRESULT OpenSdlDisplay();
// Uninstalls the desktop's Display when it is the one installed.
void CloseSdlDisplay();

}  // namespace plat
