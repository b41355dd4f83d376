#pragma once
// Shared by the sprite tests: a headless screen device, a texture filled
// with given pixels, a batch whose device texture can be bound without the
// texture classes, and a recorder of traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Lib/app/Trace.h"
#include "platform/gfx/GfxTestUtil.h"

namespace spritetest {

using namespace plat::gfx;

struct TraceRecorder {
  std::vector<std::u16string> lines;
  static int Hook(u32, const char16_t* text, uintptr_t context) {
    reinterpret_cast<TraceRecorder*>(context)->lines.emplace_back(text);
    return 0;
  }
  TraceRecorder() { SetTraceCallback(&Hook, reinterpret_cast<uintptr_t>(this)); }
  ~TraceRecorder() { SetTraceCallback(nullptr, 0); }
  size_t Count() const { return lines.size(); }
};

// A batch whose texture is bound directly (device texture, size, evicted).
class TestBatch : public CGsSprite {
 public:
  void Bind(Texture* t, u32 size, bool evicted = false) { BindDeviceTexture(t ? static_cast<const void*>(t) : this, t, size, evicted); }
  void BindMissing(u32 size) { BindDeviceTexture(this, nullptr, size, false); }
  void Unbind() { BindDeviceTexture(nullptr, nullptr, 0, false); }
};

inline u32 Pixel(Device* d, u32 x, u32 y) { return d->BackBufferRaw()->Pixels().Read(x, y); }

inline void FillBackBuffer(Device* d, u32 argb) { d->Clear(0, nullptr, clearflag::Target, argb, 1.0f, 0); }

}  // namespace spritetest
