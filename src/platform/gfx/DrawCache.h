#pragma once
// What a draw resolves from the device's states before it rasterises: the
// vertex layout, the transform, the viewport and the pipeline snapshot. The
// device keeps the last one and reuses it while its states, target, depth
// surface and pixel program stay the same (the sprite code sets the same
// states again before every draw).
#include "platform/gfx/FrameRecord.h"
#include "platform/gfx/Raster.h"
#include "platform/gfx/XMath.h"
#include "platform/gfx/fast/QuadPath.h"

namespace plat::gfx {

struct DrawSetup {
  VertexLayout layout;
  bool lit = false;
  xmath::Matrix4 wvp;
  Viewport vp;
  raster::Pipeline pl;
};

struct DrawCache {
  u64 stateVersion = 0;  // 0: nothing kept
  u64 textureVersion = 0;
  const Surface* target = nullptr;
  const Surface* depth = nullptr;
  const raster::PixelProgram* program = nullptr;
  bool valid = false;  // the states could be drawn with
  DrawSetup setup;
  Rect viewClip;  // ViewportInTarget
  // What the quad path makes of the states, once a draw has asked.
  bool quadsReady = false;
  fast::QuadStates quads;
};

}  // namespace plat::gfx
