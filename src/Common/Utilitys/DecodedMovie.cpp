#include "Common/Utilitys/DecodedMovie.h"

#include <new>

#include "Common/NextPowerOfTwo.h"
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
  HRESULT Open(g::Device* device, u32 format, const char16_t* path, u32 streams, bool loop) override;
  HRESULT Play() override;
  void Stop() override { movie_.Stop(); }
  bool IsFinished() override { return movie_.IsFinished(); }
  void SetVolume(i32 millibels) override { movie_.SetVolume(millibels); }
  g::Texture* GetFrameTexture() override;
  u64 Update() override;
  DsMovieVideoSize GetVideoSize() override {
    if (!movie_.IsOpen()) return {};
    return {width_, height_, side_, side_};
  }
  HRESULT OnDeviceLost() override {
    frame_.Reset();
    lost_ = true;
    return hr::Ok;
  }
  HRESULT OnDeviceReset() override {
    lost_ = false;
    uploaded_ = false;
    return hr::Ok;
  }

 private:
  ~DecodedMovie() override { Close(); }
  void Close();
  HRESULT Upload();

  g::Device* device_ = nullptr;
  TextureChoice texture_{};
  CMoviePlayback movie_;
  u32 width_ = 0, height_ = 0, side_ = 0;
  g::Ref<g::Texture> staging_, frame_;
  bool lost_ = false, converted_ = false, uploaded_ = false;
};

void DecodedMovie::Close() {
  movie_.Close();
  staging_.Reset();
  frame_.Reset();
  converted_ = uploaded_ = false;
}

HRESULT DecodedMovie::Open(g::Device* device, u32 format, const char16_t* path, u32, bool loop) {
  Close();
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = movie_.Open(path, loop, true);
  if (Failed(h)) return h;
  if (!device) {
    Close();
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  }
  device_ = device;
  texture_ = ChooseTexture(format);
  const g::PresentParams& screen = device->CurrentParams();
  width_ = screen.backBufferWidth ? screen.backBufferWidth : kScreenWidth;
  height_ = screen.backBufferHeight ? screen.backBufferHeight : kScreenHeight;
  side_ = NextPowerOfTwo(width_, height_);
  if (Failed(h = device->CreateTexture(side_, side_, 1, 0, texture_.format, g::pool::SystemMem, staging_.Out()))) {
    Close();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT DecodedMovie::Play() {
  if (!movie_.IsOpen()) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"movie : not open");
  const bool started = movie_.Play();
  if (movie_.TakePicture() || started) converted_ = uploaded_ = false;
  return hr::Ok;
}

u64 DecodedMovie::Update() {
  if (movie_.Advance(g_FrameTimer.cappedElapsed)) converted_ = uploaded_ = false;
  return static_cast<u64>(movie_.ClockUs() / 1000);
}

HRESULT DecodedMovie::Upload() {
  if (!converted_) {
    // Only the picture's corner of the square is ever written: the rest
    // stays zero in both textures and is neither marked nor copied.
    const Rect picture{0, 0, static_cast<i32>(width_), static_cast<i32>(height_)};
    g::LockedRect locked;
    HRESULT h = staging_->LockRect(0, &locked, &picture, 0);
    if (Failed(h)) return h;
    const bool ok = movie_.Decoder()->ConvertPicture(static_cast<u8*>(locked.bits), static_cast<u32>(locked.pitch),
                                                     width_, height_, texture_.layout);
    staging_->UnlockRect(0);
    if (!ok) return hr::Fail;
    staging_->AddDirtyRect(&picture);
    converted_ = true;
    uploaded_ = false;
  }
  if (!uploaded_) {
    const HRESULT h = device_->UpdateTexture(staging_.Get(), frame_.Get());
    if (Failed(h)) return h;
    uploaded_ = true;
  }
  return hr::Ok;
}

g::Texture* DecodedMovie::GetFrameTexture() {
  if (!movie_.IsOpen() || lost_) return nullptr;
  if (!frame_) {
    const HRESULT h = device_->CreateTexture(side_, side_, 1, 0, texture_.format, g::pool::Default, frame_.Out());
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return nullptr;
    }
    uploaded_ = false;
  }
  // The decoding thread may not have a first picture yet when the movie is
  // first drawn (a busy machine, a slow codec): until it has, the frame is
  // the texture as it was made, empty, and that is no error.
  if (movie_.Decoder()->HasPicture()) {
    const HRESULT h = Upload();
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
