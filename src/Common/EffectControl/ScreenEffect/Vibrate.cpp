/*
 * Creates, steps and draws the two kinds of vibration task and saves or loads the curve's
 * parameters. For the drawn kind, CreateVibrateBTask prepares the wave and starts the rumble,
 * VibrateMove steps the wave by the frame time and ends the task once it has stopped, and
 * VibrateDraw hands the wave's current values to DrawVibrateScreen. The other kind keeps its own
 * phases and amplitudes: VibrateAMove holds full strength for the hold time, then passes the task
 * on to VibrateADecay. Move and draw procedures meet in the task's work object.
 */
#include "Common/EffectControl/ScreenEffect/Vibrate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"

namespace g = plat::gfx;

namespace {

// Forever, as the pad vibration counts it.
constexpr i32 kRumbleForever = -1;
// Half a cycle, since a phase of 0x10000 is one full turn of the table. A longer step would look
// like motion the other way.
constexpr u32 kMaxPhaseStep = 0x8000;

std::array<i32, kVibrateSineEntries> MakeSineTable() {
  std::array<i32, kVibrateSineEntries> t{};
  for (u32 i = 0; i < kVibrateSineEntries; ++i)
    t[i] = static_cast<i32>(std::lround(std::sin(2.0 * std::numbers::pi * i / kVibrateSineEntries) * 65536.0));
  return t;
}
const std::array<i32, kVibrateSineEntries> kSineTable = MakeSineTable();

// Both factors are 16.16, so the product has 32 fraction bits and the shift leaves whole pixels,
// rounded down. With 8 pixels (0x80000), phase 0x4000 reads entry 64 and gives 8; phase 0x2000
// gives 5.65, cut to 5, and its mirror 0xA000 gives -6.
i32 SineTimesAmplitude(u32 phase, u32 amplitude) {
  return static_cast<i32>((static_cast<i64>(kSineTable[(phase >> 8) & 0xFF]) * static_cast<i64>(amplitude)) >> 32);
}

// At 2 cycles per second (0x20000) a 16 ms frame has x = 1048 and moves the phase by 2096. The
// limit is applied in 64 bits, before the cast could cut a large product.
u32 PhaseStep(u32 speed, u32 x) {
  return static_cast<u32>(std::min<u64>((static_cast<u64>(speed) * x) >> 16, kMaxPhaseStep));
}

// Registers the work's rumble with the program's pad vibration.
void StartRumble(CPadVibration* pad) {
  if (!pad->IsAttached()) g_PadVibManager.Add(pad);
  pad->SetMotor(0, kVibrateRumbleStrength, kRumbleForever);
}

}  // namespace

const i32* const VibrateSineTable = kSineTable.data();

HRESULT GetVibrateBWork(CTaskInfo* task, CTaskWork_VibrateB** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateVibrateBTask(CTaskInfo** cell, CTaskInfo* parent, const VibrateWaveParams* params, u32 movePriority,
                           u32 drawPriority, bool obeySetting) {
  // Refused before a task exists, so there is nothing to undo.
  if (!params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = nullptr;
  CTaskWork_VibrateB* work = NewEffectTask<CTaskWork_VibrateB>(cell, &task);
  if (!work) return hr::Fail;
  work->texture = SharedScreenTexture();
  work->obeySetting = obeySetting;
  const HRESULT h = work->wave.Init(params);
  if (Failed(h)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    // The task already exists here and must go, or it would stay behind without procedures.
    TaskDelete(task, LW_HERE);
    return h;
  }
  // Comes after the last step that can fail, so a failed creation never starts the motor.
  StartRumble(&work->pad);
  StartEffectTask(task, parent, movePriority, drawPriority, &VibrateMove, &VibrateDraw);
  return hr::Ok;
}

HRESULT EndVibrate(CTaskInfo* task) {
  CTaskWork_VibrateB* work = nullptr;
  const HRESULT h = GetVibrateBWork(task, &work);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Only changes the wave's limits. The task lives on until VibrateMove sees the decay finish.
  work->wave.Finish();
  return hr::Ok;
}

TaskResult VibrateMove(CTaskInfo* task) {
  CTaskWork_VibrateB* work = EffectWorkInProc<CTaskWork_VibrateB>(task);
  if (!work) return TASK_ERROR;
  // Ending deletes the work, whose rumble leaves the pad vibration with it.
  if (work->wave.Step(EffectFrameTime()) == CVibrateWave::kStopped) TaskEnd(task);
  return TASK_CONTINUE;
}

TaskResult VibrateDraw(CTaskInfo* task) {
  CTaskWork_VibrateB* work = EffectWorkInProc<CTaskWork_VibrateB>(task);
  if (!work) return TASK_ERROR;
  // Only the drawing is skipped: VibrateMove still steps the wave, so the task ends at the same
  // time either way.
  if (IsEffectGatedOff(work->obeySetting)) return TASK_CONTINUE;
  const CVibrateWave& w = work->wave;
  // The draw result is dropped here. DrawVibrateScreen logs its own failures, and one bad frame
  // does not end the task.
  DrawEffectScene(false, [&] { DrawVibrateScreen(w.offsetX, w.offsetY, w.scaleX, w.scaleY, w.rotation, work->texture); });
  return TASK_CONTINUE;
}

HRESULT DrawVibrateScreen(i32 offsetX, i32 offsetY, i32 scaleX, i32 scaleY, i32 rotation, CVTexture* texture) {
  g::Device* device = TheGraphics().GetDevice();
  if (!texture || !device) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Both start as null so that the shared release below can tell which ones were obtained,
  // whichever call failed.
  g::Surface* level = nullptr;
  g::Surface* target = nullptr;
  HRESULT h = texture->GetSurfaceLevel(0, &level);
  if (Succeeded(h)) h = device->GetRenderTarget(0, &target);
  if (Succeeded(h)) {
    // The picture keeps its size in the texture: the copy goes into the
    // texture's top-left rectangle of the render target's size.
    g::SurfaceDesc rt{}, tex{};
    target->GetDesc(&rt);
    level->GetDesc(&tex);
    // The rectangle has to fit both surfaces: a 1280x720 target and a 1024x1024 texture give
    // 1024x720.
    const Rect r{0, 0, static_cast<i32>(std::min(rt.width, tex.width)), static_cast<i32>(std::min(rt.height, tex.height))};
    h = device->StretchRect(target, &r, level, &r, g::filter::None);
  }
  if (target) target->Release();
  if (level) level->Release();
  // Without a fresh copy the texture would hold an older picture, so nothing is drawn.
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const i32 w = EffectScreenWidth(), hgt = EffectScreenHeight();
  const Rect screen{0, 0, w, hgt};
  constexpr float kUnit = 1.0f / 65536.0f;
  // The screen's middle is both the position and the pivot, so zero offsets, scales of 0x10000 and
  // no rotation put the picture back exactly where it was.
  h = DrawTextureSprite(&TheGraphics(), nullptr, w / 2 + offsetX, hgt / 2 + offsetY, texture, &screen, w * 0.5f,
                        hgt * 0.5f, static_cast<float>(scaleX) * kUnit, static_cast<float>(scaleY) * kUnit,
                        static_cast<float>(rotation) * kUnit, 0xFFFFFF, 255, blendslot::Normal, 0.0f);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// ---- the first kind ---------------------------------------------------------------------

void CTaskWork_VibrateA::VibrateAAdvance(u32 x) {
  // The phases may overflow freely: 2^32 is a whole number of cycles, so the table index runs on
  // without a jump.
  phaseX += PhaseStep(speedX, x);
  phaseY += PhaseStep(speedY, x);
  offsetX = SineTimesAmplitude(phaseX, amplitudeX);
  offsetY = SineTimesAmplitude(phaseY, amplitudeY);
}

bool CTaskWork_VibrateA::Decay(u32 x) {
  const auto fall = [x](u32* value, u32 rate) {
    // A rate of 4 pixels per second (0x40000) over 16 ms takes off 4192, about 0.064 pixel. The
    // values are unsigned, so the fall stops at 0 instead of wrapping round.
    const u32 step = static_cast<u32>((static_cast<u64>(rate) * x) >> 16);
    *value = *value > step ? *value - step : 0;
  };
  fall(&amplitudeX, decayX);
  fall(&amplitudeY, decayY);
  // An amplitude above 0 with a decay rate of 0 never falls, and this then stays true for good.
  return amplitudeX != 0 || amplitudeY != 0;
}

// Note the order: decayY comes before decayX, unlike the other pairs.
HRESULT CreateVibrateATask(CTaskInfo** cell, u32 amplitudeX, u32 amplitudeY, u32 speedX, u32 speedY, u32 holdMs,
                           u32 decayY, u32 decayX, u32 movePriority, u32 drawPriority) {
  CTaskInfo* task = nullptr;
  CTaskWork_VibrateA* work = NewEffectTask<CTaskWork_VibrateA>(cell, &task);
  if (!work) return hr::Fail;
  work->amplitudeX = amplitudeX;
  work->amplitudeY = amplitudeY;
  work->speedX = speedX;
  work->speedY = speedY;
  work->holdTime = std::min(holdMs, kVibrateMaxDuration);
  work->decayY = decayY;
  work->decayX = decayX;
  work->offsetX = work->offsetY = 0;
  work->phaseX = work->phaseY = 0;
  work->elapsed = 0;
  StartRumble(&work->pad);
  StartEffectTask(task, nullptr, movePriority, drawPriority, &VibrateAMove, &VibrateADraw);
  return hr::Ok;
}

TaskResult VibrateAMove(CTaskInfo* task) {
  CTaskWork_VibrateA* work = EffectWorkInProc<CTaskWork_VibrateA>(task);
  if (!work) return TASK_ERROR;
  const u32 ms = EffectFrameTime();
  work->elapsed += ms;
  // Affects later calls only; this frame still advances at full amplitude. A hold time of 0
  // switches on the first frame.
  if (work->elapsed >= work->holdTime) task->SetMainProc(&VibrateADecay, nullptr);
  work->VibrateAAdvance(VibrateSeconds(ms));
  return TASK_CONTINUE;
}

TaskResult VibrateADecay(CTaskInfo* task) {
  CTaskWork_VibrateA* work = EffectWorkInProc<CTaskWork_VibrateA>(task);
  if (!work) return TASK_ERROR;
  const u32 x = VibrateSeconds(EffectFrameTime());
  if (!work->Decay(x)) TaskEnd(task);
  work->VibrateAAdvance(x);
  return TASK_CONTINUE;
}

TaskResult VibrateADraw(CTaskInfo*) { return TASK_CONTINUE; }

namespace {
constexpr char kVibrateTag[] = "VIBB";

// Lists the fields in the order of the struct, 13 x 4 = 52 bytes. Saving and loading share this
// list, so changing the order or a size makes existing records read wrongly.
void VibrateFields(VibrateWaveParams* p, EffectRecordField (&f)[13]) {
  f[0] = {&p->amplitudeX, 4};
  f[1] = {&p->amplitudeYDecay, 4};
  f[2] = {&p->amplitudeY, 4};
  f[3] = {&p->amplitudeXDecay, 4};
  f[4] = {&p->scaleX, 4};
  f[5] = {&p->scaleXDecay, 4};
  f[6] = {&p->scaleY, 4};
  f[7] = {&p->scaleYDecay, 4};
  f[8] = {&p->rotation, 4};
  f[9] = {&p->rotationDecay, 4};
  f[10] = {&p->keyRate, 4};
  f[11] = {&p->duration, 4};
  f[12] = {&p->keyCount, 4};
}
}  // namespace

HRESULT SaveVibrateState(IRWFile* file, const VibrateWaveParams* params) {
  return SaveEffectState(file, params, kVibrateTag, &VibrateFields);
}

HRESULT LoadVibrateState(IRFile* file, VibrateWaveParams* params) { return LoadEffectState(file, params, kVibrateTag, &VibrateFields); }
