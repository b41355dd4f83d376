#pragma once
// What the benchmarks of the software device set up alike: the device as the
// game makes it (a windowed 1280x720 back buffer that can be locked, frames
// presented at once), stand-ins for the task controller's graphics and input,
// a page of mixed Japanese and Latin text with ruby, and a main that prints
// our time over the peer library's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Common/AdvObject/Module.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TextControl/TextField.h"
#include "FrameCheck.h"
#include "RatioReporter.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Thread.h"

namespace bench {

namespace g = plat::gfx;

// The task controller's view of the device when the bench draws by itself.
struct NoTaskGraphics : ITaskGraphicsDevice {
  bool HasDevice() override { return true; }
  void SetFullViewport() override {}
  void RestoreDefaultStates() override {}
  void SetDefaultProjection() override {}
  void Clear() override {}
  HRESULT CopyBackBufferToTexture(CTexture*) override { return 0; }
  HRESULT ResolveMultisample() override { return 0; }
  HRESULT CopyBackBufferToSurface(CSSurface*) override { return 0; }
  HRESULT TestCooperativeLevel() override { return 0; }
  HRESULT CheckDevice(bool) override { return 0; }
  bool IsLost() override { return false; }
  void ClearWasReset() override {}
  bool HasPendingEvictions() override { return false; }
  HRESULT ProcessPendingEvictions() override { return 0; }
};
struct NoInput : ITaskInputControl {
  bool ProcessInput() override { return true; }
  void LockInput() override {}
  void UnlockInput() override {}
};

// A scene-object module without parameters of its own, applied in the first
// pass: the benches' painting stand-ins add only what they paint and the
// area they report as changed.
class StandInModule : public AdvObject::CModule {
 public:
  explicit StandInModule(const char16_t* name) : name_(name) { SetApplyOrder(1); }
  u32 GetParamSize() override { return 0; }
  HRESULT ReadParams(const u8**, u32*, u16*) override { return 0; }
  HRESULT WriteParams(u8**, u32*, u16*) override { return 0; }
  HRESULT Start() override { return 0; }
  bool Describe(char16_t* t) override {
    t[0] = 0;
    return true;
  }
  u8 GetType() override { return 102; }
  const char16_t* GetName() override { return name_; }
  u32 GetAttributes() override { return 0; }
  bool SetParams(const void*, u32) override { return false; }
  bool GetParams(void*, u32) override { return false; }

 private:
  const char16_t* name_;
};

// The calling thread becomes the main thread and `graphics` gets a software
// device with a `width` x `height` back buffer (and a 16-bit depth buffer
// when `depth`); false when the device cannot be made.
inline bool CreateScreenDevice(CGraphics& graphics, g::Ref<g::System>* system, u32 width, u32 height,
                               bool depth = false) {
  plat::SetMainThreadId(plat::CurrentThreadId());
  *system = g::CreateSoftSystem({});
  g::PresentParams p;
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  p.windowed = true;
  if (depth) {
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = g::fmt::D16;
  }
  p.flags = g::present::FlagLockableBackBuffer;
  p.presentationInterval = g::present::IntervalImmediate;
  static int window;
  return graphics.CreateDevice(system->Get(), 0, g::DeviceType::Hal, &window, 0x24, &p, g::fmt::X8R8G8B8,
                               g::fmt::X8R8G8B8, width, height, g::fmt::A8R8G8B8, 1, true, 0, false) >= 0;
}

// `length` characters of a paragraph that mixes kanji, kana and Latin words.
inline std::u16string PageText(size_t length) {
  const std::u16string para =
      u"吾輩は猫である。名前はまだ無い。The cat has no name yet, and it does not know where it was born. "
      u"どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。";
  std::u16string page;
  while (page.size() < length) page += para;
  page.resize(length);
  return page;
}

// `text` (which must outlive the field's use of it) in the field at `size`,
// every 20th character with a two-character reading at `rubySize`.
inline bool SetPage(CTextField& field, const std::u16string& text, u16 size, u16 rubySize) {
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.text = text.c_str();
  t.size = size;
  if (field.SetText(&t) < 0) return false;
  for (u16 col = 0; col + 2u < text.size(); col += 20) {
    RubySpan r;
    r.column = col;
    r.baseCount = 2;
    r.flags = rubyflag::Center;
    r.text = u"るび";
    r.size = rubySize;
    if (field.AddRuby(&r) < 0) return false;
  }
  return true;
}

// Runs the benchmarks and prints "<what> / pixman: <ratio>x the time", the
// ratio of our benchmark's median time per pass to the one whose name holds
// "Pixman" (real time, and CPU time beside it); a JSON or CSV report carries
// the same ratios as counters of our benchmark's rows.
inline int RunWithRatio(int argc, char** argv, const char* what) {
  const auto isPixman = [](const std::string& name) { return name.find("Pixman") != std::string::npos; };
  const References pixmanOnes = [isPixman](const std::string& name, const std::vector<std::string>& ran) {
    std::vector<std::string> peers;
    if (!isPixman(name)) std::copy_if(ran.begin(), ran.end(), std::back_inserter(peers), isPixman);
    return peers;
  };
  return RunPaired(argc, argv, pixmanOnes, [&](const PassTimes& times, std::FILE* to) {
    double ours[2] = {}, pixman[2] = {};
    bool haveOurs = false, havePixman = false;
    for (const std::string& name : times.Names()) {
      const bool peer = isPixman(name);
      (peer ? havePixman : haveOurs) = times.Median(name, peer ? pixman : ours);
    }
    if (haveOurs && havePixman && pixman[0] > 0 && pixman[1] > 0)
      std::fprintf(to, "%s / pixman: %.2fx the time (%.3f / %.3f per pass; cpu %.2fx)\n", what, ours[0] / pixman[0],
                   ours[0], pixman[0], ours[1] / pixman[1]);
  });
}

}  // namespace bench
