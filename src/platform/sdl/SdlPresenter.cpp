/*
 * Carries each finished back buffer to the canvas of an SDL window, either one passed in or one
 * opened here. Open must succeed before the presenter is handed out, as it finds the canvas that
 * the other methods work on. Present and PresentChanged both end in Show, which passes 32-bit
 * pixels straight on and converts other formats into a buffer kept between frames.
 */
#include "platform/sdl/SdlPresenter.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window/Window.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/sdl/SdlInit.h"

namespace plat::gfx {
namespace {

class SdlPresenter final : public Presenter {
 public:
  explicit SdlPresenter(SDL_Window* window) : window_(window) {}
  ~SdlPresenter() override {
    if (ownWindow_ && window_) {
      // The canvas goes first, while the window it draws on still exists.
      sdl::ReleaseWindowCanvas(window_);
      SDL_DestroyWindow(window_);
    }
    // The video subsystem stays up: it belongs to the process, and shutting it
    // down unloads the display libraries under anyone still using them.
  }

  bool Open(u32 width, u32 height) {
    if (!window_) {
      if (!sdl::InitSubsystems(SDL_INIT_VIDEO)) return false;
      window_ = SDL_CreateWindow("lanternwake", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(width),
                                 static_cast<int>(height), SDL_WINDOW_SHOWN);
      if (!window_) return false;
      // Set before the canvas is asked for, so that the destructor also removes the window when
      // Open fails below.
      ownWindow_ = true;
    }
    // The dialogs over the game may have made the window's canvas already.
    canvas_ = sdl::WindowCanvas(window_);
    return canvas_ != nullptr;
  }

  void OnReset(const PresentParams& p) override {
    if (!canvas_) return;
    // There is no renderer where the canvas draws through the window's framebuffer; the logical
    // size is then skipped.
    if (SDL_Renderer* r = canvas_->Renderer())
      SDL_RenderSetLogicalSize(r, static_cast<int>(p.backBufferWidth), static_cast<int>(p.backBufferHeight));
    canvas_->SetVSync(p.presentationInterval != present::IntervalImmediate);
    // A window passed in is left alone: its own layer decides when it is full screen.
    if (ownWindow_) SDL_SetWindowFullscreen(window_, p.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    canvas_->Forget();
  }

  void Forget() override {
    if (canvas_) canvas_->Forget();
  }

  HRESULT Present(const PixelBuffer& bb, const PresentParams&) override { return Show(bb, nullptr); }
  HRESULT PresentChanged(const PixelBuffer& bb, const PresentParams&, const Rect& changed) override {
    return Show(bb, &changed);
  }

  // A null `changed` means the whole picture.
  HRESULT Show(const PixelBuffer& bb, const Rect* changed) {
    if (!canvas_) return hr::Fail;
    bool ok;
    if (bb.Info().bytes == 4) {
      // 32-bit back buffers are already laid out as the window wants.
      ok = canvas_->Show(this, reinterpret_cast<const u32*>(bb.Row(0)), bb.Width(), bb.Height(),
                         static_cast<size_t>(bb.Pitch()), changed);
    } else {
      // Converted where it may have changed; the rest holds the last picture.
      const size_t size = static_cast<size_t>(bb.Width()) * bb.Height();
      Rect part{0, 0, static_cast<i32>(bb.Width()), static_cast<i32>(bb.Height())};
      // Only a buffer of the same pixel count can hold the last picture; otherwise, as on the
      // first frame, everything is converted. The rectangle is clipped to the picture: for
      // 640x480, {-5, 10, 700, 500} becomes {0, 10, 640, 480}. One wholly outside leaves the loops
      // nothing to do.
      if (changed && row_.size() == size)
        part = Rect{std::max(changed->left, 0), std::max(changed->top, 0), std::min(changed->right, part.right),
                    std::min(changed->bottom, part.bottom)};
      row_.resize(size);
      for (i32 y = part.top; y < part.bottom; ++y)
        for (i32 x = part.left; x < part.right; ++x)
          row_[static_cast<size_t>(y) * bb.Width() + static_cast<size_t>(x)] =
              bb.Read(static_cast<u32>(x), static_cast<u32>(y));
      ok = canvas_->Show(this, row_.data(), bb.Width(), bb.Height(), bb.Width() * 4u, changed);
    }
    // Pumping keeps a window opened here responsive; a window passed in has its events pumped by
    // its own layer.
    if (ownWindow_) {
      sdl::UpdatePads();
      SDL_PumpEvents();
    }
    return ok ? hr::Ok : hr::Fail;
  }

  bool ReadPixel(i32 x, i32 y, Argb* out) { return canvas_ && canvas_->ReadPixel(x, y, out); }
  sdl::Canvas* GetCanvas() const { return canvas_; }

 private:
  SDL_Window* window_;
  // Belongs to the window, not to the presenter, and is gone once the window releases it.
  sdl::Canvas* canvas_ = nullptr;
  bool ownWindow_ = false;
  std::vector<u32> row_;
};

}  // namespace

std::unique_ptr<Presenter> CreateSdlPresenter(WindowRef window) {
  auto p = std::make_unique<SdlPresenter>(static_cast<SDL_Window*>(window));
  // The size counts only when `window` is null. On failure the presenter is destroyed, along with
  // any window it opened.
  if (!p->Open(1280, 720)) return nullptr;
  return p;
}

PresenterFactory DefaultPresenterFactory() {
  // Here the factory itself is null, so a caller must test it before calling it; a factory that
  // exists can still return a null presenter.
  if (ChooseWindowBackend(0, nullptr) == WindowBackend::Headless) return nullptr;
  return [](WindowRef w) { return CreateSdlPresenter(w); };
}

bool ReadPresentedPixel(Presenter* p, i32 x, i32 y, Argb* out) {
  // The cast gives null for a null `p` as well as for another kind of presenter.
  auto* s = dynamic_cast<SdlPresenter*>(p);
  return s && out && s->ReadPixel(x, y, out);
}

sdl::Canvas* PresenterCanvas(Presenter* p) {
  auto* s = dynamic_cast<SdlPresenter*>(p);
  return s ? s->GetCanvas() : nullptr;
}

}  // namespace plat::gfx
