#include "platform/sdl/SdlWindow.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/base/Keyboard.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/sdl/SdlKeyMap.h"
#include "platform/window/Display.h"
#include "platform/sdl/SdlInit.h"

namespace plat {
namespace {

// The keyboard and mouse buttons as SDL sees them.
class SdlKeyboard final : public KeyboardSource {
 public:
  void Snapshot(u8 state[256]) override {
    std::memset(state, 0, 256);
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    for (int sc = 0; sc < n; ++sc) {
      if (!keys[sc]) continue;
      const u32 key = sdl::VirtualKeyFromScancode(sc);
      if (key == 0 || key > 255) continue;
      state[key] = 0x80;
      state[GenericVirtualKey(key)] = 0x80;
    }
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    for (int b = SDL_BUTTON_LEFT; b <= SDL_BUTTON_X2; ++b)
      if (buttons & SDL_BUTTON(b)) state[sdl::VirtualKeyFromMouseButton(b)] = 0x80;
  }
  bool IsToggled(u32 key) override {
    const SDL_Keymod m = SDL_GetModState();
    switch (key) {
      case vk::kCapital: return (m & KMOD_CAPS) != 0;
      case vk::kNumLock: return (m & KMOD_NUM) != 0;
      case vk::kScroll: return (m & KMOD_SCROLL) != 0;
      default: return false;
    }
  }
};

// The desktop's displays. SDL lists display 0 first; it is the primary one.
class SdlDisplay final : public Display {
 public:
  u32 MonitorCount() override {
    const int n = SDL_GetNumVideoDisplays();
    return n > 0 ? static_cast<u32>(n) : 0;
  }
  bool GetMonitor(u32 index, MonitorInfo* out) override {
    if (index >= MonitorCount()) return false;
    SDL_Rect b, w;
    if (SDL_GetDisplayBounds(static_cast<int>(index), &b) != 0) return false;
    if (SDL_GetDisplayUsableBounds(static_cast<int>(index), &w) != 0) w = b;
    if (out) *out = {index + 1, {b.x, b.y, b.x + b.w, b.y + b.h}, {w.x, w.y, w.x + w.w, w.y + w.h}, index == 0};
    return true;
  }
  SystemMetrics Metrics() override {
    SystemMetrics m;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) m.colorDepth = SDL_BITSPERPIXEL(mode.format) == 24 ? 32 : SDL_BITSPERPIXEL(mode.format);
    return m;
  }
  // The desktops have no common setting; three lines is what they scroll.
  bool GetWheelScrollLines(u32* lines) override {
    if (lines) *lines = 3;
    return true;
  }
};

// One for the process: the desktop outlives any window on it.
SdlDisplay& DesktopDisplay() {
  static SdlDisplay display;
  return display;
}

class SdlWindow final : public Window {
 public:
  ~SdlWindow() override {
    DetachProgramQueue();
    if (GetKeyboardSource() == &keyboard_) SetKeyboardSource(nullptr);
    if (installedDisplay_ && &GetDisplay() == &DesktopDisplay()) SetDisplay(nullptr);
    if (window_) {
      sdl::ReleaseWindowCanvas(window_);
      SDL_DestroyWindow(window_);
    }
    if (programCursor_ || arrowCursor_ || waitCursor_) SDL_SetCursor(SDL_GetDefaultCursor());
    if (programCursor_) SDL_FreeCursor(programCursor_);
    if (arrowCursor_) SDL_FreeCursor(arrowCursor_);
    if (waitCursor_) SDL_FreeCursor(waitCursor_);
    // The video subsystem stays up: the presenter and the process may still use it.
  }

  HRESULT Open(const WindowDesc& desc) {
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    if (!sdl::InitSubsystems(SDL_INIT_VIDEO)) {
      std::fprintf(stderr, "window: SDL video: %s\n", SDL_GetError());
      return hr::Fail;
    }
    wakeEvent_ = SDL_RegisterEvents(1);
    // Resizable only so that window managers offer the maximise button
    // (they offer none to a window whose size is fixed): the button means
    // full screen here, and any other size the window is given is undone.
    Uint32 flags = (desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN) | SDL_WINDOW_RESIZABLE;
    window_ = SDL_CreateWindow(Utf16ToUtf8(desc.title).c_str(), desc.position.x, desc.position.y, desc.client.cx,
                               desc.client.cy, flags);
    if (!window_) {
      std::fprintf(stderr, "window: %s\n", SDL_GetError());
      return hr::Fail;
    }
    id_ = SDL_GetWindowID(window_);
    client_ = desc.client;
    SDL_SetWindowMinimumSize(window_, client_.cx, client_.cy);
    normalRect_ = WindowRect();
    SetBackgroundColor(desc.backgroundColor);
    title_ = desc.title;
    // The input method stays off until a text field asks for it.
    SDL_StopTextInput();
    SetKeyboardSource(&keyboard_);
    if (&GetDisplay() == &DefaultDisplay()) {
      SetDisplay(&DesktopDisplay());
      installedDisplay_ = true;
    }
    AttachProgramQueue();
    return hr::Ok;
  }

  WindowBackend Backend() const override { return WindowBackend::Sdl; }
  void* NativeHandle() const override { return window_; }

  void SetTitle(std::u16string_view title) override {
    title_ = title;
    SDL_SetWindowTitle(window_, Utf16ToUtf8(title).c_str());
  }
  std::u16string Title() const override { return title_; }
  void Show(bool visible) override {
    if (visible) {
      SDL_ShowWindow(window_);
      SDL_RaiseWindow(window_);
    } else {
      SDL_HideWindow(window_);
    }
  }
  bool IsVisible() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
  void Minimise() override { SDL_MinimizeWindow(window_); }
  void Restore() override { SDL_RestoreWindow(window_); }
  bool IsMinimised() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }
  bool SetFullScreen(bool on) override {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    // Back in a window the client area is the game's size again. SDL leaves
    // that to the window manager, and where none restores it (or there is
    // none) SDL would keep the desktop's size and scale the picture for it.
    if (!on) {
      SDL_SetWindowSize(window_, client_.cx, client_.cy);
      maximised_ = false;
    }
    return true;
  }
  bool IsFullScreen() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }
  // SDL changes a window's frame and stacking only while it is not full
  // screen: those come before entering full screen and after leaving it.
  void Place(const WindowPlacement& p) override {
    if (p.fullScreen) {
      SDL_SetWindowBordered(window_, p.caption ? SDL_TRUE : SDL_FALSE);
      SDL_SetWindowAlwaysOnTop(window_, p.topmost ? SDL_TRUE : SDL_FALSE);
      // The window itself covers the primary monitor first: where no window
      // manager sizes a full-screen window, SDL would leave it as it was.
      SDL_Rect b;
      if (!IsFullScreen() && SDL_GetDisplayBounds(0, &b) == 0) {
        SDL_SetWindowPosition(window_, b.x, b.y);
        SDL_SetWindowSize(window_, b.w, b.h);
      }
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      if (IsFullScreen()) SDL_SetWindowFullscreen(window_, 0);
      SDL_SetWindowBordered(window_, p.caption ? SDL_TRUE : SDL_FALSE);
      SDL_SetWindowAlwaysOnTop(window_, p.topmost ? SDL_TRUE : SDL_FALSE);
      client_ = p.client;
      // The least size first: SDL would hold a smaller client to the old one.
      SDL_SetWindowMinimumSize(window_, client_.cx, client_.cy);
      SDL_SetWindowSize(window_, client_.cx, client_.cy);
      maximised_ = false;
      MoveTo(p.topLeft);
    }
    if (p.show)
      Show(true);
    else
      SDL_HideWindow(window_);
  }
  bool IsActive() const override { return SDL_GetKeyboardFocus() == window_; }
  Rect WindowRect() const override {
    const Point o = ClientOrigin();
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {o.x - left, o.y - top, o.x + w + right, o.y + h + bottom};
  }
  Rect NormalRect() const override { return maximised_ ? normalRect_ : WindowRect(); }
  void MoveTo(Point topLeft) override {
    int top = 0, left = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
    SDL_SetWindowPosition(window_, topLeft.x + left, topLeft.y + top);
    // SDL reports no move it made itself.
    NoteMoved({topLeft.x + left, topLeft.y + top});
  }
  Size ClientSize() const override { return client_; }
  Point ClientOrigin() const override {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    return {x, y};
  }

  // Where the pointer is, in the window's pixels. Over the window (or held
  // by it while a button is down) the window's own pointer state is read: it
  // follows every motion event the window gets. SDL's desktop-wide reading
  // is refreshed only by a device's raw motion, so a pointer put in place
  // by a remote desktop or a warp would be read where it was before. Off
  // the window that reading is all there is; one that still lies inside
  // the window is such a stale one, and is taken as just outside it.
  Point PointerInWindow(Point windowAt) const {
    Point p;
    if (SDL_GetMouseFocus() == window_) {
      SDL_GetMouseState(&p.x, &p.y);
      return p;
    }
    int ww = 0, wh = 0;
    SDL_GetGlobalMouseState(&p.x, &p.y);
    SDL_GetWindowSize(window_, &ww, &wh);
    p = {p.x - windowAt.x, p.y - windowAt.y};
    if (p.x >= 0 && p.y >= 0 && p.x < ww && p.y < wh) return {-1, -1};
    return p;
  }
  Point WindowPosition() const {
    Point at;
    SDL_GetWindowPosition(window_, &at.x, &at.y);
    return at;
  }

  bool GetCursorPos(Point* out) const override {
    const Point at = WindowPosition();
    const Point p = PointerInWindow(at);
    if (out) *out = {at.x + p.x, at.y + p.y};
    return out != nullptr;
  }
  bool SetCursorPos(Point p) override {
    return SDL_WarpMouseGlobal(p.x, p.y) == 0;
  }
  // The presenter shows the picture scaled and letterboxed into the window;
  // the window's canvas knows the mapping.
  bool GetPictureCursorPos(Point* out) const override {
    Point p = PointerInWindow(WindowPosition());
    if (const sdl::Canvas* c = sdl::FindWindowCanvas(window_)) p = c->WindowToPicture(p);
    if (out) *out = p;
    return out != nullptr;
  }
  bool WarpCursorInPicture(Point p) override {
    Point at = p;
    if (const sdl::Canvas* c = sdl::FindWindowCanvas(window_)) at = c->PictureToWindow(p);
    SDL_WarpMouseInWindow(window_, at.x, at.y);
    return true;
  }
  void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
  void SetCursorShape(CursorShape shape) override {
    Window::SetCursorShape(shape);
    SDL_Cursor*& made = shape == CursorShape::Program ? programCursor_ : arrowCursor_;
    if (!made) made = shape == CursorShape::Program ? MakeProgramCursor() : SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    // The wait cursor stays until it is taken away; the shape comes back then.
    if (made && !IsWaitCursorShown()) SDL_SetCursor(made);
  }
  void ShowWaitCursor(bool on) override {
    if (on == IsWaitCursorShown()) return;
    Window::ShowWaitCursor(on);
    if (on) {
      if (!waitCursor_) waitCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
      if (waitCursor_) SDL_SetCursor(waitCursor_);
      return;
    }
    SDL_Cursor* shape = GetCursorShape() == CursorShape::Program ? programCursor_ : arrowCursor_;
    SDL_SetCursor(shape ? shape : SDL_GetDefaultCursor());
  }
  bool IsCursorShown() const override { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

 protected:
  // The window's own events, and those of no window; what belongs to
  // another window (a dialog's own) is held for that window's loop. Events
  // a modal dialog's loop held for this window come first.
  void PumpBackend() override {
    SDL_Event e;
    while (sdl::TakeHeldEvent(id_, &e)) Translate(e);
    sdl::UpdatePads();
    while (SDL_PollEvent(&e)) Route(e);
    KeepClientSize();
  }
  void WaitBackend(u32 ms) override {
    SDL_Event e;
    if (sdl::TakeHeldEvent(id_, &e)) return Translate(e);
    const int timeout = ms == kWaitForever ? -1 : static_cast<int>(std::min<u32>(ms, 0x7FFFFFFF));
    if (sdl::WaitEventTimeout(&e, timeout)) Route(e);
  }
  void Wake() override {
    SDL_Event e{};
    e.type = wakeEvent_;
    // Addressed to this window, so that a dialog's loop keeps it for this one.
    e.user.windowID = id_;
    SDL_PushEvent(&e);
  }
  void OnImeChanged() override {
    if (IsImeEnabled()) {
      SetInputRect();
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  void OnCaretChanged() override { SetInputRect(); }

 private:
  // A monochrome cursor: a set mask bit with a clear data bit is white, with a set one black.
  static SDL_Cursor* MakeProgramCursor() {
    constexpr int kWidth = 16, kHeight = 24;
    Uint8 data[kWidth / 8 * kHeight] = {}, mask[kWidth / 8 * kHeight] = {};
    int y = 0;
    for (const char* row : ProgramCursorRows()) {
      for (int x = 0; row[x] && x < kWidth; ++x) {
        const int byte = y * (kWidth / 8) + x / 8;
        const Uint8 bit = static_cast<Uint8>(0x80 >> (x % 8));
        if (row[x] == 'X' || row[x] == '.') mask[byte] |= bit;
        if (row[x] == '.') data[byte] |= bit;
      }
      if (++y == kHeight) break;
    }
    return SDL_CreateCursor(data, mask, kWidth, kHeight, 0, 0);
  }

  // The input method shows its candidates at the caret.
  void SetInputRect() {
    const Caret& c = GetCaret();
    SDL_Rect r{c.position.x, c.position.y, c.size.cx, c.size.cy};
    SDL_SetTextInputRect(&r);
  }

  void Route(const SDL_Event& e) {
    const Uint32 id = sdl::EventWindowId(e);
    if (id != 0 && id != id_)
      sdl::HoldEvent(e);
    else
      Translate(e);
  }

  // A pointer event's window point where the picture has it: SDL's renderer
  // maps its events itself, the window's framebuffer leaves that to us.
  Point EventInPicture(Point p) const {
    const sdl::Canvas* c = sdl::FindWindowCanvas(window_);
    return c && !c->EventsInPicture() ? c->WindowToPicture(p) : p;
  }

  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const u32 key = sdl::VirtualKeyFromScancode(e.key.keysym.scancode);
        if (key == 0) return;
        Event ev{.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp,
                 .key = GenericVirtualKey(key),
                 .repeat = e.key.repeat != 0};
        ev.altDown = (e.key.keysym.mod & KMOD_ALT) != 0;
        Enqueue(ev);
        return;
      }
      case SDL_MOUSEMOTION: {
        const Point at = EventInPicture({e.motion.x, e.motion.y});
        Enqueue({.kind = EventKind::MouseMove, .x = at.x, .y = at.y});
        return;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const u32 b = sdl::VirtualKeyFromMouseButton(e.button.button);
        if (b == 0) return;
        const Point at = EventInPicture({e.button.x, e.button.y});
        Enqueue({.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseButtonDown : EventKind::MouseButtonUp,
                 .key = b,
                 .x = at.x,
                 .y = at.y});
        return;
      }
      case SDL_MOUSEWHEEL: {
        i32 y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) return;
        // Where the pointer is in the picture, as the moves and clicks have
        // it (the renderer maps those for the picture it scales).
        Point at;
        GetPictureCursorPos(&at);
        Enqueue({.kind = EventKind::MouseWheel, .x = at.x, .y = at.y, .delta = y * 120});
        return;
      }
      case SDL_TEXTEDITING:
        FeedComposition(Utf8ToUtf16(e.edit.text), e.edit.start);
        return;
      case SDL_TEXTINPUT:
        FeedCommittedText(Utf8ToUtf16(e.text.text));
        return;
      case SDL_WINDOWEVENT:
        TranslateWindowEvent(e.window);
        return;
      case SDL_DISPLAYEVENT:
        Enqueue({.kind = EventKind::DisplayChange, .bitsPerPixel = DesktopDisplay().Metrics().colorDepth});
        return;
      case SDL_QUIT:
        // Only a signal (SIGINT, SIGTERM) gets here: the program ends in order.
        Enqueue({.kind = EventKind::ProgramMessage, .message = 0x8001});
        return;
      default:
        return;  // includes the wake event
    }
  }

  void TranslateWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
        Enqueue({.kind = EventKind::Activate, .active = w.event == SDL_WINDOWEVENT_FOCUS_GAINED});
        return;
      case SDL_WINDOWEVENT_MINIMIZED:
        Enqueue({.kind = EventKind::Size, .sizeType = sizetype::kMinimised});
        return;
      case SDL_WINDOWEVENT_RESTORED:
        Enqueue({.kind = EventKind::Size, .width = client_.cx, .height = client_.cy, .sizeType = sizetype::kRestored});
        return;
      case SDL_WINDOWEVENT_MAXIMIZED:
        // The program switches the screen mode for it; the window itself
        // stays unmaximised, so that back in a window it has its own size.
        if (IsFullScreen()) return;
        // The moves of the maximise (and of its undoing) are not the
        // window's own place: the place before it is kept until the window
        // is placed again.
        maximised_ = true;
        SDL_RestoreWindow(window_);
        Enqueue({.kind = EventKind::Maximise});
        return;
      case SDL_WINDOWEVENT_RESIZED:
        NoteResized(w.data1, w.data2);
        Enqueue({.kind = EventKind::Expose});
        return;
      case SDL_WINDOWEVENT_MOVED:
        NoteMoved({w.data1, w.data2});
        Enqueue({.kind = EventKind::Move, .x = w.data1, .y = w.data2});
        return;
      case SDL_WINDOWEVENT_CLOSE:
        Enqueue({.kind = EventKind::Close});
        return;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The window's picture is needed again (a frame that has not
        // changed is otherwise not shown a second time).
        Enqueue({.kind = EventKind::Expose});
        return;
      case SDL_WINDOWEVENT_LEAVE:
        Enqueue({.kind = EventKind::MouseLeave});
        return;
      default:
        return;
    }
  }

  // The frame's place as a plain window, from a move of the window at its
  // own size: a manager that maximises it may move it before it marks it
  // maximised, and that move comes with the maximised size.
  void NoteMoved(Point clientOrigin) {
    int width = 0, height = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (maximised_ || IsFullScreen() || Size{width, height} != client_) return;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    normalRect_ = {clientOrigin.x - left, clientOrigin.y - top, clientOrigin.x + width + right,
                   clientOrigin.y + height + bottom};
  }

  // A window in a window has the game's size: every size it is given (an
  // edge dragged, a manager's own choice) is taken back once the drag is
  // over (no button held). A manager that insists on a size of its own
  // answers each take-back at once with that size again; after its second
  // answer it keeps it, rather than the two asking each other for ever. Any
  // other size, or the same one given later, is taken back again.
  void NoteResized(i32 width, i32 height) {
    const Size given{width, height};
    const bool tookBack = tookBack_;
    tookBack_ = false;
    if (given == client_ || IsFullScreen() || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) {
      resized_ = false;
      answers_ = 0;
      return;
    }
    const bool answer = tookBack && given == takenBack_ && TickMs() - tookBackAt_ <= kAnswerMs;
    answers_ = answer ? answers_ + 1 : 0;
    takenBack_ = given;
    resized_ = answers_ < 2;
  }
  void KeepClientSize() {
    if (!resized_ || SDL_GetGlobalMouseState(nullptr, nullptr) != 0) return;
    resized_ = false;
    if (IsFullScreen() || maximised_) return;
    SDL_SetWindowSize(window_, client_.cx, client_.cy);
    tookBack_ = true;
    tookBackAt_ = TickMs();
    // SDL reports no size it gave itself: a move that came with the size
    // taken back is the window's place from now on.
    NoteMoved(WindowPosition());
  }

  SDL_Window* window_ = nullptr;
  // A size was given and waits to be taken back.
  bool resized_ = false;
  // The last size given (the one taken back), whether it was taken back and
  // no size came since, and when; how often in a row a manager answered a
  // take-back with it again.
  Size takenBack_;
  bool tookBack_ = false;
  u32 tookBackAt_ = 0;
  u32 answers_ = 0;
  // How soon a manager's answer to a take-back comes: a size that comes
  // later is given anew.
  static constexpr u32 kAnswerMs = 1000;
  // The window manager maximised the window (the program went full screen
  // for it) and the window was not placed since; the frame before that (the
  // manager draws a maximised window's frame thinner).
  bool maximised_ = false;
  Rect normalRect_{};
  SDL_Cursor* programCursor_ = nullptr;
  SDL_Cursor* arrowCursor_ = nullptr;
  SDL_Cursor* waitCursor_ = nullptr;
  Uint32 wakeEvent_ = 0;
  Uint32 id_ = 0;
  Size client_;
  std::u16string title_;
  SdlKeyboard keyboard_;
  bool installedDisplay_ = false;
};

}  // namespace

HRESULT OpenSdlDisplay() {
  // The caller tells the player which display could not be opened: SDL's
  // own words would only name the drivers it tried.
  if (!sdl::InitSubsystems(SDL_INIT_VIDEO)) return hr::Fail;
  SetDisplay(&DesktopDisplay());
  return hr::Ok;
}

void CloseSdlDisplay() {
  if (&GetDisplay() == &DesktopDisplay()) SetDisplay(nullptr);
}

HRESULT CreateSdlWindow(const WindowDesc& desc, std::unique_ptr<Window>* out) {
  if (!out) return hr::Pointer;
  auto w = std::make_unique<SdlWindow>();
  if (HRESULT h = w->Open(desc); Failed(h)) return h;
  *out = std::move(w);
  return hr::Ok;
}

}  // namespace plat
