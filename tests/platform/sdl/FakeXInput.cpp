/*
 * Sends input as X requests over one connection, which Open makes and the destructor closes, so
 * the input methods need a successful Open first. Each flushes its requests out of Xlib's buffer
 * but does not wait for the server to act on them.
 */
#ifdef LW_HAVE_XTEST

#include "platform/sdl/FakeXInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace lwtest {

namespace {
::Display* FakeXInputDpy(void* d) { return static_cast<::Display*>(d); }
}  // namespace

FakeXInput::~FakeXInput() {
  if (display_) XCloseDisplay(FakeXInputDpy(display_));
}

bool FakeXInput::Open(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(FakeXInputDpy(display_), &event, &error, &major, &minor);
}

void FakeXInput::MoveTo(int x, int y) {
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(FakeXInputDpy(display_), -1, x, y, CurrentTime);
  XFlush(FakeXInputDpy(display_));
}

void FakeXInput::WarpTo(int x, int y) {
  ::Display* d = FakeXInputDpy(display_);
  // No source window makes the move unconditional; the root as destination makes x and y screen
  // coordinates.
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  XFlush(d);
}

void FakeXInput::Button(int button, bool down) {
  XTestFakeButtonEvent(FakeXInputDpy(display_), static_cast<unsigned>(button), down, CurrentTime);
  XFlush(FakeXInputDpy(display_));
}

void FakeXInput::SetAutoRepeat(bool on) {
  // The setting is the server's, so it outlasts this connection.
  if (on) XAutoRepeatOn(FakeXInputDpy(display_));
  else XAutoRepeatOff(FakeXInputDpy(display_));
  XFlush(FakeXInputDpy(display_));
}

void FakeXInput::Key(const char* keysym, bool down) {
  // A keycode carries no modifiers: "A" presses the same key as "a", without Shift.
  const KeyCode code = XKeysymToKeycode(FakeXInputDpy(display_), XStringToKeysym(keysym));
  XTestFakeKeyEvent(FakeXInputDpy(display_), code, down, CurrentTime);
  XFlush(FakeXInputDpy(display_));
}

}  // namespace lwtest

#endif
