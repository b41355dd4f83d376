// Roll-flip transition.
#include "Common/EffectControl/Transition/RollFlip.h"

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Lib/app/Trace.h"

namespace g = plat::gfx;
namespace xm = plat::gfx::xmath;

namespace {

struct CardVertex {
  float x, y, z;
  u32 diffuse;
  float u, v;
};
static_assert(sizeof(CardVertex) == 24);
constexpr u32 kCardFvf = 0x142;  // XYZ | DIFFUSE | TEX1

constexpr u8 kKindAxis[4] = {1, 0, 1, 0};
constexpr u8 kKindTurnIn[4] = {1, 1, 0, 0};
constexpr float kQuarterTurn = 1.5707964f;

// The card of the screen picture turned by `angle` and seen in perspective.
void DrawCard(CVTexture* texture, bool verticalAxis, float angle) {
  CGraphics& graphics = TheGraphics();
  g::Device* device = graphics.GetDevice();
  const float w = static_cast<float>(BackBufferWidth()), h = static_cast<float>(BackBufferHeight());
  const float side = static_cast<float>(texture->Size());
  // Negative sizes mirror both axes; at depth 0 one unit is one pixel.
  device->SetTransform(g::TS::Projection, xm::PerspectiveLH(-w / 2, -h / 2, 500.0f, 1500.0f));
  device->SetTransform(g::TS::View, xm::LookAtLH({0, 0, -1000.0f}, {0, 0, 0}, {0, 1.0f, 0}));
  const xm::Matrix4 turn = verticalAxis ? xm::RotationY(angle) : xm::RotationX(angle);
  device->SetTransform(g::TS::World, xm::Multiply(turn, xm::Translation(0.5f, -0.5f, 0)));
  const float hw = w / 2, hh = h / 2, us = w / side, vs = h / side;
  const CardVertex v[6] = {
      {hw, hh, 0, 0xFFFFFFFFu, 0, vs},   {-hw, hh, 0, 0xFFFFFFFFu, us, vs}, {hw, -hh, 0, 0xFFFFFFFFu, 0, 0},
      {-hw, hh, 0, 0xFFFFFFFFu, us, vs}, {-hw, -hh, 0, 0xFFFFFFFFu, us, 0}, {hw, -hh, 0, 0xFFFFFFFFu, 0, 0},
  };
  SetTransitionGeometryStates(device, kCardFvf, texture);
  const HRESULT r = device->DrawPrimitiveUP(g::PrimitiveType::TriangleList, 2, v, sizeof(CardVertex));
  if (Failed(r)) LogHResultError(LW_HERE, r);
}

}  // namespace

bool CTWork_Trans_RollFlip::Step(u32 ms) {
  u32 e = elapsed + ms;
  const bool over = e >= duration;
  if (over) e = duration;
  elapsed = e;
  angle = static_cast<float>(e) / static_cast<float>(duration) * kQuarterTurn;
  return over;
}

HRESULT CreateTransRollFlipTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 kind, u32 drawPriority) {
  if (kind > 3) kind = 0;
  CTaskInfo* task = nullptr;
  CTWork_Trans_RollFlip* work = nullptr;
  const HRESULT h = BeginTransitionTask(cell, u"RollFlip", &RollFlipMove, &RollFlipDraw, drawPriority, &task, &work);
  if (Failed(h)) return h;
  work->duration = ClampTransitionMs(milliseconds);
  work->elapsed = 0;
  work->angle = 0;
  work->verticalAxis = kKindAxis[kind];
  work->turnIn = kKindTurnIn[kind];
  work->Step(0);
  AttachTransition(parent, task);
  return hr::Ok;
}

TaskResult RollFlipMove(CTaskInfo* task) { return StepTransitionTask<CTWork_Trans_RollFlip>(task); }

TaskResult RollFlipDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_RollFlip>(task);
  if (!work) return TASK_ERROR;
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.SetFullViewport();
  graphics.RestoreDefaultStates();
  graphics.RestoreSamplerFilters(0);
  CVTexture* scene = CaptureNewScene();
  CVTexture* old = work->GetOldScreenTexture();
  if (!old) {
    TraceLog(LW_HERE, kTraceError, u"error");
    graphics.EndScene();
    return TASK_CONTINUE;
  }
  float angle = work->angle;
  CVTexture* card = old;
  if (work->turnIn) {
    DrawScreenSprite(old, 0, 0, 255);
    angle = static_cast<float>(3.141592653589793 * 0.5 - static_cast<double>(work->angle));
    card = scene;
  }
  if (card) DrawCard(card, work->verticalAxis != 0, angle);
  graphics.EndScene();
  return TASK_CONTINUE;
}
