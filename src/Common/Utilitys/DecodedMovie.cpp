#include "Common/Utilitys/DecodedMovie.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "Common/NextPowerOfTwo.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"
#include "platform/audio/SoundDevice.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/gfx/Device.h"
#include "platform/movie/MovieDecoder.h"

namespace {

namespace g = plat::gfx;
namespace mv = plat::movie;
namespace au = plat::audio;

// The screen the picture is scaled to when the device does not tell.
constexpr u32 kScreenWidth = 1280, kScreenHeight = 720;
// The sound ring: one second, kept half full ahead of the play cursor.
constexpr u32 kRingMs = 1000, kAheadMs = 500;
constexpr u32 kStereoFrameBytes = 4;

struct TextureChoice {
  g::Format format;
  mv::PixelLayout layout;
};

TextureChoice ChooseTexture(u32 format) {
  switch (format) {
    case g::fmt::X8R8G8B8: return {g::fmt::X8R8G8B8, mv::PixelLayout::Bgra8888};
    case g::fmt::R5G6B5: return {g::fmt::R5G6B5, mv::PixelLayout::Rgb565};
    case g::fmt::X1R5G5B5:
    case g::fmt::A1R5G5B5: return {static_cast<g::Format>(format), mv::PixelLayout::Argb1555};
    case g::fmt::X4R4G4B4:
    case g::fmt::A4R4G4B4: return {static_cast<g::Format>(format), mv::PixelLayout::Argb4444};
    default: return {g::fmt::A8R8G8B8, mv::PixelLayout::Bgra8888};
  }
}

HRESULT OpenMovieFile(const char16_t* path, plat::FileHandle* file) {
  const char16_t* root = GetDataRoot();
  const bool ok = root && *root ? OpenDataFile(path, file)
                                : plat::OpenFile(path, plat::kAccessRead, plat::kShareRead,
                                                 plat::FileDisposition::OpenExisting, file);
  if (ok) return hr::Ok;
  const u32 error = plat::GetLastError();
  return error == win32err::PathNotFound ? hr::FileNotFound : hr::FromWin32(error ? error : win32err::InvalidData);
}

class DecodedMovie : public IDsMovie {
 public:
  void Destroy() override { delete this; }
  HRESULT Open(g::Device* device, u32 format, const char16_t* path, u32 streams, bool loop) override;
  HRESULT Play() override;
  void Stop() override;
  bool IsFinished() override { return finished_; }
  void SetVolume(i32 millibels) override;
  g::Texture* GetFrameTexture() override;
  u64 Update() override;
  DsMovieVideoSize GetVideoSize() override {
    if (!decoder_) return {};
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
  void OpenVoice();
  void FeedSound();
  HRESULT Upload();
  i64 SoundClockUs() const { return static_cast<i64>(consumed_ * 1000000 / rate_); }

  g::Device* device_ = nullptr;
  TextureChoice texture_{};
  std::u16string path_;
  std::unique_ptr<mv::MovieDecoder> decoder_;
  u32 width_ = 0, height_ = 0, side_ = 0;
  g::Ref<g::Texture> staging_, frame_;
  bool loop_ = false, playing_ = false, finished_ = false, lost_ = false;
  bool converted_ = false, uploaded_ = false;
  i64 clockUs_ = 0;
  // Sound: the voice's ring, the frames written into it and those played.
  std::unique_ptr<au::VoiceBuffer> voice_;
  u32 rate_ = 0, ringFrames_ = 0, cursor_ = 0, writeAt_ = 0;
  u64 written_ = 0, consumed_ = 0;
  std::vector<i16> block_;
  i32 volume_ = 0;
};

void DecodedMovie::Close() {
  if (voice_) voice_->Stop();
  voice_.reset();
  decoder_.reset();
  staging_.Reset();
  frame_.Reset();
  playing_ = finished_ = converted_ = uploaded_ = false;
  clockUs_ = 0;
  written_ = consumed_ = 0;
  cursor_ = writeAt_ = 0;
}

HRESULT DecodedMovie::Open(g::Device* device, u32 format, const char16_t* path, u32, bool loop) {
  Close();
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  plat::FileHandle file = plat::kInvalidFile;
  HRESULT h = OpenMovieFile(path, &file);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"movie file cannot be opened : %s", path);
  if (!device) {
    plat::CloseFile(file);
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  }
  au::SoundDevice* sound = au::CurrentDevice();
  mv::DecoderOptions options;
  options.loop = loop;
  options.wantAudio = sound && sound->IsOpen();
  std::string reason;
  if (Failed(h = mv::OpenMovieDecoder(mv::MakeFileSource(file), options, &decoder_, &reason))) {
    decoder_.reset();
    return TraceLogHr(h, LW_HERE, kTraceError, u"movie cannot be played : %s : %s", path,
                      plat::Utf8ToUtf16(reason).c_str());
  }
  device_ = device;
  path_ = path;
  loop_ = loop;
  texture_ = ChooseTexture(format);
  const g::PresentParams& screen = device->CurrentParams();
  width_ = screen.backBufferWidth ? screen.backBufferWidth : kScreenWidth;
  height_ = screen.backBufferHeight ? screen.backBufferHeight : kScreenHeight;
  side_ = NextPowerOfTwo(width_, height_);
  if (Failed(h = device->CreateTexture(side_, side_, 1, 0, texture_.format, g::pool::SystemMem, staging_.Out()))) {
    Close();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (decoder_->Info().hasAudio) OpenVoice();
  TraceLog(LW_HERE, kTraceInfo, u"movie : %s : %s", path, plat::Utf8ToUtf16(decoder_->Info().description).c_str());
  return hr::Ok;
}

void DecodedMovie::OpenVoice() {
  au::SoundDevice* sound = au::CurrentDevice();
  if (!sound || !sound->IsOpen()) return;
  rate_ = decoder_->Info().sampleRate;
  ringFrames_ = rate_ * kRingMs / 1000;
  const au::PcmFormat pcm = au::MakePcmFormat(rate_, 2, 16);
  au::BufferDesc desc;
  desc.flags = au::bufflag::kCtrlVolume | au::bufflag::kGetCurrentPosition2 | au::bufflag::kGlobalFocus;
  desc.bytes = ringFrames_ * kStereoFrameBytes;
  desc.format = &pcm;
  const HRESULT h = sound->CreateBuffer(desc, &voice_);
  if (Failed(h)) {
    // The picture plays on, silent, by the frame clock.
    voice_.reset();
    LogHResultError(LW_HERE, h);
    return;
  }
  voice_->SetVolume(volume_);
}

void DecodedMovie::FeedSound() {
  u32 play = 0, write = 0;
  if (Failed(voice_->GetCurrentPosition(&play, &write))) return;
  const u32 now = play / kStereoFrameBytes;
  consumed_ += (now + ringFrames_ - cursor_) % ringFrames_;
  cursor_ = now;
  if (consumed_ > written_) {
    // The decoder fell behind and the ring played old sound: go on from
    // the sound that belongs here, so picture and sound stay together.
    written_ = consumed_;
    writeAt_ = cursor_;
  }
  const u64 ahead = u64{rate_} * kAheadMs / 1000;
  while (written_ - consumed_ < ahead) {
    const u32 want = static_cast<u32>(std::min<u64>(ahead - (written_ - consumed_), ringFrames_ - writeAt_));
    block_.resize(size_t{want} * 2);
    const u32 got = decoder_->ReadAudio(written_, block_.data(), want);
    if (got == 0) break;
    void *p1 = nullptr, *p2 = nullptr;
    u32 n1 = 0, n2 = 0;
    if (Failed(voice_->Lock(writeAt_ * kStereoFrameBytes, got * kStereoFrameBytes, &p1, &n1, &p2, &n2))) break;
    std::copy_n(reinterpret_cast<const u8*>(block_.data()), n1, static_cast<u8*>(p1));
    voice_->Unlock(p1, n1, p2, n2);
    written_ += got;
    writeAt_ = (writeAt_ + got) % ringFrames_;
    if (got < want) break;
  }
}

HRESULT DecodedMovie::Play() {
  if (!decoder_) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"movie : not open");
  if (playing_ || finished_) return hr::Ok;
  playing_ = true;
  if (voice_) {
    FeedSound();
    const HRESULT h = voice_->Play(au::kPlayLooping);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      voice_.reset();
    }
  }
  if (decoder_->AdvanceVideo(clockUs_)) converted_ = uploaded_ = false;
  return hr::Ok;
}

void DecodedMovie::Stop() {
  playing_ = false;
  if (voice_) voice_->Stop();
}

void DecodedMovie::SetVolume(i32 millibels) {
  volume_ = std::clamp(millibels, au::kVolumeMin, au::kVolumeMax);
  if (voice_) voice_->SetVolume(volume_);
}

u64 DecodedMovie::Update() {
  if (!decoder_ || !playing_ || finished_) return static_cast<u64>(clockUs_ / 1000);
  if (voice_) {
    u32 status = 0;
    if (Succeeded(voice_->GetStatus(&status)) && (status & au::kStatusPlaying)) {
      FeedSound();
      clockUs_ = SoundClockUs();
    } else {
      // The voice was stopped under us (the sound device went): the frame
      // clock takes over from here, so the movie still ends.
      voice_.reset();
    }
  }
  if (!voice_) clockUs_ += i64{g_FrameTimer.cappedElapsed} * 1000;
  if (decoder_->AdvanceVideo(clockUs_)) converted_ = uploaded_ = false;
  if (!loop_ && decoder_->IsFinishedAt(clockUs_)) {
    finished_ = true;
    playing_ = false;
    if (voice_) voice_->Stop();
    if (decoder_->ErrorCount())
      TraceLog(LW_HERE, kTraceError, u"movie ended early : %s : %s", path_.c_str(),
               plat::Utf8ToUtf16(decoder_->LastError()).c_str());
  }
  return static_cast<u64>(clockUs_ / 1000);
}

HRESULT DecodedMovie::Upload() {
  if (!converted_) {
    g::LockedRect locked;
    HRESULT h = staging_->LockRect(0, &locked, nullptr, 0);
    if (Failed(h)) return h;
    const bool ok = decoder_->ConvertPicture(static_cast<u8*>(locked.bits), static_cast<u32>(locked.pitch), width_,
                                             height_, texture_.layout);
    staging_->UnlockRect(0);
    if (!ok) return hr::Fail;
    staging_->AddDirtyRect(nullptr);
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
  if (!decoder_ || lost_ || !decoder_->HasPicture()) return nullptr;
  if (!frame_) {
    const HRESULT h = device_->CreateTexture(side_, side_, 1, 0, texture_.format, g::pool::Default, frame_.Out());
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return nullptr;
    }
    uploaded_ = false;
  }
  const HRESULT h = Upload();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return nullptr;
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
