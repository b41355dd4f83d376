#pragma once
// The main window on SDL2: a real window (X11 or Wayland), its events
// translated into the program's event kinds, the keyboard state read from
// SDL, the displays of the desktop and SDL's text input as the input method.
#include <memory>

#include "platform/window/Window.h"

namespace plat {

// E_FAIL (with SDL's reason on stderr) when SDL's video cannot start or the
// window cannot be made. The window also installs its keyboard source and
// Display for its lifetime.
HRESULT CreateSdlWindow(const WindowDesc& desc, std::unique_ptr<Window>* out);

}  // namespace plat
