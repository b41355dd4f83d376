#include "platform/ui/DefaultHost.h"

#include "platform/ui/HeadlessHost.h"
#include "platform/ui/OverlayHost.h"
#ifdef LW_HAVE_SDL2
#include "platform/sdl/SdlDialogSurface.h"
#endif

namespace plat::ui {

std::unique_ptr<Host> CreateDialogHost(void* sdlWindow) {
#ifdef LW_HAVE_SDL2
  if (sdlWindow) {
    // The game window's events are read by the main loop, which hands the dialogs theirs.
    if (std::unique_ptr<OverlaySurface> s = CreateSdlDialogSurface(sdlWindow, {}, true))
      return std::make_unique<OverlayHost>(std::move(s));
  }
#else
  (void)sdlWindow;
#endif
  return std::make_unique<HeadlessHost>();
}

}  // namespace plat::ui
