#pragma once
// What the image-loading tests share: a data root in a temporary folder, the
// program's graphics object on a headless device, the main thread recorded,
// the background worker running; image sets of every stored form; and the
// pixel check against the codec's own decode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/JobWait.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Format.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Thread.h"

namespace imgtest {

namespace g = plat::gfx;

class ImageLoadEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    oldRoot_ = GetDataRoot();
    SetDataRoot(dir_.Path().c_str());
    plat::SetMainThreadId(plat::CurrentThreadId());
    system_ = g::CreateSoftSystem();
    g::PresentParams p;
    p.backBufferWidth = 1280;
    p.backBufferHeight = 720;
    p.windowed = true;
    p.presentationInterval = g::present::IntervalImmediate;
    static int window;
    ASSERT_EQ(TheGraphics().CreateDevice(system_.Get(), 0, g::DeviceType::Hal, &window, 0x24, &p, g::fmt::X8R8G8B8,
                                         g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0, false),
              hr::Ok);
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
  }
  void TearDown() override {
    g_ThreadWorker.Stop();
    TheGraphics().Destroy();
    SetDataRoot(oldRoot_.c_str());
  }
  // Writes a file under the data root.
  void Put(const std::u16string& name, const std::vector<u8>& bytes) { ASSERT_TRUE(dir_.WriteFile(name, bytes)); }
  std::u16string Path(const std::u16string& name) const { return dir_ / name; }

  // Waits for the job to end; its result.
  static u32 WaitJob(u32 id, i32* detail = nullptr, Result* failure = nullptr) {
    return lwtest::WaitJobEnd(g_ThreadWorker, id, detail, failure);
  }

  lwfix::TempDir dir_;
  std::u16string oldRoot_;
  g::Ref<g::System> system_;
};

// Image i of the set: a colour stream of one stored form (grey, RGB, palette,
// grey with alpha, RGBA, 16-bit RGB) and, for some, an alpha stream; a source
// name "chara\face0i.png" and, for even i, a centre point (10 i, -3 i).
inline lwfix::WagTestSet MakeFormsSet(u32 width = 21, u32 height = 11) {
  static const struct {
    int colorType, bitDepth;
    bool alpha;
  } forms[] = {{0, 8, false}, {2, 8, true}, {3, 8, false}, {4, 8, false}, {6, 8, true}, {2, 16, false}};
  lwfix::WagTestSet t;
  u32 i = 0;
  for (const auto& f : forms) {
    lwfix::PngParams colour;
    colour.width = width + i;
    colour.height = height + 2 * i;
    colour.colorType = f.colorType;
    colour.bitDepth = f.bitDepth;
    colour.seed = 40 + i;
    std::optional<lwfix::PngParams> alpha;
    if (f.alpha) {
      lwfix::PngParams a = colour;
      a.colorType = 0;
      a.bitDepth = 8;
      a.seed = 90 + i;
      alpha = a;
    }
    const std::vector<u8> png = lwfix::MakeTestPng(colour);
    lwfix::WagImage image;
    const Point centre{static_cast<i32>(10 * i), -3 * static_cast<i32>(i)};
    image.chunks.push_back(lwfix::WagColourChunk(png, 0, i % 2 == 0 ? &centre : nullptr));
    if (alpha) image.chunks.push_back(lwfix::WagAlphaChunk(lwfix::MakeTestPng(*alpha)));
    image.chunks.push_back(lwfix::WagNameChunk("chara\\face0" + std::to_string(i) + ".png"));
    t.set.images.push_back(std::move(image));
    t.colour.push_back(colour);
    t.alpha.push_back(alpha);
    ++i;
  }
  return t;
}

// The formats the device offers for textures and surfaces.
inline const std::vector<g::Format>& DeviceFormats() {
  static const std::vector<g::Format> f = {g::fmt::A8R8G8B8, g::fmt::X8R8G8B8, g::fmt::R5G6B5,
                                           g::fmt::X1R5G5B5, g::fmt::A4R4G4B4, g::fmt::X4R4G4B4};
  return f;
}

// An 8-bit sample placed into a channel mask: the top bits of the sample.
inline u32 PackChannel(u8 v, u32 mask) {
  if (!mask) return 0;
  int low = 0, width = 0;
  while (!(mask >> low & 1)) ++low;
  while (low + width < 32 && (mask >> (low + width) & 1)) ++width;
  return (static_cast<u32>(v) >> (8 - width)) << low;
}

// Compares the w x h RGBA reference with the pixels of `buffer` at (x0, y0),
// on the channel bits of `format`.
inline void ExpectPixels(const g::PixelBuffer& buffer, g::Format format, const std::vector<u8>& rgba, u32 w, u32 h,
                         u32 x0 = 0, u32 y0 = 0) {
  PixelFormatDesc d;
  ASSERT_TRUE(PixelFormatMasks(format, &d));
  const u32 all = d.redMask | d.greenMask | d.blueMask | d.alphaMask;
  u32 mismatches = 0;
  for (u32 y = 0; y < h; ++y) {
    for (u32 x = 0; x < w; ++x) {
      const u8* px = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      const u32 want = PackChannel(px[0], d.redMask) | PackChannel(px[1], d.greenMask) |
                       PackChannel(px[2], d.blueMask) | PackChannel(px[3], d.alphaMask);
      u32 got = 0;
      std::memcpy(&got, buffer.At(x0 + x, y0 + y), d.bytesPerPixel);
      if ((got & all) != want && mismatches++ < 3)
        ADD_FAILURE() << "format " << format << " pixel " << x << "," << y << ": " << std::hex << (got & all)
                      << " != " << want;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

inline const g::PixelBuffer& Level0(const CTexture& t) { return t.DeviceTexture()->Level(0)->Pixels(); }
inline const g::PixelBuffer& Pixels(const CSurface& s) { return s.DeviceSurface()->Pixels(); }

}  // namespace imgtest

namespace imgtest {

// A job that holds the worker until released, so that jobs behind it stay queued.
class CThreadJob_Gate : public IThreadJob {
 public:
  CThreadJob_Gate(plat::ManualResetEvent* started, plat::ManualResetEvent* release)
      : started_(started), release_(release) {}
  u32 Run(IThreadJobHandlerInterface*) override {
    started_->Set();
    release_->Wait();
    return kJobSucceeded;
  }

 private:
  plat::ManualResetEvent* started_;
  plat::ManualResetEvent* release_;
};

// A queue entry for running a job by hand; Lock (taken around the target's
// creation) can run a hook, e.g. the cancel request.
class FakeJobEntry : public IThreadJobHandlerInterface {
 public:
  bool IsCancelRequested() override { return false; }
  void Lock() override {
    ++locks;
    if (onLock) onLock();
  }
  void Unlock() override { ++unlocks; }
  void SetDetail(i32 value) override {
    detail = value;
    failure = value;
  }
  void SetFailure(const Result& f) override {
    detail = f.Code();
    failure = f;
  }
  std::function<void()> onLock;
  int locks = 0, unlocks = 0;
  i32 detail = 0;
  Result failure;
};

}  // namespace imgtest
