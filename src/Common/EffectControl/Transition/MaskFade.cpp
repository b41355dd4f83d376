// Mask fade transition.
#include "Common/EffectControl/Transition/MaskFade.h"

#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/FaultNotice.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/Trace.h"
#include "platform/gfx/effect/Effect.h"

namespace g = plat::gfx;

namespace {

constexpr const char16_t* kRuleArchive = u"gd.arc";
constexpr const char16_t* kRuleEntry = u"mask.wag";
constexpr const char* kTechnique = "TShader01";
// The part of the rule texture that covers the screen.
constexpr Rect kRuleRect{0, 0, 640, 360};
// Parameters of the effect by the wrapper's numbering.
constexpr u32 kOldScreenSlot = 0, kRuleSlot = 1, kFadeSlot = 0;

bool gShaderUnavailable = false;

// The box of a rule image set that cannot be read: the transitions that
// want it fade the old screen out as a whole.
constexpr FaultNotice kRuleNotice{u"画面切り替えの画像を読み込めませんでした。",
                                  u"画像を使わずに画面を切り替えます。", mb::IconWarning};

// The part of every mask-fade draw before the quad.
bool BeginPlaneDraw(CTWork_Trans_MaskFade* work) {
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return false;
  graphics.SetFullViewport();
  graphics.RestoreDefaultStates();
  work->plane.BindDevice(graphics.GetDevice());
  work->plane.SetBlendNormal();
  work->plane.SetRgb(0xFFFFFF);
  return true;
}

}  // namespace

void SetMaskFadeShaderUnavailable(bool unavailable) { gShaderUnavailable = unavailable; }

CTWork_Trans_MaskFade::~CTWork_Trans_MaskFade() { ReleaseResources(); }

void CTWork_Trans_MaskFade::ReleaseResources() {
  effect.Release();
  if (rule) {
    rule->DetachSystemTexture();
    TheGraphics().ReleaseVideoTexture(rule);
    rule = nullptr;
  }
  ruleSystem.Release();
  plane.Reset();
}

HRESULT MaskFadeInitEffect(CTWork_Trans_MaskFade* work) {
  HRESULT h = gShaderUnavailable ? hr::Fail : work->effect.InitOnGraphics(&TheGraphics());
  if (Failed(h)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return h;
  }
  h = work->effect.LoadFromResource(g::kEffectMaskFade);
  if (Failed(h)) TraceLog(LW_HERE, kTraceError, u"error");
  return h;
}

// The image index of rule 0.
constexpr u32 kNoRuleImage = 0xFFFFFFFFu;

Result LoadMaskRuleImage(CTWork_Trans_MaskFade* work, u32 index) {
  CPartialFile entry;
  if (Result r = OpenArchiveEntry(&entry, kRuleArchive, kRuleEntry, nullptr); Failed(r)) {
    TraceLogHr(r.Code(), LW_HERE, kTraceError, u"%s - File Open Error. (%s - %s)", u"", kRuleArchive, kRuleEntry);
    return r;
  }
  u32 size[2] = {};
  // Rule 0 names no image: the script's mistake, asked of no set.
  const Result r = index == kNoRuleImage ? Result(hr::InvalidArg)
                                         : LoadWagToTexture(&work->ruleSystem, size, entry, index, true, 0, 0,
                                                            kFormatBackBuffer, kRuleEntry, nullptr, 0);
  if (Failed(r)) {
    TraceLogHr(r.Code(), LW_HERE, kTraceError, u"%s - FAILED. Load Error. %s - %s", u"", kRuleArchive, kRuleEntry);
    return r;
  }
  entry.Close();
  CGraphics& graphics = TheGraphics();
  const u32 side = work->ruleSystem.Size();
  HRESULT h = graphics.CreateVideoTexture(&work->rule, side, 1, kFormatBackBuffer, true, kRuleEntry);
  if (Failed(h)) {
    work->rule = nullptr;
    return TraceLogHr(h, LW_HERE, kTraceError, u"%s - Create Texture FAILED. size : %d px (%s)", u"", side,
                      kRuleEntry);
  }
  h = work->rule->AttachSystemTexture(&work->ruleSystem);
  if (Failed(h))
    return TraceLogHr(h, LW_HERE, kTraceError, u"%s - Attach Texture FAILED. size : %d px (%s)", u"", side,
                      kRuleEntry);
  h = work->rule->UpdateFromSystemTexture(true);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"%s - Update FAILED. (%s)", u"", kRuleEntry);
  return hr::Ok;
}

HRESULT CreateTransMaskFadeTask(CTaskInfo** cell, CTaskInfo* parent, u32 milliseconds, u32 ruleImage,
                                u32 drawPriority) {
  CTaskInfo* task = nullptr;
  CTWork_Trans_MaskFade* work = nullptr;
  HRESULT h = BeginTransitionTask(cell, u"MaskFade", &MaskFadeMove, &MaskFadeShaderDraw, drawPriority, &task, &work,
                                  &MaskFadeRelease);
  if (Failed(h)) return h;
  work->duration = ClampTransitionMs(milliseconds);
  work->imageIndex = ruleImage - 1;
  bool plain = Failed(MaskFadeInitEffect(work));
  if (!plain) {
    work->tween.StartMsU(work->duration, 1.0f, -1.0f, 0);
    const Result r = LoadMaskRuleImage(work, work->imageIndex);
    if (Failed(r) && r.Fault()) {
      // A rule image set that cannot be read is told once; this transition
      // and the later ones fade as a whole instead.
      LogResultError(LW_HERE, r);
      TellFaultOnce(kRuleNotice, r);
      work->ReleaseResources();
      plain = true;
    } else if (Failed(r)) {
      // Rule 0, or a texture the device could not make: no file is at
      // fault. (A rule the set lacks is the set's, told as above.)
      LogResultError(LW_HERE, r);
      TaskDelete(task, LW_HERE);
      return r.Code();
    }
  }
  if (plain) {
    // Without the effect the old screen fades out as a whole.
    work->effect.Release();
    work->tween.StartMsU(work->duration, 1.0f, 0.0f, 0);
    task->SetDrawProc(&TransitionFirstDraw, &MaskFadePlainDraw);
  }
  AttachTransition(parent, task);
  return hr::Ok;
}

TaskResult MaskFadeMove(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_MaskFade>(task);
  if (!work) return TASK_ERROR;
  if (work->tween.StepMs(TransitionFrameMs()) == 0) {
    work->ReleaseResources();
    TaskEnd(task);
    task->Hide();
  }
  return TASK_CONTINUE;
}

TaskResult MaskFadeShaderDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_MaskFade>(task);
  if (!work) return TASK_ERROR;
  CVTexture* old = work->GetOldScreenTexture();
  if (!old || !work->rule) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_CONTINUE;
  }
  if (!BeginPlaneDraw(work)) return TASK_CONTINUE;
  const Rect screen = ScreenRect();
  CGsEffect& e = work->effect;
  e.SetFloat(kFadeSlot, work->tween.GetValue());
  e.SetTexture(kOldScreenSlot, old->DeviceTexture());
  e.SetTexture(kRuleSlot, work->rule->DeviceTexture());
  const i32 passes = e.Begin(nullptr, kTechnique);
  for (i32 p = 0; p < passes; ++p) {
    if (Failed(e.BeginPass(static_cast<u32>(p)))) continue;
    work->plane.Draw(0, 0, old, &screen, work->rule, &kRuleRect, 1.0f, 1.0f, 0);
    e.EndPass();
  }
  if (passes >= 0) e.End();
  else TraceLog(LW_HERE, kTraceError, u"error");
  TheGraphics().EndScene();
  return TASK_CONTINUE;
}

TaskResult MaskFadePlainDraw(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_MaskFade>(task);
  if (!work) return TASK_ERROR;
  CVTexture* old = work->GetOldScreenTexture();
  if (!old) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_CONTINUE;
  }
  if (!BeginPlaneDraw(work)) return TASK_CONTINUE;
  g::Device* device = TheGraphics().GetDevice();
  // The default states light transformed vertices, and with no lights that
  // would turn the old screen black: its own colours are wanted.
  device->SetRenderState(g::RS::Lighting, 0);
  work->plane.SetAlpha(static_cast<u8>(static_cast<i32>(work->tween.GetValue() * 255.0f)));
  device->SetTexture(0, old->DeviceTexture());
  const Rect screen = ScreenRect();
  work->plane.Draw(0, 0, old, &screen, nullptr, nullptr, 1.0f, 1.0f, 0);
  TheGraphics().EndScene();
  return TASK_CONTINUE;
}

TaskResult MaskFadeRelease(CTaskInfo* task) {
  auto* work = TransitionWorkAs<CTWork_Trans_MaskFade>(task);
  if (!work) return TASK_ERROR;
  work->ReleaseResources();
  delete work;
  task->SetWork(nullptr);
  return TASK_CONTINUE;
}
