#pragma once
// What the window utilities need of a window: its rectangle on the screen,
// moving it, its parent, and its minimised state. Dialogs are windows; the
// main window's backend can be one too.
#include "platform/base/Types.h"

namespace plat::ui {

class Window {
 public:
  virtual ~Window() = default;
  // The outer rectangle in screen coordinates.
  virtual Rect WindowRect() const = 0;
  virtual void SetWindowRect(const Rect& r) = 0;
  // The client area in screen coordinates.
  virtual Rect ClientRectOnScreen() const { return WindowRect(); }
  virtual Window* ParentWindow() const { return nullptr; }
  virtual bool IsMinimised() const { return false; }
  virtual void Restore() {}
  virtual void BringToFront() {}
  virtual void Repaint() {}
};

}  // namespace plat::ui
