#pragma once
// The frame-clocked sink: the mixer runs only when told, by milliseconds of
// frame time or by frames, and can keep what it mixed. In acknowledge mode
// the mixer waits after each notification until the voice's thread handled
// it, so tests compare samples exactly. Knobs stand for devices that are
// missing or refuse to open, to make a primary buffer or to take its format.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioSink.h"

namespace plat::audio {

class FrameClockSink : public AudioSink {
 public:
  struct Knobs {
    u32 outputs = 1;
    HRESULT startResult = hr::Ok;
    HRESULT primaryResult = hr::Ok;
    HRESULT formatResult = hr::Ok;
    bool acknowledge = true;
  };
  FrameClockSink() = default;
  explicit FrameClockSink(const Knobs& knobs) : knobs_(knobs) {}

  const char* Name() const override { return "frameclock"; }
  u32 CountOutputs() override { return knobs_.outputs; }
  HRESULT Start(std::shared_ptr<SoftMixer> mixer) override;
  void Stop() override;
  HRESULT CreatePrimary() override { return knobs_.primaryResult; }
  HRESULT SetFormat(const PcmFormat& format) override;

  // Mixes the frames that `ms` more milliseconds of frame time cover; the
  // running total keeps 16 ms frames from drifting.
  void Advance(u32 ms);
  void RenderFrames(u32 frames);
  bool Running();

  // Acknowledge mode switched while the sink runs (the knob holds it for
  // the next start too).
  void SetAcknowledge(bool on);
  void SetRecording(bool on);
  // Interleaved stereo frames mixed while recording.
  std::vector<i16> TakeRecording();
  u64 FramesMixed();
  u32 FormatCalls() const { return formatCalls_; }

 private:
  Knobs knobs_;
  std::mutex m_;
  std::shared_ptr<SoftMixer> mixer_;
  u64 totalMs_ = 0;
  u64 mixed_ = 0;
  bool recording_ = false;
  std::vector<i16> recorded_;
  u32 formatCalls_ = 0;
};

}  // namespace plat::audio
