#pragma once
// The program's graphics object on a headless software device, for readers
// that load into textures. Made on the first call, once per process; false
// when it could not be made.
#include "Common/DirectGraphics/Graphics.h"
#include "platform/gfx/Device.h"

inline bool FuzzDeviceReady(u32 width, u32 height) {
  namespace g = plat::gfx;
  static const bool ready = [width, height] {
    static g::Ref<g::System> system = g::CreateSoftSystem();
    g::PresentParams p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.windowed = true;
    p.presentationInterval = g::present::IntervalImmediate;
    static int window;
    return TheGraphics().CreateDevice(system.Get(), 0, g::DeviceType::Hal, &window, 0x24, &p, g::fmt::X8R8G8B8,
                                      g::fmt::X8R8G8B8, width, height, g::fmt::A8R8G8B8, 1, true, 0, false) == hr::Ok;
  }();
  return ready;
}
