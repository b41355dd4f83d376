#include "platform/sdl/SdlPresenter.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window/Window.h"
#include "platform/sdl/SdlInit.h"

namespace plat::gfx {
namespace {

class SdlPresenter final : public Presenter {
 public:
  explicit SdlPresenter(SDL_Window* window) : window_(window) {}
  ~SdlPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    // The renderer is the window's: it goes with the window.
    if (ownWindow_ && window_) SDL_DestroyWindow(window_);
    // The video subsystem stays up: it belongs to the process, and shutting it
    // down unloads the display libraries under anyone still using them.
  }

  bool Open(u32 width, u32 height) {
    if (!window_) {
      if (!sdl::InitSubsystems(SDL_INIT_VIDEO)) return false;
      window_ = SDL_CreateWindow("lanternwake", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(width),
                                 static_cast<int>(height), SDL_WINDOW_SHOWN);
      if (!window_) return false;
      ownWindow_ = true;
    }
    // The dialogs over the game may have made the window's renderer already.
    renderer_ = sdl::WindowRenderer(window_);
    return renderer_ != nullptr;
  }

  void OnReset(const PresentParams& p) override {
    if (!renderer_) return;
    SDL_RenderSetLogicalSize(renderer_, static_cast<int>(p.backBufferWidth), static_cast<int>(p.backBufferHeight));
    SDL_RenderSetVSync(renderer_, p.presentationInterval == present::IntervalImmediate ? 0 : 1);
    if (ownWindow_) SDL_SetWindowFullscreen(window_, p.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  HRESULT Present(const PixelBuffer& bb, const PresentParams&) override {
    if (!renderer_) return hr::Fail;
    if (!texture_ || texW_ != bb.Width() || texH_ != bb.Height()) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   static_cast<int>(bb.Width()), static_cast<int>(bb.Height()));
      if (!texture_) return hr::Fail;
      texW_ = bb.Width();
      texH_ = bb.Height();
    }
    if (bb.Info().bytes == 4) {
      // 32-bit back buffers are already laid out as the texture wants.
      SDL_UpdateTexture(texture_, nullptr, bb.Row(0), bb.Pitch());
    } else {
      row_.resize(static_cast<size_t>(bb.Width()) * bb.Height());
      for (u32 y = 0; y < bb.Height(); ++y)
        for (u32 x = 0; x < bb.Width(); ++x) row_[static_cast<size_t>(y) * bb.Width() + x] = bb.Read(x, y);
      SDL_UpdateTexture(texture_, nullptr, row_.data(), static_cast<int>(bb.Width() * 4));
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    if (ownWindow_) SDL_PumpEvents();
    return hr::Ok;
  }

  bool ReadPixel(i32 x, i32 y, Argb* out) {
    if (!renderer_ || !texture_) return false;
    // Draw the last frame again without presenting: the target's contents
    // after a present are not defined.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_Rect r{x, y, 1, 1};
    u32 px = 0;
    if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4) != 0) return false;
    *out = px | 0xFF000000u;
    return true;
  }

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  u32 texW_ = 0, texH_ = 0;
  bool ownWindow_ = false;
  std::vector<u32> row_;
};

}  // namespace

std::unique_ptr<Presenter> CreateSdlPresenter(WindowRef window) {
  auto p = std::make_unique<SdlPresenter>(static_cast<SDL_Window*>(window));
  if (!p->Open(1280, 720)) return nullptr;
  return p;
}

PresenterFactory DefaultPresenterFactory() {
  if (ChooseWindowBackend(0, nullptr) == WindowBackend::Headless) return nullptr;
  return [](WindowRef w) { return CreateSdlPresenter(w); };
}

bool ReadPresentedPixel(Presenter* p, i32 x, i32 y, Argb* out) {
  auto* s = dynamic_cast<SdlPresenter*>(p);
  return s && out && s->ReadPixel(x, y, out);
}

}  // namespace plat::gfx
