/*
 * Opens and closes the sound output and builds the buffers that play on it. Open starts the sink
 * on a fresh mixer, and a non-null sink_ then marks the device as open for the other methods.
 * CreateBuffer and Duplicate fill in a secondary buffer's voice first and attach it last, so the
 * mixer does not meet a half-built one. Buffers share ownership of mixer and sink.
 */
#include "platform/audio/SoundDevice.h"

#include <atomic>

namespace plat::audio {
namespace {
std::atomic<SoundDevice*> g_current{nullptr};
}  // namespace

void SetCurrentDevice(SoundDevice* device) { g_current = device; }
SoundDevice* CurrentDevice() { return g_current; }

SoundDevice::~SoundDevice() { Close(); }

u32 SoundDevice::CountOutputs(AudioSink* sink) { return sink ? sink->CountOutputs() : 0; }

HRESULT SoundDevice::Open(std::shared_ptr<AudioSink> sink) {
  if (sink_) return audiohr::Allocated;
  if (!sink) return audiohr::NoDriver;
  auto mixer = std::make_shared<SoftMixer>();
  // The members are set only after Start succeeds, so a failed Open leaves the device closed and
  // ready for another try.
  const HRESULT h = sink->Start(mixer);
  if (Failed(h)) return h;
  sink_ = std::move(sink);
  mixer_ = std::move(mixer);
  return hr::Ok;
}

void SoundDevice::Close() {
  if (!sink_) return;
  // Another device may have become current since; that one stays set.
  if (CurrentDevice() == this) SetCurrentDevice(nullptr);
  sink_->Stop();
  sink_.reset();
  mixer_.reset();
}

HRESULT SoundDevice::CreateBuffer(const BufferDesc& desc, std::unique_ptr<VoiceBuffer>* out) {
  if (!out) return hr::InvalidArg;
  if (!sink_) return audiohr::Uninitialized;
  if (desc.flags & bufflag::kPrimary) {
    if (desc.bytes != 0 || desc.format) return hr::InvalidArg;
    const HRESULT h = sink_->CreatePrimary();
    if (Failed(h)) return h;
    out->reset(new VoiceBuffer(mixer_, sink_, true));
    return hr::Ok;
  }
  const PcmFormat* f = desc.format;
  if (!f) return hr::InvalidArg;
  if (f->formatTag != kFormatPcm || f->channels < 1 || f->channels > 2 ||
      (f->bitsPerSample != 8 && f->bitsPerSample != 16) || f->samplesPerSec < 100 || f->samplesPerSec > 200000) {
    return audiohr::BadFormat;
  }
  const u32 frameSize = f->channels * (f->bitsPerSample / 8u);
  if (desc.bytes < frameSize || desc.bytes > 0x0FFFFFFFu) return hr::InvalidArg;
  std::unique_ptr<VoiceBuffer> b(new VoiceBuffer(mixer_, sink_, false));
  b->flags_ = desc.flags;
  MixVoice& v = b->voice_;
  v.format = *f;
  // Both fields are computed here and the caller's values ignored: 16-bit stereo at 22050 Hz gives
  // 4 and 88200.
  v.format.blockAlign = static_cast<u16>(frameSize);
  v.format.avgBytesPerSec = frameSize * f->samplesPerSec;
  v.frameSize = frameSize;
  // A trailing part of a frame is not counted: 10 bytes of 4-byte frames make 2 frames.
  v.frames = desc.bytes / frameSize;
  v.step = SoftMixer::StepFor(f->samplesPerSec);
  // Silence as a fresh buffer holds it.
  v.pcm->assign(desc.bytes, f->bitsPerSample == 8 ? 0x80 : 0);
  mixer_->Attach(&v);
  *out = std::move(b);
  return hr::Ok;
}

HRESULT SoundDevice::Duplicate(VoiceBuffer* source, std::unique_ptr<VoiceBuffer>* out) {
  if (!source || !out || source->primary_) return hr::InvalidArg;
  if (!sink_) return audiohr::Uninitialized;
  std::unique_ptr<VoiceBuffer> b(new VoiceBuffer(mixer_, sink_, false));
  b->flags_ = source->flags_;
  MixVoice& v = b->voice_;
  {
    std::lock_guard<std::mutex> lock(mixer_->Lock());
    const MixVoice& s = source->voice_;
    // Replaces the constructor's empty vector. Cursor, play state and notifications are not copied
    // and keep their defaults.
    v.pcm = s.pcm;
    v.format = s.format;
    v.frameSize = s.frameSize;
    v.frames = s.frames;
    v.step = s.step;
    v.volume = s.volume;
    v.pan = s.pan;
    v.gainL = s.gainL;
    v.gainR = s.gainR;
  }
  mixer_->Attach(&v);
  *out = std::move(b);
  return hr::Ok;
}

}  // namespace plat::audio
