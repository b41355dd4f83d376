#pragma once
// A movie plug-in for tests: each movie is `frames` generated frames of one
// solid colour each (frame i has colour FrameColor(i)), `frameMs` long, that
// plays by the elapsed time the test hands it, loops when opened to loop, and
// counts every call the movie task makes. Opened on a device, it keeps the
// current frame in a texture filled with that frame's colour, refilled when
// Update moves to another frame.
#include "Common/Utilitys/DsmvUtil.h"
#include "Lib/app/Result.h"
#include "platform/gfx/Device.h"

namespace lwtest {

class ScriptedMovie : public IDsMovie {
 public:
  struct Script {
    u32 width = 64, height = 36;
    u32 frames = 4;
    u32 frameMs = 100;
    HRESULT openResult = hr::Ok;
    HRESULT playResult = hr::Ok;
  };
  struct Counts {
    u32 open = 0, play = 0, stop = 0, update = 0, lost = 0, reset = 0, destroy = 0;
  };

  // The script and counts of every movie the factory makes.
  static Script& NextScript() {
    static Script s;
    return s;
  }
  static Counts& Calls() {
    static Counts c;
    return c;
  }
  static HRESULT Create(u32, IDsMovie** movie) {
    *movie = new ScriptedMovie(NextScript());
    return hr::Ok;
  }
  // Frame clock for Update: milliseconds added per call.
  static u32& StepMs() {
    static u32 ms = 16;
    return ms;
  }
  static u32 FrameColor(u32 i) { return 0xFF000000u | (i * 0x203040u & 0xFFFFFFu); }

  void Destroy() override {
    ++Calls().destroy;
    delete this;
  }
  // A refusal names the file, as the system's own movie's refusals of a
  // file do; a system without a decoder (E_NOTIMPL) names nothing.
  Result Open(plat::gfx::Device* device, u32, const char16_t* path, u32, bool loop) override {
    ++Calls().open;
    device_ = device;
    loop_ = loop;
    open_ = Succeeded(script_.openResult);
    if (open_ || script_.openResult == hr::NotImpl || !path) return script_.openResult;
    return Result(script_.openResult, DataFault{path, DataFaultKind::Broken});
  }
  HRESULT Play() override {
    ++Calls().play;
    if (Succeeded(script_.playResult)) playing_ = open_;
    return script_.playResult;
  }
  void Stop() override {
    ++Calls().stop;
    playing_ = false;
  }
  bool IsFinished() override { return !loop_ && elapsed_ >= Length(); }
  void SetVolume(i32 millibels) override { volume_ = millibels; }
  plat::gfx::Texture* GetFrameTexture() override {
    if (!open_ || !device_ || lost_) return nullptr;
    if (!frame_ && Failed(MakeFrameTextures())) return nullptr;
    if (filled_ != CurrentFrame() && Failed(FillFrame())) return nullptr;
    frame_->AddRef();
    return frame_.Get();
  }
  u64 Update() override {
    ++Calls().update;
    if (playing_) {
      elapsed_ += StepMs();
      if (loop_ && Length() > 0) elapsed_ %= Length();
    }
    if (frame_ && filled_ != CurrentFrame()) FillFrame();
    return elapsed_;
  }
  DsMovieVideoSize GetVideoSize() override { return {script_.width, script_.height, kTextureSize, kTextureSize}; }
  // The device texture must go before a reset; the next frame request
  // makes it again.
  HRESULT OnDeviceLost() override {
    ++Calls().lost;
    lost_ = true;
    frame_.Reset();
    return hr::Ok;
  }
  HRESULT OnDeviceReset() override {
    ++Calls().reset;
    lost_ = false;
    return hr::Ok;
  }

  u32 CurrentFrame() const {
    const u32 f = script_.frameMs ? static_cast<u32>(elapsed_ / script_.frameMs) : 0;
    return f < script_.frames ? f : script_.frames - 1;
  }
  u32 CurrentColor() const { return FrameColor(CurrentFrame()); }
  i32 Volume() const { return volume_; }
  bool IsPlaying() const { return playing_; }

 private:
  explicit ScriptedMovie(const Script& s) : script_(s) {}
  ~ScriptedMovie() override = default;
  u64 Length() const { return static_cast<u64>(script_.frames) * script_.frameMs; }
  static constexpr u32 kTextureSize = 64;
  static constexpr u32 kNoFrame = ~0u;

  HRESULT MakeFrameTextures() {
    namespace g = plat::gfx;
    if (!staging_) {
      const HRESULT h = device_->CreateTexture(kTextureSize, kTextureSize, 1, 0, g::fmt::A8R8G8B8, g::pool::SystemMem,
                                               staging_.Out());
      if (Failed(h)) return h;
    }
    const HRESULT h = device_->CreateTexture(kTextureSize, kTextureSize, 1, 0, g::fmt::A8R8G8B8, g::pool::Default,
                                             frame_.Out());
    if (Failed(h)) return h;
    filled_ = kNoFrame;
    return FillFrame();
  }
  HRESULT FillFrame() {
    const u32 f = CurrentFrame(), color = FrameColor(f);
    for (u32 y = 0; y < kTextureSize; ++y)
      for (u32 x = 0; x < kTextureSize; ++x) staging_->Level(0)->WritePixels().Write(x, y, color);
    staging_->AddDirtyRect(nullptr);
    const HRESULT h = device_->UpdateTexture(staging_.Get(), frame_.Get());
    if (Succeeded(h)) filled_ = f;
    return h;
  }

  Script script_;
  plat::gfx::Device* device_ = nullptr;
  plat::gfx::Ref<plat::gfx::Texture> staging_, frame_;
  u32 filled_ = kNoFrame;
  bool open_ = false, playing_ = false, loop_ = false, lost_ = false;
  u64 elapsed_ = 0;
  i32 volume_ = 0;
};

}  // namespace lwtest
