// Scroll and slide transitions.
#include "Common/EffectControl/Transition/Scroll.h"

#include <algorithm>

#include "Common/EffectControl/Transition/CrossFade.h"
#include "Lib/app/Trace.h"

namespace {

// Unit steps on screen axes, x to the right and y downwards, indexed by direction: entry 1 is {1,
// -1}, up and to the right.
constexpr i32 kSlideStep[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

// Both slides share this set-up and the same stepping; they differ only in task name and draw
// routine, which read the offset in opposite senses.
HRESULT CreateSlide(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 direction, u32 drawPriority,
                    const char16_t* name, TaskProc draw) {
  CTaskInfo* task = nullptr;
  CTWork_Trans_Slide* work = nullptr;
  const HRESULT h = BeginTransitionTask(cell, name, &SlideMove, draw, drawPriority, &task, &work);
  if (Failed(h)) return h;
  work->duration = ClampTransitionMs(milliseconds);
  work->elapsed = 0;
  // The mask keeps the index inside the eight entries, so 9 acts as 1.
  const i32* step = kSlideStep[direction & 7];
  // The target is one whole screen away, so a picture placed there is just out of view. On a
  // 1280x720 screen direction 3 gives (1280, 720).
  work->targetX = step[0] * BackBufferWidth();
  work->targetY = step[1] * BackBufferHeight();
  work->offsetX = work->offsetY = 0;
  AttachTransition(parent, task);
  return hr::Ok;
}

}  // namespace

// ---- scroll ----

bool CTWork_Trans_Scroll::Step(u32 ms) {
  elapsed += ms;
  const bool over = elapsed >= duration;
  // Holding elapsed at duration keeps Advance() from passing distance when the last step
  // overshoots.
  if (over) elapsed = duration;
  return over;
}

i32 CTWork_Trans_Scroll::Advance() const {
  // Progress runs from 0 to 65536 for the whole way. The u32 product holds while elapsed is below
  // 65536 ms. With 250 of 1000 ms, p is 16384, and a distance of 720 gives 180 pixels.
  const i32 p = static_cast<i32>(elapsed * 65536u / duration);
  return (p * static_cast<i32>(distance)) >> 16;
}

HRESULT CreateTransScrollTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 direction, u32 distance,
                              u32 drawPriority) {
  CTaskInfo* task = nullptr;
  CTWork_Trans_Scroll* work = nullptr;
  const HRESULT h = BeginTransitionTask(cell, u"Scroll", &ScrollMove, &ScrollDraw, drawPriority, &task, &work);
  if (Failed(h)) return h;
  work->direction = direction & 3;
  // Odd directions are right and left, hence the wider limit. A smaller distance is kept, and the
  // pictures then stop that many pixels along.
  work->distance = std::min<u32>(distance, (work->direction & 1) ? 1280 : 720);
  work->duration = ClampTransitionMs(milliseconds);
  work->elapsed = 0;
  AttachTransition(parent, task);
  return hr::Ok;
}

const char16_t* ScrollDirectionName(u32 direction) {
  static const char16_t* const kNames[4] = {u"up", u"right", u"down", u"left"};
  // Tests the low byte, not the low 2 bits that creation uses: 4 is named "invalid" here yet
  // scrolls up.
  const u32 d = direction & 0xFF;
  return d < 4 ? kNames[d] : u"invalid";
}

TaskResult ScrollMove(CTaskInfo* task) { return StepTransitionTask<CTWork_Trans_Scroll>(task); }

// The new scene has to be captured before the old screen is drawn, because the capture reads the
// current render target. If either picture is missing, the other is still drawn.
void ScrollDrawPair(CTWork_Trans_Scroll* work, i32 nx, i32 ny, i32 ox, i32 oy) {
  // Only the part of the new scene that stays on the screen is read back.
  if (CVTexture* scene = CaptureNewSceneDrawnAt(nx, ny)) DrawScreenSprite(scene, nx, ny, 255);
  if (CVTexture* old = work->GetOldScreenTexture()) DrawScreenSprite(old, ox, oy, 255);
}

// In all four placements the pictures stay edge to edge. On a 720-high screen with a = 180, the
// old screen lies at -180 and ends at 540, where the new scene begins.
void ScrollDrawUp(CTWork_Trans_Scroll* work) {
  const i32 a = work->Advance();
  ScrollDrawPair(work, 0, BackBufferHeight() - a, 0, -a);
}
void ScrollDrawRight(CTWork_Trans_Scroll* work) {
  const i32 a = work->Advance();
  ScrollDrawPair(work, a - BackBufferWidth(), 0, a, 0);
}
void ScrollDrawDown(CTWork_Trans_Scroll* work) {
  const i32 a = work->Advance();
  ScrollDrawPair(work, 0, a - BackBufferHeight(), 0, a);
}
void ScrollDrawLeft(CTWork_Trans_Scroll* work) {
  const i32 a = work->Advance();
  ScrollDrawPair(work, BackBufferWidth() - a, 0, -a, 0);
}

TaskResult ScrollDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_Scroll>(task);
  if (!work) return TASK_ERROR;
  // Ordered by the scrolldir values, which index it directly.
  static void (*const kRoutines[4])(CTWork_Trans_Scroll*) = {&ScrollDrawUp, &ScrollDrawRight, &ScrollDrawDown,
                                                             &ScrollDrawLeft};
  CGraphics& graphics = TheGraphics();
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  if (Succeeded(graphics.BeginScene())) {
    kRoutines[work->direction & 3](work);
    graphics.EndScene();
  }
  return TASK_CONTINUE;
}

// ---- slides ----

bool CTWork_Trans_Slide::Step(u32 ms) {
  const u32 e = elapsed + ms;
  elapsed = e;
  if (e < duration) {
    const i32 p = static_cast<i32>(e * 65536u / duration);
    // The shift rounds towards minus infinity, so negative targets may run a pixel ahead: with p =
    // 65, a target of 1280 gives 1 and -1280 gives -2.
    offsetX = static_cast<i32>((static_cast<i64>(p) * targetX) >> 16);
    offsetY = static_cast<i32>((static_cast<i64>(p) * targetY) >> 16);
    return false;
  }
  // The end position is set outright, so it is exact whatever the last step's length.
  offsetX = targetX;
  offsetY = targetY;
  return true;
}

HRESULT CreateTransSlideInTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 direction,
                               u32 drawPriority) {
  return CreateSlide(cell, parent, milliseconds, direction, drawPriority, u"SlideIn", &SlideInDraw);
}

HRESULT CreateTransSlideOutTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 direction,
                                u32 drawPriority) {
  return CreateSlide(cell, parent, milliseconds, direction, drawPriority, u"SlideOut", &SlideOutDraw);
}

TaskResult SlideMove(CTaskInfo* task) { return StepTransitionTask<CTWork_Trans_Slide>(task); }

TaskResult SlideInDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_Slide>(task);
  if (!work) return TASK_ERROR;
  CVTexture* old = work->GetOldScreenTexture();
  // Checked before BeginScene, so this early return leaves no scene open.
  if (!old) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  CGraphics& graphics = TheGraphics();
  if (Succeeded(graphics.BeginScene())) {
    // The remaining way: the new scene starts a whole screen off on the side the direction names
    // and reaches (0, 0) when offset equals target. Direction 0 therefore enters from above,
    // moving down.
    const i32 x = work->targetX - work->offsetX, y = work->targetY - work->offsetY;
    CVTexture* scene = CaptureNewSceneDrawnAt(x, y);
    // Where the new scene lands, an opaque picture on an opaque screen, the
    // old screen under it is never seen.
    const Rect seen = PictureOnScreen(x, y);
    // Adding x and y turns the visible part from picture into screen coordinates. While the new
    // scene is still wholly off to one side that part is empty, and the old screen is drawn in
    // full.
    if (scene && TransitionPassSaving() && scene->Format() == plat::gfx::fmt::X8R8G8B8 && DrawsOnOpaqueTarget() &&
        seen.left < seen.right)
      DrawScreenSpriteAround(old, {CoveredRows{seen.top + y, seen.bottom + y, seen.left + x, seen.right + x}});
    else
      DrawScreenSprite(old, 0, 0, 255);
    if (scene) DrawScreenSprite(scene, x, y, 255);
    graphics.EndScene();
  }
  return TASK_CONTINUE;
}

// Nothing is captured here: the new scene already stands on the render target, and the old screen
// drawn at the growing offset uncovers it.
TaskResult SlideOutDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_Slide>(task);
  if (!work) return TASK_ERROR;
  CVTexture* old = work->GetOldScreenTexture();
  if (!old) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  CGraphics& graphics = TheGraphics();
  if (Succeeded(graphics.BeginScene())) {
    DrawScreenSprite(old, work->offsetX, work->offsetY, 255);
    graphics.EndScene();
  }
  return TASK_CONTINUE;
}
