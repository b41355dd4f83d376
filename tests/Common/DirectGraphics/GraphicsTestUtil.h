/*
 * Creates a CGraphics on a software system with the 1280x720 windowed parameters of ShellParams; a
 * constructor cannot return the outcome, so a test must check result before it uses graphics.
 */
#pragma once
// A graphics object on a headless software device, as the shell creates it.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/Graphics.h"
#include "platform/gfx/Device.h"

namespace dgtest {

namespace g = plat::gfx;

inline g::PresentParams ShellParams() {
  g::PresentParams p;
  p.backBufferWidth = 1280;
  p.backBufferHeight = 720;
  p.backBufferFormat = 0;
  p.windowed = true;
  p.enableAutoDepthStencil = true;
  p.autoDepthStencilFormat = g::fmt::D16;
  p.flags = g::present::FlagLockableBackBuffer;
  p.presentationInterval = g::present::IntervalImmediate;
  return p;
}

inline void* FakeWindow() {
  // Being static, the variable gives a non-null address that stays valid for the whole run, with
  // no real window.
  static int window;
  return &window;
}

struct GraphicsFixture {
  explicit GraphicsFixture(u32 multisample = 0, g::SoftOptions options = {}) {
    system = g::CreateSoftSystem(options);
    g::PresentParams p = ShellParams();
    result = graphics.CreateDevice(system.Get(), 0, g::DeviceType::Hal, FakeWindow(), 0x24, &p, g::fmt::X8R8G8B8,
                                   g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, multisample, false);
  }
  // Declared before graphics, so it is destroyed after it.
  g::Ref<g::System> system;
  CGraphics graphics;
  HRESULT result = 0;
};

}  // namespace dgtest
