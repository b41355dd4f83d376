#pragma once
// The program's one main window and its event loop.
//
//   std::unique_ptr<plat::Window> w;
//   plat::CreateMainWindow(plat::ChooseWindowBackend(argc, argv), desc, &w);
//   w->SetTimer(1, 100);
//   for (;;) {
//     plat::Event e;
//     while (w->PollEvent(&e)) Dispatch(e);
//     if (idle) w->WaitEvent(plat::kWaitForever); else RunFrame();
//   }
//
// PollEvent hands out, in this order: events already translated (in the
// order they happened), messages of the program queue (ProgramQueue(): 0x8000
// becomes ToggleFullScreen, 0x8001..0x8003 ProgramMessage), the window
// system's new events, and timers that fell due (at most one pending tick
// per timer). WaitEvent returns as soon as any of these is there; a post to
// the program queue from another thread ends it too.
//
// Two backends: SDL (a real window; X11, tested under Xvfb) and headless
// (no display; tests and CI inject input through HeadlessWindow). Coordinates
// are client pixels of the 1280x720 picture unless said "screen".
//
// The input method is off until EnableIme(true); only then does typing
// produce Composition and TextInput events. The caret is the system caret of
// an edit field: its rectangle also tells the input method where to show its
// candidates.
//
// Main thread only, except where a comment says otherwise.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Types.h"
#include "platform/window/Cursor.h"
#include "platform/window/Event.h"

namespace plat {

enum class WindowBackend : u8 { Headless, Sdl };

// The backend rule: headless when an argument is "--headless", when
// LANTERNWAKE_HEADLESS is set to anything but "" or "0", when there is no
// display (neither DISPLAY nor WAYLAND_DISPLAY), or when this build has no
// SDL; else SDL.
WindowBackend ChooseWindowBackend(int argc, const char* const* argv);
// The same rule on given values (null: unset).
WindowBackend ChooseWindowBackend(bool headlessArgument, const char* headlessVariable, const char* display,
                                  const char* waylandDisplay, bool sdlAvailable);

struct WindowDesc {
  std::u16string title;
  Point position;  // top-left corner of the window's frame, screen coordinates
  Size client{1280, 720};
  bool visible = false;
  // What the window shows where no picture covers it, 0x00BBGGRR.
  u32 backgroundColor = 0;
};

// Where and how the window stands in a screen mode. Windowed: a client area
// of `client` whose frame's top-left corner is `topLeft`, framed with a
// caption or bare. Full screen: the whole primary monitor. `topmost` keeps
// it above other windows; `show` shows or hides it.
struct WindowPlacement {
  bool fullScreen = false;
  bool caption = true;
  bool topmost = false;
  Point topLeft;
  Size client{1280, 720};
  bool show = true;
};

struct Caret {
  bool exists = false;
  bool visible = false;
  Point position;  // client coordinates of its top-left corner
  Size size;
};

constexpr u32 kWaitForever = 0xFFFFFFFFu;

class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual WindowBackend Backend() const = 0;
  // The window system's handle (an SDL_Window*), or null headless.
  virtual void* NativeHandle() const = 0;

  // ---- events ----
  bool PollEvent(Event* out);
  // Waits up to `timeoutMs` (kWaitForever: no limit) for an event; a timer
  // falling due is one. Answers whether an event is there.
  bool WaitEvent(u32 timeoutMs);
  // A periodic timer; setting an existing id restarts it with the new period.
  void SetTimer(u32 id, u32 periodMs);
  bool KillTimer(u32 id);

  // ---- window state ----
  virtual void SetTitle(std::u16string_view title) = 0;
  virtual std::u16string Title() const = 0;
  virtual void Show(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void Minimise() = 0;
  virtual void Restore() = 0;
  virtual bool IsMinimised() const = 0;
  // Full screen covers the monitor the window is on; false when refused.
  virtual bool SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() const = 0;
  // Takes the placement of a screen mode: style, size, position and
  // visibility at once, in the order the window system needs them.
  virtual void Place(const WindowPlacement& p) = 0;
  virtual bool IsActive() const = 0;
  // The frame's rectangle on the screen, and moving it (size kept).
  virtual Rect WindowRect() const = 0;
  // Where the frame stands as a plain window: while the window manager
  // maximises it (the program makes that full screen), where it stood before.
  virtual Rect NormalRect() const { return WindowRect(); }
  virtual void MoveTo(Point topLeft) = 0;
  virtual Size ClientSize() const = 0;
  // The client area's top-left corner on the screen.
  virtual Point ClientOrigin() const = 0;
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;

  // ---- cursor, screen coordinates ----
  virtual bool GetCursorPos(Point* out) const = 0;
  virtual bool SetCursorPos(Point p) = 0;
  // ---- cursor, the picture's coordinates ----
  // The cursor over the 1280x720 picture whatever size the window has: in
  // full screen the picture is scaled up and letterboxed, and these undo it.
  // The warp moves the cursor inside the window onto that picture point.
  virtual bool GetPictureCursorPos(Point* out) const = 0;
  virtual bool WarpCursorInPicture(Point p) = 0;
  virtual void ShowCursor(bool show) = 0;
  virtual bool IsCursorShown() const = 0;
  // The shape the cursor takes over the client area.
  virtual void SetCursorShape(CursorShape shape) { cursorShape_ = shape; }
  CursorShape GetCursorShape() const { return cursorShape_; }
  // The system's wait cursor stands in for the shape while on, for work
  // that keeps the window from answering (a screen-mode change).
  virtual void ShowWaitCursor(bool on) { waitCursor_ = on; }
  bool IsWaitCursorShown() const { return waitCursor_; }

  // ---- background ----
  // The window's own colour, 0x00BBGGRR, as its description gave it.
  u32 BackgroundColor() const { return backgroundColor_; }

  // ---- input method and caret ----
  // Answers the previous state. Switching it off ends a running composition.
  bool EnableIme(bool on);
  bool IsImeEnabled() const { return imeOn_; }
  // A hidden caret of that size at (0, 0), replacing any other.
  bool CreateCaret(i32 width, i32 height);
  // The others answer false without a caret.
  bool SetCaretPos(i32 x, i32 y);
  bool ShowCaret();
  bool HideCaret();
  bool DestroyCaret();
  const Caret& GetCaret() const { return caret_; }

 protected:
  Window();
  // Appends a translated event (any thread; a caller on another thread
  // calls Wake after it).
  void Enqueue(Event e);
  // Backends call these when they are ready for posts from other threads,
  // and in their destructors, before they go.
  void AttachProgramQueue();
  void DetachProgramQueue();
  // Input-method text from the window system: the text being composed
  // (empty: the composition was cleared) and committed text.
  void FeedComposition(std::u16string_view text, i32 cursor);
  void FeedCommittedText(std::u16string_view text);
  // The description's colour; backends take it when they are made.
  void SetBackgroundColor(u32 color) { backgroundColor_ = color; }

  // Backend hooks.
  // Translates the window system's waiting events (Enqueue each).
  virtual void PumpBackend() = 0;
  // Blocks up to `ms` until the window system or Wake signals.
  virtual void WaitBackend(u32 ms) = 0;
  // Ends WaitBackend early; any thread.
  virtual void Wake() = 0;
  virtual void OnImeChanged() {}
  virtual void OnCaretChanged() {}

  bool HasQueued();

 private:
  static void WakeFromQueue(void* self);
  bool DueTimer(Event* out);
  u32 MsToNextTimer();

  std::mutex m_;
  std::deque<Event> queued_;
  struct Timer {
    u32 period;
    u32 due;
  };
  std::map<u32, Timer> timers_;
  // The last PollEvent asked the backend, found nothing and handed out a timer.
  bool askedEmpty_ = false;
  bool imeOn_ = false;
  bool composing_ = false;
  CursorShape cursorShape_ = CursorShape::Arrow;
  bool waitCursor_ = false;
  u32 backgroundColor_ = 0;
  Caret caret_;
};

// Makes the main window of a backend. E_NOTIMPL for SDL in a build without
// it; E_FAIL when the window system refuses.
HRESULT CreateMainWindow(WindowBackend backend, const WindowDesc& desc, std::unique_ptr<Window>* out);

// Makes GetDisplay() answer for a backend's desktop before its first window
// exists: SDL starts its video and lists the real monitors; headless keeps
// the display installed (the fixed one unless a test put another). E_FAIL when SDL's video cannot start, E_NOTIMPL for SDL in a
// build without it.
HRESULT OpenBackendDisplay(WindowBackend backend);
// Puts back the fixed display where OpenBackendDisplay installed the
// desktop's (a display installed by anyone else stays).
void CloseBackendDisplay(WindowBackend backend);

}  // namespace plat
