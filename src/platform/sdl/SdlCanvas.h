#pragma once
// How a window's pictures reach the screen: through SDL's renderer, or,
// where the renderer would be OpenGL drawn in software (no GPU, or a GL
// driver that rasterises on the processor), straight into the window's
// framebuffer, which costs a fraction of the processor time, start-up time
// and memory. One canvas per window, shared by everything that shows
// pictures in it (the game's frames, the dialogs over them).
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace plat::sdl {

class Canvas {
 public:
  explicit Canvas(SDL_Window* window);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Opens the canvas on first use: false when neither way works.
  bool Ready();
  // Null when the window shows pictures through its framebuffer.
  SDL_Renderer* Renderer() const { return renderer_; }
  bool UsesFramebuffer() const { return framebuffer_; }
  u32 WindowId() const { return windowId_; }
  // Shows a picture of 0xAARRGGBB pixels, scaled into the window keeping its
  // aspect (black bands beside it). Only the part that differs from the
  // picture the same source showed last is sent where the way of showing
  // allows. `source` tells the window's users apart. `within`, when given,
  // says that the picture differs from the one the same source showed last
  // only there: the change is looked for there alone.
  bool Show(const void* source, const u32* pixels, u32 width, u32 height, size_t pitch,
            const Rect* within = nullptr);
  // The window's pixel as last shown (tests).
  bool ReadPixel(i32 x, i32 y, u32* out);
  void SetVSync(bool on);
  // The window lost what it showed: the next picture goes whole.
  void Forget() { lastSource_ = nullptr; }
  // The rectangle the last Show sent (empty: nothing had changed; tests).
  Rect LastSent() const { return lastSent_; }
  // The window's rectangle the last Show wrote (tests): where the picture is
  // scaled, the place a small change covers there.
  Rect LastWritten() const { return lastWritten_; }
  // Where a point of the window falls on the picture last shown, and the
  // window point in the middle of a picture pixel: in full screen or a
  // window of another size the picture is scaled with bands beside it, and
  // the pointer must be where the player sees it.
  Point WindowToPicture(Point p) const;
  Point PictureToWindow(Point p) const;
  // Whether SDL's own pointer events come in picture points already (the
  // renderer maps them for the picture it scales; the framebuffer does not).
  bool EventsInPicture() const { return renderer_ != nullptr; }

 private:
  bool Open();
  bool ShowWithRenderer(const u32* pixels, u32 width, u32 height, size_t pitch, const Rect& changed);
  bool ShowInFramebuffer(const u32* pixels, u32 width, u32 height, size_t pitch, const Rect& changed);
  void ScaleInto(SDL_Surface* s, const u32* pixels, u32 width, u32 height, size_t pitch, const Rect& place,
                 const Rect& fit);

  SDL_Window* window_;
  u32 windowId_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  u32 texW_ = 0, texH_ = 0;
  bool framebuffer_ = false;
  bool opened_ = false;
  // The picture shown last, to find what changed.
  const void* lastSource_ = nullptr;
  std::vector<u32> last_;
  u32 lastW_ = 0, lastH_ = 0;
  // The size of the picture last shown, whichever source showed it.
  u32 pictureW_ = 0, pictureH_ = 0;
  Rect lastSent_{};
  Rect lastWritten_{};
  // For each column of the scaled picture, the picture's column it shows.
  std::vector<u32> scaledColumns_;
  u32 scaledFrom_ = 0;
  const void* lastSurface_ = nullptr;
  int lastSurfaceW_ = 0, lastSurfaceH_ = 0;
};

// The canvas of `window`, made on first use (the choice of renderer or
// framebuffer is made then); null when neither works.
Canvas* WindowCanvas(SDL_Window* window);
// The canvas of `window` if one was made, without making one.
Canvas* FindWindowCanvas(SDL_Window* window);
// Before the window is destroyed.
void ReleaseWindowCanvas(SDL_Window* window);

// Whether an OpenGL renderer string names a driver that rasterises on the
// processor (llvmpipe, softpipe, swrast, ...).
bool IsSoftwareGlRenderer(std::string_view glRenderer);
// Whether the machine has a device node of a graphics processor under `dev`
// (a DRM render or card node, or NVIDIA's); without one OpenGL can only run
// in software.
bool HasGpuDevice(const char* dev = "/dev");

}  // namespace plat::sdl
