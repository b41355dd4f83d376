/*
 * Acts on SDL windows from outside, as a window manager would, with X requests, properties and
 * messages sent over a connection of its own. Open has to succeed first: without that connection
 * the calls that take a window return false. Each of them takes an SDL window, which XWindowOf
 * turns into its X id. True from a call that changes a window means that the request was sent, not
 * that the program has already handled the events it causes.
 */
#if defined(LW_HAVE_XTEST) && defined(LW_HAVE_SDL2)

#include "platform/sdl/FakeWindowManager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lwtest {

namespace {

::Display* Dpy(void* d) { return static_cast<::Display*>(d); }

}  // namespace

unsigned long FakeWindowManager::XWindowOf(void* sdlWindow) {
  SDL_SysWMinfo info;
  // SDL reads the version the caller fills in to know the layout of the struct, so it must be set
  // before the query.
  SDL_VERSION(&info.version);
  if (!sdlWindow || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return 0;
  return info.info.x11.window;
}

bool FakeWindowManager::KeepFocus(unsigned long xwindow) {
  if (!xwindow || !display_) return false;
  ::Display* d = Dpy(display_);
  XWindowAttributes a;
  // X answers a focus request for a window that is not viewable with a BadMatch error, so an
  // unmapped window is left for a later call.
  if (!XGetWindowAttributes(d, xwindow, &a) || a.map_state != IsViewable) return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == xwindow) return true;
  XSetInputFocus(d, xwindow, RevertToParent, CurrentTime);
  XSync(d, False);
  // True is only for a window found with the focus already; after asking for it, a further call
  // has to confirm it.
  return false;
}

FakeWindowManager::~FakeWindowManager() {
  if (display_) XCloseDisplay(Dpy(display_));
}

bool FakeWindowManager::Open(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  return display_ != nullptr;
}

bool FakeWindowManager::Focus(void* sdlWindow) {
  const ::Window w = XWindowOf(sdlWindow);
  if (!w || !display_) return false;
  XSetInputFocus(Dpy(display_), w, RevertToParent, CurrentTime);
  XFlush(Dpy(display_));
  return true;
}

bool FakeWindowManager::TakeFocusAndGiveBack(void* sdlWindow) {
  const ::Window w = XWindowOf(sdlWindow);
  if (!w || !display_) return false;
  ::Display* d = Dpy(display_);
  // Taking the focus to None first makes a focused window see a loss and then a gain; setting it
  // to the window that already has it would change nothing.
  XSetInputFocus(d, None, RevertToNone, CurrentTime);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  return true;
}

bool FakeWindowManager::OffersMaximise(void* sdlWindow) {
  const ::Window w = XWindowOf(sdlWindow);
  if (!w || !display_) return false;
  XSizeHints hints{};
  long supplied = 0;
  // A window without size hints sets no bounds, so it counts as resizable.
  if (!XGetWMNormalHints(Dpy(display_), w, &hints, &supplied)) return true;
  // A window whose least and largest sizes are one size cannot be resized,
  // and a window that cannot be resized is not maximised.
  const bool both = (hints.flags & PMinSize) && (hints.flags & PMaxSize);
  return !(both && hints.min_width == hints.max_width && hints.min_height == hints.max_height);
}

bool FakeWindowManager::Maximise(void* sdlWindow) {
  const ::Window w = XWindowOf(sdlWindow);
  if (!w || !display_ || !OffersMaximise(sdlWindow)) return false;
  ::Display* d = Dpy(display_);
  // The window covers the screen, then it is marked maximised.
  const Screen* screen = DefaultScreenOfDisplay(d);
  XMoveResizeWindow(d, w, 0, 0, static_cast<unsigned>(WidthOfScreen(screen)),
                    static_cast<unsigned>(HeightOfScreen(screen)));
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom both[2] = {XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                        XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
  // Replacing drops any other state the property listed. Format 32 data is passed to Xlib as an
  // array of longs, which Atom is.
  XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(both), 2);
  XFlush(d);
  return true;
}

bool FakeWindowManager::Resize(void* sdlWindow, int width, int height) {
  const ::Window w = XWindowOf(sdlWindow);
  // X refuses a size of zero, and a negative one would turn huge in the cast to unsigned.
  if (!w || !display_ || width <= 0 || height <= 0) return false;
  XResizeWindow(Dpy(display_), w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(Dpy(display_));
  return true;
}

bool FakeWindowManager::MoveResize(void* sdlWindow, int x, int y, int width, int height) {
  const ::Window w = XWindowOf(sdlWindow);
  if (!w || !display_ || width <= 0 || height <= 0) return false;
  XMoveResizeWindow(Dpy(display_), w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(Dpy(display_));
  return true;
}

bool FakeWindowManager::Close(void* sdlWindow) {
  const ::Window w = XWindowOf(sdlWindow);
  if (!w || !display_) return false;
  ::Display* d = Dpy(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window, which decides
  // itself whether to close.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  return true;
}

bool FakeWindowManager::ShownRect(void* sdlWindow, int* x, int* y, int* width, int* height) {
  const ::Window w = XWindowOf(sdlWindow);
  if (!w || !display_) return false;
  ::Display* d = Dpy(display_);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
  ::Window child = 0;
  // The attributes give a position relative to the parent, so the window's origin is translated to
  // the root: at 5,20 in a borderless parent at 100,100 it is 105,120.
  if (!XTranslateCoordinates(d, w, a.root, 0, 0, x, y, &child)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

}  // namespace lwtest

#endif
