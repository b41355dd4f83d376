#include "Common/Utilitys/DecodedMovie.h"

#include <new>

#include "Common/NextPowerOfTwo.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"
#include "Lib/user/MoviePlayback.h"
#include "platform/gfx/Device.h"

namespace {

namespace g = plat::gfx;
namespace mv = plat::movie;

// The screen the picture is scaled to when the device does not tell.
constexpr u32 kScreenWidth = 1280, kScreenHeight = 720;

struct TextureChoice {
  g::Format format;
  mv::PixelLayout layout;
};

// The boot texture format when the decoder writes it, else 32-bit.
TextureChoice ChooseTexture(u32 format) {
  mv::PixelLayout layout = mv::PixelLayout::Bgra8888;
  if (!MovieLayoutOf(format, &layout)) return {g::fmt::A8R8G8B8, mv::PixelLayout::Bgra8888};
  return {static_cast<g::Format>(format), layout};
}

class DecodedMovie : public IDsMovie {
 public:
  void Destroy() override { delete this; }
  Result Open(g::Device* device, u32 format, const char16_t* path, u32 streams, bool loop) override;
  HRESULT Play() override;
  void Stop() override { movie_.Stop(); }
  bool IsFinished() override { return movie_.IsFinished(); }
  Result EndFailure() override { return movie_.EndFailure(); }
  std::u16string FailedLibrary() override { return movie_.FailedLibrary(); }
  void SetVolume(i32 millibels) override { movie_.SetVolume(millibels); }
  g::Texture* GetFrameTexture() override;
  u64 Update() override;
  DsMovieVideoSize GetVideoSize() override {
    if (!movie_.IsOpen()) return {};
    return {width_, height_, side_, side_};
  }
  // The managed texture outlives a reset with its picture: there is nothing
  // to give back or make again, only nothing to draw while the device is lost.
  HRESULT OnDeviceLost() override {
    lost_ = true;
    return hr::Ok;
  }
  HRESULT OnDeviceReset() override {
    lost_ = false;
    return hr::Ok;
  }

 private:
  ~DecodedMovie() override { Close(); }
  void Close();
  HRESULT Convert();

  TextureChoice texture_{};
  CMoviePlayback movie_;
  u32 width_ = 0, height_ = 0, side_ = 0;
  // The one texture the picture is written into and drawn from: a managed
  // one, which the device lets us lock and keeps across a reset, so the
  // picture is held once rather than in a staging copy and a video copy.
  g::Ref<g::Texture> frame_;
  bool lost_ = false, converted_ = false;
};

void DecodedMovie::Close() {
  movie_.Close();
  frame_.Reset();
  converted_ = false;
}

Result DecodedMovie::Open(g::Device* device, u32 format, const char16_t* path, u32, bool loop) {
  Close();
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (Result r = movie_.Open(path, loop, true); Failed(r)) return r;
  if (!device) {
    Close();
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  }
  texture_ = ChooseTexture(format);
  const g::PresentParams& screen = device->CurrentParams();
  width_ = screen.backBufferWidth ? screen.backBufferWidth : kScreenWidth;
  height_ = screen.backBufferHeight ? screen.backBufferHeight : kScreenHeight;
  side_ = NextPowerOfTwo(width_, height_);
  if (const HRESULT h = device->CreateTexture(side_, side_, 1, 0, texture_.format, g::pool::Managed, frame_.Out());
      Failed(h)) {
    Close();
    TraceLogHr(h, LW_HERE, kTraceError, u"error");
    // Memory that ran short for the movie's picture is told with the movie.
    return IsOutOfMemoryCode(h) ? DataFailure(path, DataFaultKind::Broken, h) : Result(h);
  }
  return hr::Ok;
}

HRESULT DecodedMovie::Play() {
  if (!movie_.IsOpen()) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"movie : not open");
  const bool started = movie_.Play();
  if (movie_.TakePicture() || started) converted_ = false;
  return hr::Ok;
}

u64 DecodedMovie::Update() {
  if (movie_.Advance(g_FrameTimer.cappedElapsed)) converted_ = false;
  return static_cast<u64>(movie_.ClockUs() / 1000);
}

HRESULT DecodedMovie::Convert() {
  if (converted_) return hr::Ok;
  // Only the picture's corner of the square is ever written: the rest stays
  // zero and its pages untouched.
  const Rect picture{0, 0, static_cast<i32>(width_), static_cast<i32>(height_)};
  g::LockedRect locked;
  const HRESULT h = frame_->LockRect(0, &locked, &picture, 0);
  if (Failed(h)) return h;
  const bool ok = movie_.Decoder()->ConvertPicture(static_cast<u8*>(locked.bits), static_cast<u32>(locked.pitch),
                                                   width_, height_, texture_.layout);
  frame_->UnlockRect(0);
  if (!ok) return hr::Fail;
  converted_ = true;
  return hr::Ok;
}

g::Texture* DecodedMovie::GetFrameTexture() {
  if (!movie_.IsOpen() || !frame_ || lost_) return nullptr;
  // The decoding thread may not have a first picture yet when the movie is
  // first drawn (a busy machine, a slow codec): until it has, the frame is
  // the texture as it was made, empty, and that is no error.
  if (movie_.Decoder()->HasPicture()) {
    const HRESULT h = Convert();
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return nullptr;
    }
  }
  frame_->AddRef();
  return frame_.Get();
}

}  // namespace

HRESULT CreateDecodedMovie(u32 version, IDsMovie** movie) {
  (void)version;
  if (!movie) return hr::Pointer;
  *movie = new (std::nothrow) DecodedMovie;
  return *movie ? hr::Ok : hr::OutOfMemory;
}
