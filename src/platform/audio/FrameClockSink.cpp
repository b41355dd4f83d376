/*
 * Turns frame time into mixer output on the calling thread. Advance converts the accumulated
 * milliseconds into a total of output frames and calls RenderFrames for the shortfall;
 * RenderFrames counts the frames, runs the mixer and, while recording, appends the samples. Start
 * takes the mixer and zeroes both totals; after Stop, frames are still counted but nothing is
 * rendered.
 */
#include "platform/audio/FrameClockSink.h"

#include "platform/audio/SoftMixer.h"

namespace plat::audio {

HRESULT FrameClockSink::Start(std::shared_ptr<SoftMixer> mixer) {
  if (Failed(knobs_.startResult)) return knobs_.startResult;
  mixer->SetAcknowledgeMode(knobs_.acknowledge);
  std::lock_guard<std::mutex> lock(m_);
  mixer_ = std::move(mixer);
  totalMs_ = 0;
  mixed_ = 0;
  return hr::Ok;
}

void FrameClockSink::Stop() {
  std::lock_guard<std::mutex> lock(m_);
  mixer_.reset();
}

HRESULT FrameClockSink::SetFormat(const PcmFormat& format) {
  ++formatCalls_;
  if (Failed(knobs_.formatResult)) return knobs_.formatResult;
  return AudioSink::SetFormat(format);
}

bool FrameClockSink::Running() {
  std::lock_guard<std::mutex> lock(m_);
  return mixer_ != nullptr;
}

void FrameClockSink::Advance(u32 ms) {
  u64 due, mixed;
  {
    std::lock_guard<std::mutex> lock(m_);
    totalMs_ += ms;
    // Taken from the whole total so that remainders are not lost: at 44100 Hz, for example, steps
    // of 16 ms make 705, 1411 and 2116 frames due, where rounding each step alone would end at
    // 2115.
    due = totalMs_ * kOutputRate / 1000;
    mixed = mixed_;
  }
  while (due > mixed) {
    const u32 n = static_cast<u32>(std::min<u64>(due - mixed, 1u << 20));
    RenderFrames(n);
    mixed += n;
  }
}

void FrameClockSink::RenderFrames(u32 frames) {
  std::shared_ptr<SoftMixer> mixer;
  bool record;
  {
    std::lock_guard<std::mutex> lock(m_);
    mixer = mixer_;
    record = recording_;
    // Counted before the mixer check and for direct calls too, so a later Advance owes that many
    // frames fewer.
    mixed_ += frames;
  }
  if (!mixer || frames == 0) return;
  std::vector<i16> out(static_cast<size_t>(frames) * 2);
  // The mixer runs without this sink's lock: it may wait for voice threads.
  mixer->Render(out.data(), frames);
  if (record) {
    std::lock_guard<std::mutex> lock(m_);
    recorded_.insert(recorded_.end(), out.begin(), out.end());
  }
}

void FrameClockSink::SetAcknowledge(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  knobs_.acknowledge = on;
  if (mixer_) mixer_->SetAcknowledgeMode(on);
}

void FrameClockSink::SetRecording(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  recording_ = on;
}

std::vector<i16> FrameClockSink::TakeRecording() {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<i16> out;
  out.swap(recorded_);
  return out;
}

u64 FrameClockSink::FramesMixed() {
  std::lock_guard<std::mutex> lock(m_);
  return mixed_;
}

}  // namespace plat::audio
