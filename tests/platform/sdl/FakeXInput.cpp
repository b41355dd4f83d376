#ifdef LW_HAVE_XTEST

#include "platform/sdl/FakeXInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace lwtest {

namespace {
::Display* Dpy(void* d) { return static_cast<::Display*>(d); }
}  // namespace

FakeXInput::~FakeXInput() {
  if (display_) XCloseDisplay(Dpy(display_));
}

bool FakeXInput::Open(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(Dpy(display_), &event, &error, &major, &minor);
}

void FakeXInput::MoveTo(int x, int y) {
  XTestFakeMotionEvent(Dpy(display_), -1, x, y, CurrentTime);
  XFlush(Dpy(display_));
}

void FakeXInput::Button(int button, bool down) {
  XTestFakeButtonEvent(Dpy(display_), static_cast<unsigned>(button), down, CurrentTime);
  XFlush(Dpy(display_));
}

void FakeXInput::SetAutoRepeat(bool on) {
  if (on) XAutoRepeatOn(Dpy(display_));
  else XAutoRepeatOff(Dpy(display_));
  XFlush(Dpy(display_));
}

void FakeXInput::Key(const char* keysym, bool down) {
  const KeyCode code = XKeysymToKeycode(Dpy(display_), XStringToKeysym(keysym));
  XTestFakeKeyEvent(Dpy(display_), code, down, CurrentTime);
  XFlush(Dpy(display_));
}

}  // namespace lwtest

#endif
