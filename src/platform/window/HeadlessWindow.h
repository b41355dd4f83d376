#pragma once
// The main window without a display: it keeps the state a real window would
// (title, position, visibility, screen mode, focus, cursor) and turns input
// injected by tests or by a scripted run into the same events as the SDL
// window. Key and button injections also set the keyboard state that
// plat::GetKeyboardSource() reads while this window is installed.
//
// The input method behaves as on a real window: injected composition and
// typed text produce events only while it is on.
#include <condition_variable>

#include "platform/base/Keyboard.h"
#include "platform/window/Window.h"

namespace plat {

class HeadlessWindow final : public Window {
 public:
  explicit HeadlessWindow(const WindowDesc& desc);
  ~HeadlessWindow() override;

  WindowBackend Backend() const override { return WindowBackend::Headless; }
  void* NativeHandle() const override { return nullptr; }

  void SetTitle(std::u16string_view title) override { title_ = title; }
  std::u16string Title() const override { return title_; }
  void Show(bool visible) override { visible_ = visible; }
  bool IsVisible() const override { return visible_; }
  void Minimise() override;
  void Restore() override;
  bool IsMinimised() const override { return minimised_; }
  bool SetFullScreen(bool on) override;
  bool IsFullScreen() const override { return fullScreen_; }
  // Keeps the placement as a real window would: full screen or the
  // position and client size, and the visibility; style and stacking are
  // kept for LastPlacement().
  void Place(const WindowPlacement& p) override;
  const WindowPlacement& LastPlacement() const { return placement_; }
  bool IsActive() const override { return active_; }
  Rect WindowRect() const override;
  void MoveTo(Point topLeft) override;
  Size ClientSize() const override { return client_; }
  Point ClientOrigin() const override;

  bool GetCursorPos(Point* out) const override;
  bool SetCursorPos(Point p) override;
  bool GetPictureCursorPos(Point* out) const override;
  bool WarpCursorInPicture(Point p) override;
  void ShowCursor(bool show) override { cursorShown_ = show; }
  bool IsCursorShown() const override { return cursorShown_; }
  void ShowWaitCursor(bool on) override {
    if (on && !IsWaitCursorShown()) ++waitCursorShows_;
    Window::ShowWaitCursor(on);
  }

  // ---- injection (any thread unless said) ----
  void InjectKey(u32 vk, bool down, bool repeat = false);
  // Moves the cursor to a point of the picture (client coordinates).
  void InjectMouseMove(i32 x, i32 y);
  void InjectMouseButton(u32 button, bool down, i32 x, i32 y);
  void InjectWheel(i32 delta);
  void InjectMouseLeave();
  // Input method (main thread): the text being composed (empty clears it)
  // and committed text, typed or the composition's result.
  void InjectComposition(std::u16string_view text, i32 cursor);
  void InjectText(std::u16string_view text);
  void InjectFocus(bool active);
  void InjectClose();
  void InjectMaximise();
  void InjectExpose();
  void InjectDisplayChange(u32 bitsPerPixel);

  // Cursor warps the program made (SetCursorPos, WarpCursorInPicture).
  u32 WarpCount() const { return warps_; }
  // How often the window system was asked for its events.
  u32 PumpCount() const { return pumps_; }
  // Times the wait cursor came up (it may be gone again by the time a test looks).
  u32 WaitCursorShows() const { return waitCursorShows_; }
  InjectedKeyboard& Keyboard() { return keyboard_; }

 protected:
  void PumpBackend() override { ++pumps_; }
  void WaitBackend(u32 ms) override;
  void Wake() override;

 private:
  void Post(Event e);
  // Where the picture lies on the screen: where the window is, or in full
  // screen scaled to fill the primary monitor with its shape kept, centred.
  Rect PictureOnScreen() const;
  Point PictureToScreen(Point p) const;
  Point ScreenToPicture(Point p) const;

  std::u16string title_;
  Point position_;
  Size client_;
  bool visible_;
  bool minimised_ = false;
  bool fullScreen_ = false;
  WindowPlacement placement_;
  bool active_ = true;
  bool cursorShown_ = true;
  Point cursor_;  // screen
  u32 warps_ = 0;
  u32 pumps_ = 0;
  u32 waitCursorShows_ = 0;
  InjectedKeyboard keyboard_;
  std::mutex waitM_;
  std::condition_variable waitCv_;
  bool woken_ = false;
};

}  // namespace plat
