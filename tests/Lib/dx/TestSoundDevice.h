#pragma once
// The program's sound device on a frame-clocked, recording sink for a test.
#include <memory>

#include "Lib/dx/DS2.h"
#include "platform/audio/FrameClockSink.h"

namespace lwtest {

class TestSoundDevice {
 public:
  explicit TestSoundDevice(const plat::audio::FrameClockSink::Knobs& knobs = {}, bool open = true)
      : sink_(std::make_shared<plat::audio::FrameClockSink>(knobs)) {
    plat::audio::SetConfiguredSink(sink_);
    if (open) CDS2::Initialize(nullptr);
    sink_->SetRecording(true);
  }
  ~TestSoundDevice() {
    DsPrimaryBuffer.reset();
    CDS2::Terminate();
    plat::audio::SetConfiguredSink(nullptr);
  }
  TestSoundDevice(const TestSoundDevice&) = delete;
  TestSoundDevice& operator=(const TestSoundDevice&) = delete;

  plat::audio::FrameClockSink& Sink() { return *sink_; }
  // Mixes `frames` frames and answers them (interleaved stereo).
  std::vector<i16> Render(u32 frames) {
    sink_->TakeRecording();
    sink_->RenderFrames(frames);
    return sink_->TakeRecording();
  }

 private:
  std::shared_ptr<plat::audio::FrameClockSink> sink_;
};

}  // namespace lwtest
