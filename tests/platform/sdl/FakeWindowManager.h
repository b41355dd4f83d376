#pragma once
// What a window manager sends an SDL window when the player uses its frame:
// the maximise button and the close box. The private X servers of the tests
// run no window manager, so a test plays its part. Kept apart so that the X
// headers' macros never meet the program's headers.
#include <string>

namespace lwtest {

class FakeWindowManager {
 public:
  FakeWindowManager() = default;
  ~FakeWindowManager();
  FakeWindowManager(const FakeWindowManager&) = delete;
  FakeWindowManager& operator=(const FakeWindowManager&) = delete;

  // False when the display cannot be opened.
  bool Open(const std::string& display);
  // `sdlWindow` is the SDL_Window of the window acted on.
  // Gives the window the keyboard focus, as a manager does a window it maps.
  bool Focus(void* sdlWindow);
  // The focus taken from the window and given back at once, as a manager
  // does when the player comes back to the window with a click: the window
  // gains the focus just before the click that follows reaches it. Returns
  // once the server has sent the window both changes.
  bool TakeFocusAndGiveBack(void* sdlWindow);
  // Whether a manager offers the window its maximise button: not to a
  // window whose size hints fix its size.
  bool OffersMaximise(void* sdlWindow);
  // The maximise button, where offered (false where not): the window covers
  // the screen and is marked maximised, as a manager does.
  bool Maximise(void* sdlWindow);
  // An edge of the frame dragged: the manager gives the window that client size.
  bool Resize(void* sdlWindow, int width, int height);
  // A move and a size at once (what a manager does for wmctrl -e): the
  // window's client goes to (x, y) with that size.
  bool MoveResize(void* sdlWindow, int x, int y, int width, int height);
  // The close box: the window is asked to close itself.
  bool Close(void* sdlWindow);
  // The X window of `sdlWindow` (0 when it has none), taken on the thread
  // that runs SDL, for KeepFocus on another.
  static unsigned long XWindowOf(void* sdlWindow);
  // As a manager keeps the focus on the only window it shows: gives it to
  // `xwindow` when the window is on screen without it. True when it has it.
  // Uses this manager's own connection only, so it may run on a thread of
  // its own while the window exists.
  bool KeepFocus(unsigned long xwindow);
  // Where the server has the window's client area on the screen, as the
  // player sees it (SDL's own idea of it may differ); false when the window
  // cannot be reached or is not shown.
  bool ShownRect(void* sdlWindow, int* x, int* y, int* width, int* height);

 private:
  void* display_ = nullptr;
};

}  // namespace lwtest
