/*
 * Provides a movie object that can be created but not played: Open tells a missing file from a
 * present one and fails either way, and the other calls answer with fixed values.
 * CreateUnplayableMovie makes it, and Destroy ends it, since the destructor is private.
 */
#include "Common/Utilitys/DsMovie.h"

#include <new>

#include "Lib/app/Trace.h"
#include "platform/posix/FileSystem.h"

namespace {

class UnplayableMovie : public IDsMovie {
 public:
  void Destroy() override { delete this; }
  Result Open(plat::gfx::Device*, u32, const char16_t* path, u32, bool) override {
    if (!path || !plat::FileExists(path)) {
      TraceLog(LW_HERE, kTraceError, u"movie file not found : %s", path ? path : u"");
      return path ? DataFileFailure(path, hr::FileNotFound) : Result(hr::FileNotFound);
    }
    TraceLog(LW_HERE, kTraceInfo, u"movie : no decoder on this system : %s", path);
    return hr::NotImpl;
  }
  HRESULT Play() override { return hr::NotImpl; }
  void Stop() override {}
  // True from the start, so a caller that polls for the end of the movie does not wait forever.
  bool IsFinished() override { return true; }
  void SetVolume(i32) override {}
  plat::gfx::Texture* GetFrameTexture() override { return nullptr; }
  u64 Update() override { return 0; }
  DsMovieVideoSize GetVideoSize() override { return {}; }
  HRESULT OnDeviceLost() override { return hr::Ok; }
  HRESULT OnDeviceReset() override { return hr::Ok; }

 private:
  ~UnplayableMovie() override = default;
};

}  // namespace

HRESULT CreateUnplayableMovie(u32 version, IDsMovie** movie) {
  (void)version;
  if (!movie) return hr::Pointer;
  *movie = new (std::nothrow) UnplayableMovie;
  return *movie ? hr::Ok : hr::OutOfMemory;
}
