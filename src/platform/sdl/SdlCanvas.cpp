#include "platform/sdl/SdlCanvas.h"

#include <SDL2/SDL.h>
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace plat::sdl {
namespace {

std::map<SDL_Window*, std::unique_ptr<Canvas>>& Canvases() {
  static std::map<SDL_Window*, std::unique_ptr<Canvas>> canvases;
  return canvases;
}

// Whether the renderer SDL made draws on the processor: its own software
// renderer, or OpenGL on a software rasteriser (the GL context is current
// right after the renderer was made).
bool RendererIsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString(kGlRenderer);
  return name && IsSoftwareGlRenderer(reinterpret_cast<const char*>(name));
}

// The rectangle of `look` where a picture differs from the one shown before
// (the same rectangle of rows of `oldPitch` bytes at `old`), comparing the
// bits of `shown` only; empty when nothing differs. With `copy` each row's
// change is copied over the old one as it is found, so finding the change
// and sending it read the picture once.
Rect ChangedRows(u8* old, size_t oldPitch, const u32* pixels, size_t pitch, const Rect& look, u32 shown, bool copy) {
  i32 top = -1, bottom = -1, left = look.right, right = look.left;
  const size_t width = static_cast<size_t>(look.Width());
  for (i32 y = look.top; y < look.bottom; ++y) {
    const u32* row = reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(pixels) + y * pitch) + look.left;
    u32* was = reinterpret_cast<u32*>(old + y * oldPitch) + look.left;
    if (std::memcmp(row, was, width * 4) == 0) continue;
    size_t l = 0;
    // Eight at a time up to the first change: most rows hold none.
    for (; l + 8 <= width; l += 8) {
      u32 any = 0;
      for (size_t k = 0; k < 8; ++k) any |= row[l + k] ^ was[l + k];
      if (any & shown) break;
    }
    while (l < width && ((row[l] ^ was[l]) & shown) == 0) ++l;
    if (l == width) continue;
    size_t r = width;
    while (r > l && ((row[r - 1] ^ was[r - 1]) & shown) == 0) --r;
    if (copy) std::memcpy(was + l, row + l, (r - l) * 4);
    if (top < 0) top = y;
    bottom = y + 1;
    left = std::min(left, look.left + static_cast<i32>(l));
    right = std::max(right, look.left + static_cast<i32>(r));
  }
  if (top < 0) return Rect{};
  return Rect{left, top, right, bottom};
}

// A window surface that holds pictures as the game's own pixels are (32 bits,
// red, green and blue where ARGB8888 has them): what it shows is read there.
bool SurfaceHoldsArgb(const SDL_Surface* s) {
  const SDL_PixelFormat* f = s->format;
  return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu;
}

// Where a picture of `width` x `height` stands scaled into a window of
// `w` x `h`: as large as it fits keeping its aspect, centred.
SDL_Rect Fit(int w, int h, u32 width, u32 height) {
  const double scale = std::min(static_cast<double>(w) / width, static_cast<double>(h) / height);
  const int fw = std::max(1, static_cast<int>(width * scale)), fh = std::max(1, static_cast<int>(height * scale));
  return SDL_Rect{(w - fw) / 2, (h - fh) / 2, fw, fh};
}

}  // namespace

bool IsSoftwareGlRenderer(std::string_view glRenderer) {
  std::string lower(glRenderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "swiftshader"})
    if (lower.find(soft) != std::string::npos) return true;
  return false;
}

bool HasGpuDevice(const char* dev) {
  const std::string root = dev;
  if (DIR* d = opendir((root + "/dri").c_str())) {
    bool found = false;
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "renderD", 7) == 0 || std::strncmp(e->d_name, "card", 4) == 0) found = true;
    closedir(d);
    if (found) return true;
  }
  if (DIR* d = opendir(root.c_str())) {
    bool found = false;
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "nvidia", 6) == 0) found = true;
    closedir(d);
    return found;
  }
  return false;
}

Canvas::Canvas(SDL_Window* window) : window_(window), windowId_(SDL_GetWindowID(window)) {}

Canvas::~Canvas() {
  if (texture_) SDL_DestroyTexture(texture_);
  // The renderer is the window's: it goes with the window.
}

bool Canvas::Open() {
  opened_ = true;
  if (SDL_Renderer* r = SDL_GetRenderer(window_)) {
    renderer_ = r;
    return true;
  }
  auto useFramebuffer = [this] {
    // Otherwise SDL would put a renderer of its own behind the framebuffer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    framebuffer_ = SDL_GetWindowSurface(window_) != nullptr;
    return framebuffer_;
  };
  // Without a graphics processor OpenGL could only run in software.
  if (!HasGpuDevice() && useFramebuffer()) return true;
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ && RendererIsSoftware(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (useFramebuffer()) return true;
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  return renderer_ != nullptr;
}

bool Canvas::Ready() {
  if (!opened_) Open();
  return renderer_ || framebuffer_;
}

bool Canvas::Show(const void* source, const u32* pixels, u32 width, u32 height, size_t pitch, const Rect* within) {
  if (!Ready() || !pixels || width == 0 || height == 0) return false;
  Rect changed{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
  // A new window surface (the window was resized) holds nothing yet.
  SDL_Surface* surface = framebuffer_ ? SDL_GetWindowSurface(window_) : nullptr;
  if (framebuffer_ && !surface) return false;
  const bool sameSurface = !framebuffer_ || (surface == lastSurface_ && surface->w == lastSurfaceW_ &&
                                             surface->h == lastSurfaceH_);
  if (framebuffer_) {
    lastSurface_ = surface;
    lastSurfaceW_ = surface->w;
    lastSurfaceH_ = surface->h;
  }
  const bool sameSource = sameSurface && source == lastSource_ && width == lastW_ && height == lastH_;
  // One to one into a framebuffer of the same layout: the framebuffer itself
  // holds what was shown, and no copy of it is kept.
  const bool inPlace = framebuffer_ && surface->w == static_cast<int>(width) &&
                       surface->h == static_cast<int>(height) && SurfaceHoldsArgb(surface) && !SDL_MUSTLOCK(surface);
  if (sameSource) {
    Rect look = changed;
    if (within) {
      look = Rect{std::max(within->left, 0), std::max(within->top, 0), std::min(within->right, look.right),
                  std::min(within->bottom, look.bottom)};
      if (look.right < look.left) look.right = look.left;
      if (look.bottom < look.top) look.bottom = look.top;
    }
    const bool any = look.Width() > 0 && look.Height() > 0;
    changed = Rect{};
    if (any && inPlace) {
      // The framebuffer holds what was shown (without the high byte): what
      // differs is copied into it as it is found, and only that place is sent.
      changed = ChangedRows(static_cast<u8*>(surface->pixels), static_cast<size_t>(surface->pitch), pixels, pitch,
                            look, 0x00FFFFFFu, true);
      lastSent_ = lastWritten_ = changed;
      if (changed.Width() <= 0) return true;
      const SDL_Rect r{changed.left, changed.top, changed.Width(), changed.Height()};
      const bool ok = SDL_UpdateWindowSurfaceRects(window_, &r, 1) == 0;
      if (!ok) lastSource_ = nullptr;
      return ok;
    }
    if (any)
      changed = ChangedRows(reinterpret_cast<u8*>(last_.data()), width * 4u, pixels, pitch, look, 0xFFFFFFFFu, false);
    if (changed.Width() <= 0) {
      lastSent_ = lastWritten_ = Rect{};
      return true;
    }
  }
  if (inPlace) {
    std::vector<u32>().swap(last_);
  } else {
    last_.resize(static_cast<size_t>(width) * height);
    for (i32 y = changed.top; y < changed.bottom; ++y)
      std::memcpy(last_.data() + static_cast<size_t>(y) * width + changed.left,
                  reinterpret_cast<const u8*>(pixels) + y * pitch + changed.left * 4u, changed.Width() * 4u);
  }
  const bool ok = framebuffer_ ? ShowInFramebuffer(pixels, width, height, pitch, changed)
                               : ShowWithRenderer(pixels, width, height, pitch, changed);
  lastSource_ = ok ? source : nullptr;
  lastW_ = width;
  lastH_ = height;
  pictureW_ = width;
  pictureH_ = height;
  lastSent_ = changed;
  return ok;
}

bool Canvas::ShowWithRenderer(const u32* pixels, u32 width, u32 height, size_t pitch, const Rect& changed) {
  Rect part = changed;
  if (!texture_ || texW_ != width || texH_ != height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(width), static_cast<int>(height));
    if (!texture_) return false;
    texW_ = width;
    texH_ = height;
    part = Rect{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
  }
  const SDL_Rect r{part.left, part.top, part.Width(), part.Height()};
  SDL_UpdateTexture(texture_, &r, reinterpret_cast<const u8*>(pixels) + part.top * pitch + part.left * 4u,
                    static_cast<int>(pitch));
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  return true;
}

bool Canvas::ShowInFramebuffer(const u32* pixels, u32 width, u32 height, size_t pitch, const Rect& changed) {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return false;
  if (s->w == static_cast<int>(width) && s->h == static_cast<int>(height)) {
    // One to one: only the part that changed goes to the window.
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    const int bpp = s->format->BytesPerPixel;
    SDL_ConvertPixels(changed.Width(), changed.Height(), SDL_PIXELFORMAT_ARGB8888,
                      reinterpret_cast<const u8*>(pixels) + changed.top * pitch + changed.left * 4u,
                      static_cast<int>(pitch), s->format->format,
                      static_cast<u8*>(s->pixels) + changed.top * s->pitch + changed.left * bpp, s->pitch);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    lastWritten_ = changed;
    const SDL_Rect r{changed.left, changed.top, changed.Width(), changed.Height()};
    return SDL_UpdateWindowSurfaceRects(window_, &r, 1) == 0;
  }
  // Full screen or a window of another size: scaled, keeping the aspect.
  const SDL_Rect dst = Fit(s->w, s->h, width, height);
  const Rect fit{dst.x, dst.y, dst.x + dst.w, dst.y + dst.h};
  const bool whole = changed.left <= 0 && changed.top <= 0 && changed.right >= static_cast<i32>(width) &&
                     changed.bottom >= static_cast<i32>(height);
  if (SurfaceHoldsArgb(s) && !SDL_MUSTLOCK(s)) {
    if (whole) {
      // The bands beside the picture once, with the whole picture.
      SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
      ScaleInto(s, pixels, width, height, pitch, fit, fit);
      lastWritten_ = Rect{0, 0, s->w, s->h};
      return SDL_UpdateWindowSurface(window_) == 0;
    }
    // A small change (a blinking button) is scaled and sent where it shows:
    // the window's columns and rows whose picture points lie in it, a window
    // pixel more on each side (every pixel is worked out from the same
    // mapping, so the margin only writes what the window shows already).
    auto from = [](i32 v, i32 at, i32 span, u32 size) {
      return at + static_cast<i32>(static_cast<i64>(v) * span / static_cast<i64>(size));
    };
    const Rect place{std::max(fit.left, from(changed.left, fit.left, dst.w, width) - 1),
                     std::max(fit.top, from(changed.top, fit.top, dst.h, height) - 1),
                     std::min(fit.right, from(changed.right, fit.left, dst.w, width) + 2),
                     std::min(fit.bottom, from(changed.bottom, fit.top, dst.h, height) + 2)};
    if (place.Width() <= 0 || place.Height() <= 0) return true;
    ScaleInto(s, pixels, width, height, pitch, place, fit);
    lastWritten_ = place;
    const SDL_Rect r{place.left, place.top, place.Width(), place.Height()};
    return SDL_UpdateWindowSurfaceRects(window_, &r, 1) == 0;
  }
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<u32*>(pixels), static_cast<int>(width),
                                                        static_cast<int>(height), 32, static_cast<int>(pitch),
                                                        SDL_PIXELFORMAT_ARGB8888);
  if (!src) return false;
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_Rect at = dst;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  const int blit = SDL_BlitScaled(src, nullptr, s, &at);
  SDL_FreeSurface(src);
  lastWritten_ = Rect{0, 0, s->w, s->h};
  return blit == 0 && SDL_UpdateWindowSurface(window_) == 0;
}

// Nearest picture point for each window pixel of `place` (inside `fit`, where
// the whole picture stands): the pixel's centre mapped onto the picture, as
// the pointer's mapping puts picture points in the middle of their pixels.
void Canvas::ScaleInto(SDL_Surface* s, const u32* pixels, u32 width, u32 height, size_t pitch, const Rect& place,
                       const Rect& fit) {
  const i64 fw = fit.Width(), fh = fit.Height();
  if (scaledColumns_.size() != static_cast<size_t>(fw) || scaledFrom_ != width) {
    scaledColumns_.resize(static_cast<size_t>(fw));
    for (i64 x = 0; x < fw; ++x)
      scaledColumns_[static_cast<size_t>(x)] =
          static_cast<u32>(std::min<i64>((2 * x + 1) * width / (2 * fw), static_cast<i64>(width) - 1));
    scaledFrom_ = width;
  }
  const u32* columns = scaledColumns_.data() + (place.left - fit.left);
  const i32 n = place.Width();
  u8* out = static_cast<u8*>(s->pixels);
  i64 lastRow = -1;
  const u32* lastOut = nullptr;
  for (i32 y = place.top; y < place.bottom; ++y) {
    const i64 sy = std::min<i64>((2 * static_cast<i64>(y - fit.top) + 1) * height / (2 * fh),
                                 static_cast<i64>(height) - 1);
    u32* row = reinterpret_cast<u32*>(out + static_cast<size_t>(y) * s->pitch) + place.left;
    if (sy == lastRow) {
      // Enlarged: the window row above shows the same picture row.
      std::memcpy(row, lastOut, static_cast<size_t>(n) * 4);
    } else {
      const u32* in = reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(pixels) + sy * pitch);
      for (i32 x = 0; x < n; ++x) row[x] = in[columns[x]];
    }
    lastRow = sy;
    lastOut = row;
  }
}

bool Canvas::ReadPixel(i32 x, i32 y, u32* out) {
  if (framebuffer_) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return false;
    u32 p = 0;
    std::memcpy(&p, static_cast<const u8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    u8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    *out = 0xFF000000u | static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 | b;
    return true;
  }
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

Point Canvas::WindowToPicture(Point p) const {
  if (renderer_) {
    float x = 0, y = 0;
    SDL_RenderWindowToLogical(renderer_, p.x, p.y, &x, &y);
    return {static_cast<i32>(SDL_floorf(x)), static_cast<i32>(SDL_floorf(y))};
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (pictureW_ == 0 || pictureH_ == 0 || w <= 0 || h <= 0) return p;
  const SDL_Rect at = Fit(w, h, pictureW_, pictureH_);
  auto map = [](i32 v, int from, int span, u32 size) {
    const i64 d = static_cast<i64>(v - from) * size;
    return static_cast<i32>(d >= 0 ? d / span : -((-d + span - 1) / span));
  };
  return {map(p.x, at.x, at.w, pictureW_), map(p.y, at.y, at.h, pictureH_)};
}

Point Canvas::PictureToWindow(Point p) const {
  if (renderer_) {
    int x = p.x, y = p.y;
    SDL_RenderLogicalToWindow(renderer_, static_cast<float>(p.x) + 0.5f, static_cast<float>(p.y) + 0.5f, &x, &y);
    return {x, y};
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (pictureW_ == 0 || pictureH_ == 0 || w <= 0 || h <= 0) return p;
  const SDL_Rect at = Fit(w, h, pictureW_, pictureH_);
  return {at.x + static_cast<i32>((2 * static_cast<i64>(p.x) + 1) * at.w / (2 * static_cast<i64>(pictureW_))),
          at.y + static_cast<i32>((2 * static_cast<i64>(p.y) + 1) * at.h / (2 * static_cast<i64>(pictureH_)))};
}

void Canvas::SetVSync(bool on) {
  if (renderer_) SDL_RenderSetVSync(renderer_, on ? 1 : 0);
}

Canvas* WindowCanvas(SDL_Window* window) {
  if (!window) return nullptr;
  auto& all = Canvases();
  auto it = all.find(window);
  // A window made where a destroyed one stood has another id.
  if (it != all.end() && it->second->WindowId() != SDL_GetWindowID(window)) {
    all.erase(it);
    it = all.end();
  }
  if (it == all.end()) it = all.emplace(window, std::make_unique<Canvas>(window)).first;
  return it->second->Ready() ? it->second.get() : nullptr;
}

Canvas* FindWindowCanvas(SDL_Window* window) {
  auto& all = Canvases();
  auto it = all.find(window);
  if (it == all.end() || it->second->WindowId() != SDL_GetWindowID(window)) return nullptr;
  return it->second.get();
}

void ReleaseWindowCanvas(SDL_Window* window) { Canvases().erase(window); }

}  // namespace plat::sdl
