/*
 * Draws a copy of the finished screen shifted by offsets that swing with time. CreateShakeTask has
 * Init check the parameters and then starts the task; ShakeMove advances the wave through Step,
 * and ShakeDraw draws at the offsets Step left in the work object. Saving and loading handle the
 * parameter block alone, not a running shake's progress.
 */
#include "Common/EffectControl/ScreenEffect/Shake.h"

#include <cmath>
#include <numbers>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"

HRESULT CTaskWork_Shake::Init(CTaskInfo* owner, CVTexture* screen, const ShakeParams& p, bool obey) {
  if (!owner || !screen) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"shake : no task or screen picture");
  if (p.waveform > kShakeSine) {
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"shake : waveform %u is not 0 to %u", p.waveform,
                      kShakeSine);
  }
  if (p.period < kShakeMinPeriod) {
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"shake : a period of %u ms is below %u ms", p.period,
                      kShakeMinPeriod);
  }
  task = owner;
  texture = screen;
  waveform = p.waveform;
  swingCount = p.swingCount;
  // The minimum period keeps this at 1 or more, as Step divides by it. An odd period loses a
  // millisecond: 101 gives half swings of 50.
  halfPeriod = p.period / 2;
  amplitudeX = p.amplitudeX;
  amplitudeY = p.amplitudeY;
  decay = p.decay != 0;
  obeySetting = obey;
  offsetX = offsetY = 0;
  halfSwings = time = quarters = 0;
  return hr::Ok;
}

bool CTaskWork_Shake::Step(u32 dt) {
  const u32 h = halfPeriod;
  time += dt;
  // One quarter mark a frame at most; at the odd ones (the peaks) time is set
  // back onto the mark so that the peak is shown exactly.
  if (quarters < (2 * time) / h) {
    // With a half period of 50, time 20 and dt 40 make 60, but the peak is still due, so time
    // returns to 25. Another 40 makes 65, which ends the half swing below.
    ++quarters;
    if (quarters & 1) time = quarters * h / 2;
  }
  if (time >= h) {
    // The remainder carries over (65 becomes 15 of 50), and one half swing is counted however long
    // the frame was.
    time %= h;
    ++halfSwings;
    quarters = 0;
    // An endless shake needs only the parity for its direction, so the count stays 0 or 1.
    if (swingCount == 0) halfSwings &= 1;
  }
  const double s = static_cast<double>(time) / h;
  const bool even = (halfSwings & 1) == 0;
  double v;
  if (waveform == kShakeTriangle) {
    const bool rising = time < h / 2;
    if (even)
      v = rising ? 2 * s : 2 * (1 - s);
    else
      v = rising ? -2 * s : 2 * (s - 1);
  } else {
    // Even half swings go to the negative side here, but to the positive side in the triangle.
    v = std::sin((even ? -1.0 : 1.0) * std::numbers::pi * s);
  }
  // With 4 half swings the factors are 1, 0.5, 0.29 and 0.13, then 0 when the count is reached, so
  // the shake ends unshifted.
  if (decay && swingCount > 0) {
    const float factor =
        static_cast<float>(1.0 - std::sqrt(static_cast<double>(halfSwings) / static_cast<double>(swingCount)));
    v *= factor;
  }
  offsetX = static_cast<i32>(amplitudeX * v);
  offsetY = static_cast<i32>(amplitudeY * v);
  return !(swingCount > 0 && halfSwings >= swingCount);
}

HRESULT CTaskWork_Shake::Draw() {
  HRESULT h = CaptureScreenForEffect(texture);
  if (Failed(h)) return h;
  const Rect screen{0, 0, EffectScreenWidth(), EffectScreenHeight()};
  h = DrawTextureSprite(&TheGraphics(), nullptr, offsetX, offsetY, texture, &screen, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                        0xFFFFFF, 255, blendslot::Normal, 0.0f);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT GetShakeWork(CTaskInfo* task, CTaskWork_Shake** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateShakeTask(CTaskInfo** cell, CTaskInfo* parent, const ShakeParams* params, u32 movePriority,
                        u32 drawPriority, bool obeySetting) {
  if (!params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = nullptr;
  CTaskWork_Shake* work = NewEffectTask<CTaskWork_Shake>(cell, &task);
  if (!work) return hr::Fail;
  // Init runs before the task gets its procedures and parent, so a refused parameter only needs
  // the task deleted.
  const HRESULT h = work->Init(task, SharedScreenTexture(), *params, obeySetting);
  if (Failed(h)) {
    TaskDelete(task, LW_HERE);
    return h;
  }
  StartEffectTask(task, parent, movePriority, drawPriority, &ShakeMove, &ShakeDraw);
  return hr::Ok;
}

HRESULT SetShakeSwingCount(CTaskInfo* task, u32 n) {
  CTaskWork_Shake* work = nullptr;
  const HRESULT h = GetShakeWork(task, &work);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  work->swingCount = n;
  // This replaces the decay chosen at creation; halfSwings keeps its value.
  work->decay = n != 0;
  return hr::Ok;
}

TaskResult ShakeMove(CTaskInfo* task) {
  CTaskWork_Shake* work = EffectWorkInProc<CTaskWork_Shake>(task);
  if (!work) return TASK_ERROR;
  if (!work->Step(EffectFrameTime())) TaskEnd(task);
  return TASK_CONTINUE;
}

TaskResult ShakeDraw(CTaskInfo* task) {
  CTaskWork_Shake* work = EffectWorkInProc<CTaskWork_Shake>(task);
  if (!work) return TASK_ERROR;
  if (IsEffectGatedOff(work->obeySetting)) return TASK_CONTINUE;
  DrawEffectScene(false, [&] { work->Draw(); });
  return TASK_CONTINUE;
}

namespace {
constexpr char kShakeTag[] = "SHAK";

// The order and widths are the file layout: 21 bytes here, plus 4 of tag and 2 of CRC. The
// reserved bytes are not stored.
void ShakeFields(ShakeParams* p, EffectRecordField (&f)[6]) {
  f[0] = {&p->amplitudeX, 4};
  f[1] = {&p->amplitudeY, 4};
  f[2] = {&p->period, 4};
  f[3] = {&p->swingCount, 4};
  f[4] = {&p->waveform, 4};
  f[5] = {&p->decay, 1};
}
}  // namespace

HRESULT SaveShakeState(IRWFile* file, const ShakeParams* params) {
  return SaveEffectState(file, params, kShakeTag, &ShakeFields);
}

HRESULT LoadShakeState(IRFile* file, ShakeParams* params) { return LoadEffectState(file, params, kShakeTag, &ShakeFields); }
