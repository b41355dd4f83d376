// Wipe transition.
#include "Common/EffectControl/Transition/Wipe.h"

#include <algorithm>
#include <cmath>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Lib/app/Trace.h"

namespace g = plat::gfx;

namespace {

struct V2 {
  float x, y;
};
// With y pointing down the screen, a positive angle turns clockwise as seen: (1, 0) by pi/2
// becomes (0, 1).
V2 Rotate(V2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Two quads sharing the edge 1-4: the fading band (0, 1, 3, 4) and the opaque rest (1, 2, 4, 5).
constexpr u16 kWipeIndices[12] = {0, 1, 3, 1, 3, 4, 1, 2, 4, 2, 4, 5};

}  // namespace

// Turning the corners by -a gives the screen's half extents along and across the sweep; two
// corners do, as the others are their negatives. The start lies a band's width before the screen,
// so the old picture is whole at first. For 640 x 480, angle 0 and band 100, startX is -100 and
// travel 740, ending at x = 640.
void CTWork_Trans_Wipe::Setup(float a, float s) {
  const float hw = static_cast<float>(BackBufferWidth()) / 2, hh = static_cast<float>(BackBufferHeight()) / 2;
  const V2 c0 = Rotate({-hw, -hh}, -a), c1 = Rotate({hw, -hh}, -a);
  const float ex = std::max(std::fabs(c0.x), std::fabs(c1.x)), ey = std::max(std::fabs(c0.y), std::fabs(c1.y));
  const V2 p = Rotate({-ex - s, -ey}, a), d = Rotate({1, 0}, a), b = Rotate({0, 2 * ey}, a);
  front = 0;
  angle = a;
  startX = p.x + hw;
  startY = p.y + hh;
  dirX = d.x;
  dirY = d.y;
  bandX = b.x;
  bandY = b.y;
  travel = 2 * ex + s;
  softWidth = s;
}

bool CTWork_Trans_Wipe::Step(u32 ms) {
  elapsed += ms;
  const bool over = elapsed >= duration;
  // The clamp keeps the front from passing travel. Halfway through a travel of 740 it stands at
  // 370.
  if (over) elapsed = duration;
  front = static_cast<float>(static_cast<double>(travel) * elapsed / duration);
  return over;
}

HRESULT CreateTransWipeTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, float angle, u32 softWidth,
                            u32 drawPriority) {
  CTaskInfo* task = nullptr;
  CTWork_Trans_Wipe* work = nullptr;
  const HRESULT h = BeginTransitionTask(cell, u"Wipe", &WipeMove, &WipeDraw, drawPriority, &task, &work);
  if (Failed(h)) return h;
  work->duration = ClampTransitionMs(milliseconds);
  work->elapsed = 0;
  const u32 soft = std::min(softWidth, CTWork_Trans_Wipe::kMaxSoftWidth);
  work->Setup(angle, static_cast<float>(soft));
  AttachTransition(parent, task);
  return hr::Ok;
}

TaskResult WipeMove(CTaskInfo* task) { return StepTransitionTask<CTWork_Trans_Wipe>(task); }

TaskResult WipeDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_Wipe>(task);
  if (!work) return TASK_ERROR;
  CVTexture* old = work->GetOldScreenTexture();
  if (!old) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.SetFullViewport();
  graphics.RestoreDefaultStates();
  // The max keeps the far edge from falling behind the band once the band reaches past travel; the
  // opaque quad then has no area.
  const float d = work->front, d2 = d + work->softWidth, d3 = std::max(work->travel, d2);
  const float steps[3] = {d, d2, d3};
  const u32 colors[3] = {0x00FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const float side = static_cast<float>(old->Size());
  SpriteVertex v[6];
  for (u32 i = 0; i < 6; ++i) {
    const float along = steps[i % 3];
    float x = work->startX + work->dirX * along, y = work->startY + work->dirY * along;
    if (i >= 3) x += work->bandX, y += work->bandY;
    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift makes texels and
    // pixels match.
    v[i] = SpriteVertex{x - 0.5f, y - 0.5f, 0.0f, 1.0f, colors[i % 3], x / side, y / side};
  }
  g::Device* device = graphics.GetDevice();
  SetTransitionGeometryStates(device, kSpriteFvf, old);
  const HRESULT h = device->DrawIndexedPrimitiveUP(g::PrimitiveType::TriangleList, 0, 6, 4, kWipeIndices, v,
                                                   sizeof(SpriteVertex));
  if (Failed(h)) LogHResultError(LW_HERE, h);
  // A bound texture stays referenced by the device, so it is unbound after the draw.
  device->SetTexture(0, nullptr);
  graphics.EndScene();
  return TASK_CONTINUE;
}
