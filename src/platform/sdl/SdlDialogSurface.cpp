#include "platform/sdl/SdlDialogSurface.h"

#include <SDL2/SDL.h>

#include <vector>

#include "platform/base/Keyboard.h"
#include "platform/base/Text.h"
#include "platform/sdl/SdlKeyMap.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/sdl/SdlInit.h"
#include "platform/sdl/SdlWindowShape.h"

namespace plat::ui {

namespace {

class SdlDialogSurface final : public OverlaySurface {
 public:
  SdlDialogSurface(SDL_Window* window, bool own, Size size, bool loopReadsInput)
      : window_(window), own_(own), size_(size), loopReadsInput_(loopReadsInput) {
    if (!own_) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    covered_ = {x, y, x + size.cx, y + size.cy};
  }
  ~SdlDialogSurface() override {
    DialogClosing();
    if (own_ && window_) {
      sdl::ReleaseWindowCanvas(window_);
      SDL_DestroyWindow(window_);
    }
  }

  bool Open() {
    // Shared with the game's frames when the window is the game's.
    canvas_ = sdl::WindowCanvas(window_);
    return canvas_ != nullptr;
  }

  Size ClientSize() const override { return own_ ? Size{covered_.Width(), covered_.Height()} : size_; }
  // A window of the surface's own shows exactly the frame of what it covers,
  // so the frame's corner is where the dialogs see it, also when a window
  // manager placed the window elsewhere: a pointer in the window is then
  // still over the pixel under it.
  Point Origin() const override { return own_ ? Point{covered_.left, covered_.top} : Point{}; }
  bool ReadsOwnInput() const override { return !loopReadsInput_; }
  bool FollowsDialogs() const override { return own_; }

  void Cover(const Rect& area) override {
    if (!own_) return;
    // No dialog shown (all still in their Init, or hidden): no window either.
    blank_ = area.Width() <= 0 || area.Height() <= 0;
    if (blank_) Hide();
    if (blank_ || area == covered_) return;
    covered_ = area;
    // Only when the dialogs moved or changed size: where a window manager
    // put the window is not undone at every painting.
    SDL_SetWindowSize(window_, area.Width(), area.Height());
    SDL_SetWindowPosition(window_, area.left, area.top);
  }

  // A window of their own shows the dialogs alone: where the rectangle it
  // covers holds none, the desktop shows through. Where the window system
  // cannot shape a window the plain background fills those corners.
  void Shape(const std::vector<Rect>& parts) override {
    if (!own_ || blank_) return;
    if (parts == shapedParts_ && covered_ == shapedCover_) return;
    std::vector<Rect> in;
    for (const Rect& r : parts)
      in.push_back({r.left - covered_.left, r.top - covered_.top, r.right - covered_.left, r.bottom - covered_.top});
    if (sdl::SetWindowShape(window_, in)) {
      shapedParts_ = parts;
      shapedCover_ = covered_;
    }
  }

  // The dialogs take their window's events, and those of no window; the
  // other windows' events (the game's close box, focus, keys) are held for
  // their own loops, which run again once the modal loop has ended.
  bool NextInput(InputEvent* out) override {
    const Uint32 mine = SDL_GetWindowID(window_);
    SDL_Event e;
    while (sdl::TakeHeldEvent(mine, &e))
      if (Take(e, out)) return true;
    sdl::UpdatePads();
    while (SDL_PollEvent(&e)) {
      const Uint32 id = sdl::EventWindowId(e);
      if (id != 0 && id != mine) {
        sdl::HoldEvent(e);
        continue;
      }
      if (Take(e, out)) return true;
    }
    return false;
  }

  // A modal loop over the game's window reads that window's events: what is
  // not the dialogs' input (focus, exposure, size) is the game loop's, handed
  // back as the dialog goes. Lost, the focus the window regained while a box
  // stood over it would leave the game paused as inactive behind the box.
  void DialogClosing() override {
    for (const SDL_Event& e : aside_) sdl::HoldEvent(e);
    aside_.clear();
  }

  void WaitInput(u32 ms) override {
    if (!sdl::HasHeldEvent(SDL_GetWindowID(window_))) sdl::WaitEventTimeout(nullptr, static_cast<int>(ms));
  }

  // The window shows once there is a frame of the dialogs for it, at their
  // size and place, not before their first painting.
  void DialogsOpen(bool open) override {
    if (!own_) return;
    dialogsOpen_ = open;
    if (!open) Hide();
  }

  void Present(const gfx::Image& frame) override {
    if (!canvas_ || frame.width == 0) return;
    if (own_ && (blank_ || !dialogsOpen_)) return;
    if (own_ && !shown_) {
      SDL_ShowWindow(window_);
      SDL_RaiseWindow(window_);
      shown_ = true;
    }
    canvas_->Show(this, frame.pixels.data(), frame.width, frame.height, frame.width * 4u);
  }

  SDL_Window* Window() const { return window_; }

  // A window event that asks for the picture again (exposed, resized) makes
  // the next one go whole; over the game's window the game's loop gets it
  // too, to show its own picture again. Over the game's window the pointer
  // is where the picture shows it, also where the window's framebuffer shows
  // the picture scaled (full screen).
  bool Take(const SDL_Event& e, InputEvent* out) {
    if (InputFromSdlEvent(&e, out)) {
      if (e.type == SDL_WINDOWEVENT && out->kind == InputEvent::Kind::None) {
        if (canvas_) canvas_->Forget();
        if (loopReadsInput_ && !own_) aside_.push_back(e);
      }
      const bool pointer = out->kind == InputEvent::Kind::MouseMove || out->kind == InputEvent::Kind::MouseDown ||
                           out->kind == InputEvent::Kind::MouseUp;
      if (pointer && !own_ && canvas_ && !canvas_->EventsInPicture()) out->pt = canvas_->WindowToPicture(out->pt);
      return true;
    }
    if (loopReadsInput_ && !own_ && e.type == SDL_WINDOWEVENT) aside_.push_back(e);
    return false;
  }

  void Hide() {
    if (!shown_) return;
    SDL_HideWindow(window_);
    shown_ = false;
  }

  bool ReadPixel(i32 x, i32 y, u32* out) { return canvas_ && canvas_->ReadPixel(x, y, out); }

 private:
  SDL_Window* window_;
  bool own_;
  Size size_;
  bool loopReadsInput_;
  Rect covered_;  // a window of its own: where it stands on the desktop
  std::vector<Rect> shapedParts_;  // what the window's shape shows, and over which rectangle
  Rect shapedCover_;
  bool dialogsOpen_ = false, shown_ = false, blank_ = true;
  sdl::Canvas* canvas_ = nullptr;
  std::vector<SDL_Event> aside_;  // the game window's own events read by a modal loop
};

}  // namespace

bool InputFromSdlEvent(const void* sdlEvent, InputEvent* out) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  *out = InputEvent{};
  switch (e.type) {
    case SDL_QUIT:
      out->kind = InputEvent::Kind::Close;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out->kind = InputEvent::Kind::Close;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Nothing for a dialog, but the window needs its picture again.
          out->kind = InputEvent::Kind::None;
          return true;
        default:
          return false;
      }
    case SDL_MOUSEMOTION:
      out->kind = InputEvent::Kind::MouseMove;
      out->pt = {e.motion.x, e.motion.y};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      out->kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp;
      out->pt = {e.button.x, e.button.y};
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const u32 vk = GenericVirtualKey(sdl::VirtualKeyFromScancode(e.key.keysym.scancode));
      if (!vk) return false;
      const u16 m = e.key.keysym.mod;
      out->kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      out->key = vk;
      out->mods = ((m & KMOD_SHIFT) ? mod::Shift : 0) | ((m & KMOD_CTRL) ? mod::Ctrl : 0) |
                  ((m & KMOD_ALT) ? mod::Alt : 0) | (e.type == SDL_KEYDOWN && e.key.repeat ? mod::Repeat : 0);
      return true;
    }
    case SDL_TEXTINPUT:
      out->kind = InputEvent::Kind::Text;
      out->text = Utf8ToUtf16(e.text.text);
      return !out->text.empty();
    default:
      return false;
  }
}

std::unique_ptr<OverlaySurface> CreateSdlDialogSurface(void* sdlWindow, Size size, bool loopReadsInput) {
  SDL_Window* window = static_cast<SDL_Window*>(sdlWindow);
  bool own = false;
  if (!window) {
    if (!sdl::InitSubsystems(SDL_INIT_VIDEO)) return nullptr;
    // Shown once a dialog is painted in it. The dialogs draw their own frames
    // and title bars: a window manager's would be a second one.
    window = SDL_CreateWindow("lanternwake", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.cx, size.cy,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!window) return nullptr;
    own = true;
  } else {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (size.cx == 0) size = {w, h};
  }
  auto s = std::make_unique<SdlDialogSurface>(window, own, size, loopReadsInput);
  if (!s->Open()) return nullptr;
  return s;
}

bool ReadSdlSurfacePixel(OverlaySurface* surface, i32 x, i32 y, u32* out) {
  auto* s = dynamic_cast<SdlDialogSurface*>(surface);
  return s && out && s->ReadPixel(x, y, out);
}

void* SdlSurfaceWindow(OverlaySurface* surface) {
  auto* s = dynamic_cast<SdlDialogSurface*>(surface);
  return s ? s->Window() : nullptr;
}

}  // namespace plat::ui

namespace plat::ui {

std::unique_ptr<Host> CreateSdlWindowHost(Size size) {
  std::unique_ptr<OverlaySurface> s = CreateSdlDialogSurface(nullptr, size);
  if (!s) return nullptr;
  return std::make_unique<OverlayHost>(std::move(s));
}

}  // namespace plat::ui
