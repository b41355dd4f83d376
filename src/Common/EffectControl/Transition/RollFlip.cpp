// Roll-flip transition.
#include "Common/EffectControl/Transition/RollFlip.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// The card's transforms for a turn of `angle`.
struct CardTransforms {
  xm::Matrix4 projection, view, world;
};
CardTransforms CardTransformsFor(bool verticalAxis, float angle) {
  const float w = static_cast<float>(BackBufferWidth()), h = static_cast<float>(BackBufferHeight());
  const xm::Matrix4 turn = verticalAxis ? xm::RotationY(angle) : xm::RotationX(angle);
  // Negative sizes mirror both axes; at depth 0 one unit is one pixel.
  return CardTransforms{xm::PerspectiveLH(-w / 2, -h / 2, 500.0f, 1500.0f),
                        xm::LookAtLH({0, 0, -1000.0f}, {0, 0, 0}, {0, 1.0f, 0}),
                        xm::Multiply(turn, xm::Translation(0.5f, -0.5f, 0))};
}

// The card of the screen picture turned by `angle` and seen in perspective.
void DrawCard(CVTexture* texture, const CardTransforms& t) {
  CGraphics& graphics = TheGraphics();
  g::Device* device = graphics.GetDevice();
  const float w = static_cast<float>(BackBufferWidth()), h = static_cast<float>(BackBufferHeight());
  const float side = static_cast<float>(texture->Size());
  device->SetTransform(g::TS::Projection, t.projection);
  device->SetTransform(g::TS::View, t.view);
  device->SetTransform(g::TS::World, t.world);
  const float hw = w / 2, hh = h / 2, us = w / side, vs = h / side;
  const CardVertex v[6] = {
      {hw, hh, 0, 0xFFFFFFFFu, 0, vs},   {-hw, hh, 0, 0xFFFFFFFFu, us, vs}, {hw, -hh, 0, 0xFFFFFFFFu, 0, 0},
      {-hw, hh, 0, 0xFFFFFFFFu, us, vs}, {-hw, -hh, 0, 0xFFFFFFFFu, us, 0}, {hw, -hh, 0, 0xFFFFFFFFu, 0, 0},
  };
  SetTransitionGeometryStates(device, kCardFvf, texture);
  const HRESULT r = device->DrawPrimitiveUP(g::PrimitiveType::TriangleList, 2, v, sizeof(CardVertex));
  if (Failed(r)) LogHResultError(LW_HERE, r);
}

// How far inside the card's outer edges a pixel's sample point must lie to
// count as covered: far more than the device's own rounding of the corners
// (float transforms, 1/256 pixel) can move an edge.
constexpr double kCoverMargin = 1.0;
// Rows are taken in runs of this many; a run keeps the columns every one of
// its rows has covered.
constexpr i32 kCoverRunRows = 16;

// The card is drawn opaque where it lands: a picture without alpha of its
// own, sampled without a border colour, onto a screen without alpha.
bool CardIsOpaque(CVTexture* card) {
  g::Device* device = TheGraphics().GetDevice();
  u32 u = 0, v = 0;
  return card->Format() == g::fmt::X8R8G8B8 && Succeeded(device->GetSamplerState(0, g::SS::AddressU, &u)) &&
         Succeeded(device->GetSamplerState(0, g::SS::AddressV, &v)) && u != g::address::Border &&
         v != g::address::Border && DrawsOnOpaqueTarget();
}

// The rows of the screen the card drawn with `t` surely covers, and in each
// run of rows the columns covered in all of them; false when it covers none
// for sure. Only a card that no clip plane cuts counts: its two triangles
// then meet on the very same diagonal, whose pixels the fill rule gives to
// one of the two, so that every pixel inside the card is drawn.
bool CardCoveredRows(const CardTransforms& t, std::vector<CoveredRows>* out) {
  out->clear();
  g::Device* device = TheGraphics().GetDevice();
  g::Viewport vp;
  if (Failed(device->GetViewport(&vp))) return false;
  // The device's own product and per-vertex transform.
  const xm::Matrix4 wvp = xm::Multiply(xm::Multiply(t.world, t.view), t.projection);
  const float hw = static_cast<float>(BackBufferWidth()) / 2, hh = static_cast<float>(BackBufferHeight()) / 2;
  const float corners[4][2] = {{hw, hh}, {-hw, hh}, {-hw, -hh}, {hw, -hh}};  // in order around the card
  double px[4], py[4];
  for (int i = 0; i < 4; ++i) {
    const xm::Vec4 c = xm::Transform({corners[i][0], corners[i][1], 0.0f, 1.0f}, wvp);
    const double x = c.x, y = c.y, z = c.z, w = c.w;
    // Well inside near, far and the guard band: no plane cuts a triangle.
    if (!(w > 1.0 && z > w * 1e-3 && z < w * (1.0 - 1e-3) && std::fabs(x) < w * 100.0 && std::fabs(y) < w * 100.0))
      return false;
    px[i] = vp.x + (x / w + 1.0) * vp.width / 2.0;
    py[i] = vp.y + (1.0 - y / w) * vp.height / 2.0;
  }
  double area = 0;
  for (int i = 0; i < 4; ++i) area += px[i] * py[(i + 1) % 4] - px[(i + 1) % 4] * py[i];
  if (std::fabs(area) < 2.0) return false;
  const double sign = area > 0 ? 1.0 : -1.0;
  // Inside by the margin from edge P->Q, on row y: sign * cross(Q - P, X - P)
  // >= margin * |Q - P|, a bound on x (or on the row as a whole) that is
  // linear in y; over a run of rows the tightest bound is at an end row.
  auto columns = [&](double y, double* lo, double* hi) {
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      const double ex = px[j] - px[i], ey = py[j] - py[i];
      const double a = -sign * ey, b = kCoverMargin * std::hypot(ex, ey) - sign * ex * (y - py[i]);
      if (a > 0) *lo = std::max(*lo, px[i] + b / a);
      else if (a < 0) *hi = std::min(*hi, px[i] + b / a);
      else if (b > 0) *hi = -1e30;
    }
  };
  const i32 top = static_cast<i32>(vp.y), bottom = static_cast<i32>(vp.y + vp.height);
  const i32 left = static_cast<i32>(vp.x), right = static_cast<i32>(vp.x + vp.width);
  for (i32 y0 = top; y0 < bottom; y0 += kCoverRunRows) {
    const i32 y1 = std::min(y0 + kCoverRunRows, bottom);
    double lo = -1e30, hi = 1e30;
    columns(y0, &lo, &hi);
    columns(y1 - 1, &lo, &hi);
    if (!(lo <= hi)) continue;
    const i32 l = static_cast<i32>(std::clamp<double>(std::ceil(lo), left, right));
    const i32 r = static_cast<i32>(std::clamp<double>(std::floor(hi) + 1.0, left, right));
    if (l < r) out->push_back(CoveredRows{y0, y1, l, r});
  }
  return !out->empty();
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
  // The old screen turning away is drawn from its own texture: a copy of
  // the new scene would be read by nothing.
  CVTexture* scene = work->turnIn || !TransitionPassSaving() ? CaptureNewScene() : nullptr;
  CVTexture* old = work->GetOldScreenTexture();
  if (!old) {
    TraceLog(LW_HERE, kTraceError, u"error");
    graphics.EndScene();
    return TASK_CONTINUE;
  }
  const bool vertical = work->verticalAxis != 0;
  if (!work->turnIn) {
    DrawCard(old, CardTransformsFor(vertical, work->angle));
    graphics.EndScene();
    return TASK_CONTINUE;
  }
  const CardTransforms t =
      CardTransformsFor(vertical, static_cast<float>(3.141592653589793 * 0.5 - static_cast<double>(work->angle)));
  // The old screen under the card the new scene makes is drawn over before
  // it is seen: only its strips around the part the card surely covers.
  std::vector<CoveredRows> covered;
  if (scene && TransitionPassSaving() && CardIsOpaque(scene) && CardCoveredRows(t, &covered))
    DrawScreenSpriteAround(old, covered);
  else
    DrawScreenSprite(old, 0, 0, 255);
  if (scene) DrawCard(scene, t);
  graphics.EndScene();
  return TASK_CONTINUE;
}
