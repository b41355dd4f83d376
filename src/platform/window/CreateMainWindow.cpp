/*
 * Picks the window implementation for a backend: headless is built in, and other values go to SDL,
 * or answer NotImpl in a build without it.
 */
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"

#ifdef LW_HAVE_SDL2
#include "platform/sdl/SdlWindow.h"
#endif

namespace plat {

HRESULT CreateMainWindow(WindowBackend backend, const WindowDesc& desc, std::unique_ptr<Window>* out) {
  if (!out) return hr::Pointer;
  // The old window goes first: a headless one's destructor clears the queue's wake hook, which
  // would cut off its successor.
  out->reset();
  if (backend == WindowBackend::Headless) {
    *out = std::make_unique<HeadlessWindow>(desc);
    return hr::Ok;
  }
#ifdef LW_HAVE_SDL2
  return CreateSdlWindow(desc, out);
#else
  return hr::NotImpl;
#endif
}

HRESULT OpenBackendDisplay(WindowBackend backend) {
  if (backend == WindowBackend::Headless) return hr::Ok;
#ifdef LW_HAVE_SDL2
  return OpenSdlDisplay();
#else
  return hr::NotImpl;
#endif
}

void CloseBackendDisplay(WindowBackend backend) {
#ifdef LW_HAVE_SDL2
  if (backend == WindowBackend::Sdl) CloseSdlDisplay();
#else
  (void)backend;
#endif
}

}  // namespace plat
