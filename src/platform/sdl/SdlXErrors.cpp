#include "platform/sdl/SdlXErrors.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace plat::sdl {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandlerFn = ErrorHandler (*)(ErrorHandler);

// What this handler replaced (Xlib's default, or whatever handler the
// process had put in place), read on whichever thread reads the answer to
// the failed request.
std::atomic<ErrorHandler> g_replaced{nullptr};

int OnXError(Display* display, XErrorEvent* error) {
  if (IsAnswerToWakeOfGoneWindow(error->error_code, error->request_code)) return 0;
  const ErrorHandler replaced = g_replaced.load();
  return replaced ? replaced(display, error) : 0;
}

}  // namespace

bool IsAnswerToWakeOfGoneWindow(int errorCode, int majorOpcode) {
  return errorCode == BadWindow && majorOpcode == X_SendEvent;
}

void PassAnswersToWakesOfGoneWindows() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library SDL's X11 driver loads (or has loaded): one copy in the
    // process, with one handler.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return;
    const auto set = reinterpret_cast<SetErrorHandlerFn>(dlsym(x11, "XSetErrorHandler"));
    if (!set) return;
    // Before SDL's video has a connection that could fail a request. Xlib
    // answers its default handler for "none set", never null.
    const ErrorHandler before = set(&OnXError);
    g_replaced.store(before == &OnXError ? nullptr : before);
  });
}

}  // namespace plat::sdl

#else

namespace plat::sdl {
// Built without Xlib's headers: no handler to install.
bool IsAnswerToWakeOfGoneWindow(int, int) { return false; }
void PassAnswersToWakesOfGoneWindows() {}
}  // namespace plat::sdl

#endif
