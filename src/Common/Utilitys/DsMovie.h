#pragma once
// The movie object that the movie plug-in creates and the scene's movie task
// drives: it decodes one movie into a texture, frame by frame.
#include <string>

#include "Lib/app/Result.h"
#include "platform/base/Types.h"

namespace plat::gfx {
class Device;
class Texture;
}  // namespace plat::gfx

struct DsMovieVideoSize {
  u32 width = 0;   // of the picture
  u32 height = 0;
  u32 textureWidth = 0;  // of the texture that holds it
  u32 textureHeight = 0;
};

class IDsMovie {
 public:
  virtual void Destroy() = 0;
  // Prepares `path` for playback into textures of `format` on `device`. A
  // failure of the file (it cannot be opened or read, or memory ran short
  // while it was) names it.
  virtual Result Open(plat::gfx::Device* device, u32 format, const char16_t* path, u32 streams, bool loop) = 0;
  virtual HRESULT Play() = 0;
  virtual void Stop() = 0;
  // True once a movie that does not loop has played to its end.
  virtual bool IsFinished() = 0;
  // Why it finished before its end, with the file: it broke off or could not
  // be decoded on. Ok when it did not.
  virtual Result EndFailure() { return hr::Ok; }
  // The library that kept the last Open from preparing the movie (one the
  // decoder needs that could not be loaded), or empty: the failure was another.
  virtual std::u16string FailedLibrary() { return {}; }
  // Millibels: 0 loudest, -10000 silent.
  virtual void SetVolume(i32 millibels) = 0;
  // The current frame with a reference for the caller, or null.
  virtual plat::gfx::Texture* GetFrameTexture() = 0;
  virtual u64 Update() = 0;
  virtual DsMovieVideoSize GetVideoSize() = 0;
  virtual HRESULT OnDeviceLost() = 0;
  virtual HRESULT OnDeviceReset() = 0;

 protected:
  virtual ~IDsMovie() = default;
};

// Creates a movie object; `version` is the interface version asked for.
using DsMovieFactory = HRESULT (*)(u32 version, IDsMovie** movie);

// The movie object of this system: no decoder for the game's movies exists
// here, so it is created but refuses to open (0x80070002 for a missing file,
// which it names, E_NOTIMPL otherwise) and the movie tasks skip the movie.
HRESULT CreateUnplayableMovie(u32 version, IDsMovie** movie);
