/*
 * Provokes BadWindow errors on purpose and gathers them in one process-wide list. Open leaves the
 * id of a destroyed window in gone_, the two request methods name that id, and Xlib passes the
 * server's refusal to Record. RecordXErrors goes first, because Xlib's default handler ends the
 * process.
 */
#if defined(LW_HAVE_XTEST) && defined(LW_HAVE_SDL2)

#include "platform/sdl/XErrorProbe.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace lwtest {

static_assert(kXBadWindow == BadWindow && kXMapWindow == X_MapWindow && kXSendEvent == X_SendEvent);

namespace {

std::mutex g_lock;
std::vector<XErrorSeen> g_seen;

int Record(::Display*, XErrorEvent* e) {
  std::lock_guard<std::mutex> g(g_lock);
  g_seen.push_back({e->error_code, e->request_code});
  return 0;
}

::Display* Dpy(void* d) { return static_cast<::Display*>(d); }

}  // namespace

void RecordXErrors() { XSetErrorHandler(&Record); }

// Returns a copy taken under the lock; entries are never cleared, so they add up across probes.
std::vector<XErrorSeen> RecordedXErrors() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_seen;
}

XErrorProbe::~XErrorProbe() {
  if (display_) XCloseDisplay(Dpy(display_));
}

bool XErrorProbe::Open(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return false;
  ::Display* d = Dpy(display_);
  gone_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
  XDestroyWindow(d, gone_);
  XSync(d, False);
  return true;
}

void XErrorProbe::SendToGoneWindow() {
  ::Display* d = Dpy(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = gone_;
  e.xclient.format = 32;
  XSendEvent(d, gone_, False, NoEventMask, &e);
  // XSendEvent only queues the request; this round trip delivers its error, {3, 25}, before the
  // method returns.
  XSync(d, False);
}

void XErrorProbe::MapGoneWindow() {
  ::Display* d = Dpy(display_);
  XMapWindow(d, gone_);
  XSync(d, False);
}

}  // namespace lwtest

#endif
