#include "Lib/user/MoviePlayback.h"

#include <algorithm>

#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/posix/File.h"

namespace {

namespace au = plat::audio;
namespace mv = plat::movie;
namespace fmt = plat::gfx::fmt;

// The sound ring: one second, kept half full ahead of the play cursor.
constexpr u32 kRingMs = 1000, kAheadMs = 500;
// Playing waits for this much sound in the ring and the first picture, so
// neither the opening sound nor the opening picture is passed over while
// the decoding thread starts; a decoder that has not delivered them in the
// limit's frame time is played as it stands.
constexpr u32 kPrerollMs = 100, kPrerollLimitMs = 500;
constexpr u32 kStereoFrameBytes = 4;

// Named by its path, with what stands there, when it cannot be opened.
Result OpenMovieFile(const char16_t* path, plat::FileHandle* file) {
  const char16_t* root = GetDataRoot();
  if (root && *root) {
    const Result r = OpenDataFile(path, file);
    return r == hr::PathNotFound ? r.As(hr::FileNotFound) : r;
  }
  if (plat::OpenFile(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting, file))
    return hr::Ok;
  const u32 error = plat::GetLastError();
  return DataFileFailure(path, error == win32err::PathNotFound ? hr::FileNotFound
                                                                : hr::FromWin32(error ? error : win32err::InvalidData));
}

}  // namespace

bool MovieLayoutOf(u32 format, mv::PixelLayout* layout) {
  switch (format) {
    case fmt::X8R8G8B8:
    case fmt::A8R8G8B8: *layout = mv::PixelLayout::Bgra8888; return true;
    case fmt::R5G6B5: *layout = mv::PixelLayout::Rgb565; return true;
    case fmt::X1R5G5B5:
    case fmt::A1R5G5B5: *layout = mv::PixelLayout::Argb1555; return true;
    case fmt::X4R4G4B4:
    case fmt::A4R4G4B4: *layout = mv::PixelLayout::Argb4444; return true;
    default: return false;
  }
}

Result CMoviePlayback::Open(const char16_t* path, bool loop, bool withSound) {
  Close();
  failedLibrary_.clear();
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  plat::FileHandle file = plat::kInvalidFile;
  if (Result r = OpenMovieFile(path, &file); Failed(r)) {
    TraceLogHr(r.Code(), LW_HERE, kTraceError, u"movie file cannot be opened : %s", path);
    return r;
  }
  au::SoundDevice* sound = au::CurrentDevice();
  mv::DecoderOptions options;
  options.loop = loop;
  options.wantAudio = withSound && sound && sound->IsOpen();
  std::string reason, library;
  if (const HRESULT h = mv::OpenMovieDecoder(mv::MakeFileSource(file), options, &decoder_, &reason, &library);
      Failed(h)) {
    decoder_.reset();
    failedLibrary_ = plat::Utf8ToUtf16(library);
    TraceLogHr(h, LW_HERE, kTraceError, u"movie cannot be played : %s : %s", path, plat::Utf8ToUtf16(reason).c_str());
    // Bytes no library plays are the file's failure, and so is memory that
    // ran short while they were read; a library that could not be loaded,
    // or a system without a decoder, is none of the file's.
    if (!library.empty() || h == hr::NotImpl || h == hr::InvalidArg) return h;
    return IsOutOfMemoryCode(h) ? DataFailure(path, DataFaultKind::Broken, h) : DataFileFailure(path, h);
  }
  path_ = path;
  loop_ = loop;
  if (decoder_->Info().hasAudio) OpenVoice();
  TraceLog(LW_HERE, kTraceInfo, u"movie : %s : %s", path, plat::Utf8ToUtf16(decoder_->Info().description).c_str());
  return hr::Ok;
}

void CMoviePlayback::Close() {
  if (voice_) voice_->Stop();
  voice_.reset();
  decoder_.reset();
  playing_ = finished_ = prerolling_ = false;
  endFailure_ = hr::Ok;
  prerollWaitedMs_ = 0;
  clockUs_ = 0;
  written_ = consumed_ = 0;
  cursor_ = writeAt_ = 0;
}

void CMoviePlayback::OpenVoice() {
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

void CMoviePlayback::FeedSound() {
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

bool CMoviePlayback::Play() {
  if (!decoder_ || playing_ || finished_) return false;
  playing_ = true;
  prerolling_ = true;
  prerollWaitedMs_ = 0;
  return EndPreroll();
}

bool CMoviePlayback::EndPreroll() {
  const bool changed = decoder_->AdvanceVideo(clockUs_);
  if (voice_) FeedSound();  // the voice is still: its cursor does not move
  const bool soundReady = !voice_ || written_ - consumed_ >= u64{rate_} * kPrerollMs / 1000;
  if (!(soundReady && decoder_->HasPicture())) {
    if (prerollWaitedMs_ < kPrerollLimitMs) return changed;
    TraceLog(LW_HERE, kTraceWarning, u"movie : played before its first %s : %s", soundReady ? u"picture" : u"sound",
             path_.c_str());
  }
  prerolling_ = false;
  if (voice_) {
    const HRESULT h = voice_->Play(au::kPlayLooping);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      voice_.reset();
    }
  }
  return changed;
}

void CMoviePlayback::Stop() {
  playing_ = prerolling_ = false;
  if (voice_) voice_->Stop();
}

void CMoviePlayback::SetVolume(i32 millibels) {
  volume_ = std::clamp(millibels, au::kVolumeMin, au::kVolumeMax);
  if (voice_) voice_->SetVolume(volume_);
}

bool CMoviePlayback::TakePicture() { return decoder_ && decoder_->AdvanceVideo(clockUs_); }

bool CMoviePlayback::Advance(u32 elapsedMs) {
  if (!decoder_ || !playing_ || finished_) return false;
  if (prerolling_) {
    // The clock starts in the frame after the one that found the movie
    // ready: the time waited is no time of the movie.
    prerollWaitedMs_ += elapsedMs;
    return EndPreroll();
  }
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
  if (!voice_) clockUs_ += i64{elapsedMs} * 1000;
  const bool changed = TakePicture();
  if (!loop_ && decoder_->IsFinishedAt(clockUs_)) {
    finished_ = true;
    playing_ = false;
    if (voice_) voice_->Stop();
    if (decoder_->ErrorCount() != 0) {
      TraceLog(LW_HERE, kTraceError, u"movie ended early : %s : %s", path_.c_str(),
               plat::Utf8ToUtf16(decoder_->LastError()).c_str());
      // The decoder could not read on: the file broke off, or is broken inside.
      endFailure_ = DataFailure(path_, DataFaultKind::Broken, kHrBrokenData);
    }
  }
  return changed;
}

HRESULT CMoviePlayback::SeekTo(i64 timeUs) {
  if (!decoder_) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"movie : not open");
  Stop();
  const i64 to = std::max<i64>(timeUs, 0);
  const HRESULT h = decoder_->SeekTo(to);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"movie cannot seek : %s", path_.c_str());
  finished_ = false;
  endFailure_ = hr::Ok;
  clockUs_ = to;
  if (voice_) {
    // The ring is written again from the voice's cursor on, with the sound
    // of the new time.
    consumed_ = written_ = static_cast<u64>(to) * rate_ / 1000000;
    writeAt_ = cursor_;
  }
  return hr::Ok;
}
