/*
 * Holds the one factory that movie objects are made from, and draws a movie's frame as a sprite.
 * LoadMovieLibrary or SetDsMovieFactory sets the factory, CreateDsMovieObject calls it, and
 * DrawDsMovieFrame takes size and picture from such an object. While no factory is set, creation
 * fails.
 */
#include "Common/Utilitys/DsmvUtil.h"

#include <algorithm>
#include <atomic>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/Utilitys/DecodedMovie.h"
#include "Lib/app/Trace.h"
#include "platform/gfx/Device.h"
#include "platform/movie/MovieDecoder.h"

namespace {
std::atomic<DsMovieFactory> g_createDsMovie{nullptr};
// Sprite blend slot whose second stage masks the frame.
constexpr u32 kAlphaMaskSlot = 7;
}  // namespace

HRESULT LoadMovieLibrary(const char16_t* folder) {
  if (!folder) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // A factory set earlier stays in place; folder serves only the trace text.
  if (g_createDsMovie.load()) return hr::Ok;
  if (plat::movie::HaveMovieDecoder()) {
    g_createDsMovie = &CreateDecodedMovie;
    TraceLog(LW_HERE, kTraceInfo, u"movie plug-in : movies of \"%s\" are decoded", folder);
  } else {
    g_createDsMovie = &CreateUnplayableMovie;
    TraceLog(LW_HERE, kTraceInfo, u"movie plug-in : movies of \"%s\" are skipped (no decoder on this system)", folder);
  }
  return hr::Ok;
}

void SetDsMovieFactory(DsMovieFactory factory) { g_createDsMovie = factory; }

bool IsMovieLibraryLoaded() { return g_createDsMovie.load() != nullptr; }

HRESULT CreateDsMovieObject(IDsMovie** movie) {
  // One load serves both the test and the call, so a factory unloaded on another thread in between
  // cannot turn this into a null call.
  const DsMovieFactory create = g_createDsMovie.load();
  if (!create) {
    TraceLog(LW_HERE, kTraceError, u"no movie can play : the movie plug-in was not loaded");
    return kHrMovieNotLoaded;
  }
  const HRESULT h = create(kDsMovieVersion, movie);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT DrawDsMovieFrame(plat::gfx::Device* device, IDsMovie* movie, int x, int y) {
  if (!movie || !device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const DsMovieVideoSize size = movie->GetVideoSize();
  plat::gfx::Texture* frame = movie->GetFrameTexture();
  if (!frame) {
    LogHResultError(LW_HERE, hr::Fail);
    return hr::Fail;
  }
  const Rect source{0, 0, static_cast<i32>(size.width), static_cast<i32>(size.height)};
  const u32 extent = std::max(size.textureWidth, size.textureHeight);
  DrawTextureSpriteEx(device, nullptr, x, y, frame, &source, extent, 0, 0, 1.0f, 1.0f, 0, 0xFFFFFF, 255,
                      kAlphaMaskSlot, 0);
  // GetFrameTexture handed over a reference for this caller; without the release each drawn frame
  // would leak one.
  frame->Release();
  return hr::Ok;
}
