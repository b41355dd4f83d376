#pragma once
// A movie plug-in for tests: each movie is `frames` generated frames of one
// solid colour each (frame i has colour FrameColor(i)), `frameMs` long, that
// plays by the elapsed time the test hands it, loops when opened to loop, and
// counts every call the movie task makes.
#include "Common/Utilitys/DsmvUtil.h"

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
  HRESULT Open(plat::gfx::Device*, u32, const char16_t*, u32, bool loop) override {
    ++Calls().open;
    loop_ = loop;
    open_ = Succeeded(script_.openResult);
    return script_.openResult;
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
  plat::gfx::Texture* GetFrameTexture() override { return nullptr; }
  u64 Update() override {
    ++Calls().update;
    if (playing_) {
      elapsed_ += StepMs();
      if (loop_ && Length() > 0) elapsed_ %= Length();
    }
    return elapsed_;
  }
  DsMovieVideoSize GetVideoSize() override { return {script_.width, script_.height, 64, 64}; }
  HRESULT OnDeviceLost() override {
    ++Calls().lost;
    return hr::Ok;
  }
  HRESULT OnDeviceReset() override {
    ++Calls().reset;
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

  Script script_;
  bool open_ = false, playing_ = false, loop_ = false;
  u64 elapsed_ = 0;
  i32 volume_ = 0;
};

}  // namespace lwtest
