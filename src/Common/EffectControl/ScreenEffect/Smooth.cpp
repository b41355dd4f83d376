#include "Common/EffectControl/ScreenEffect/Smooth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"
#include "Common/SaveControl/SystemInf.h"
#include "platform/gfx/Device.h"

namespace {
// The source is always the 1280 x 720 screen, whatever the back buffer's size.
constexpr Rect kSmoothSource{0, 0, 1280, 720};

namespace g = plat::gfx;

// The device texture behind the shared screen texture, or null.
g::Texture* SharedDeviceTexture() {
  CVTexture* shared = SharedScreenTexture();
  return shared ? shared->DeviceTexture() : nullptr;
}

// Whether the first pass drawn back from the texture gives the pixels the
// pass left: both without alpha, so the copy reads opaque and covers what
// lies under it, and no alpha of the pass is lost on the way.
bool DrawnBackExactly(g::Device& device, const g::Texture& t) {
  const g::Surface* target = device.BackBufferRaw();
  return target && target->Pixels().Info().a.mask == 0 && t.Level(0)->Pixels().Info().a.mask == 0;
}

// The rows of a texture's first level that a copy of the screen fills.
void CopyScreenRows(const g::Texture& t, std::vector<u8>* out) {
  const g::PixelBuffer& p = t.Level(0)->Pixels();
  const u32 w = std::min<u32>(p.Width(), kSmoothSource.right), h = std::min<u32>(p.Height(), kSmoothSource.bottom);
  const size_t row = static_cast<size_t>(w) * p.Info().bytes;
  out->resize(row * h);
  for (u32 y = 0; y < h; ++y) std::memcpy(out->data() + row * y, p.Row(y), row);
}
}  // namespace

CSmooth::~CSmooth() { Release(); }

HRESULT CSmooth::Create(u32 level) {
  if (level == 0 || level > kMaxLevel) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  level_ = 0;
  batch_.Release();
  kept_ = {};
  const HRESULT h = batch_.Create(2 * level);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  level_ = level;
  return hr::Ok;
}

void CSmooth::Release() {
  level_ = 0;
  batch_.Release();
  kept_ = {};
}

HRESULT CSmooth::Draw(u32 step, u32 alpha) {
  if (level_ == 0) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  const u32 a16 = alpha & 0xFFFF;
  if (step == 0 || a16 == 0 || g_SystemInf.GetScreenEffectFlags(false) == 0) return hr::Ok;
  const u32 a = std::min<u32>(a16, 255);
  const i32 d = static_cast<i32>(step);
  // A still picture under the blur (a scene waiting for the player, the
  // backlog over it) gives the same first pass every frame: it is drawn
  // back from where the last second copy left it, and the frame stays
  // unchanged for the device to leave out.
  g::Device* device = TheGraphics().GetDevice();
  const g::Texture* shared = SharedDeviceTexture();
  const bool asBefore = device && device->PictureAsWhenLastAsked(this);
  const bool reuse = asBefore && kept_.valid && shared && kept_.texture == shared &&
                     kept_.version == shared->Version() && kept_.step == step && kept_.alpha == a &&
                     DrawnBackExactly(*device, *shared);
  HRESULT h = hr::Ok;
  if (reuse && !g::RedrawCheck()) {
    h = DrawFirstPassBack();
    if (Succeeded(h)) {
      // The states the second copy would have left the pass.
      TheGraphics().SetFullViewport();
      TheGraphics().RestoreDefaultStates();
      TheGraphics().RestoreSamplerFilters(0);
      h = BlurPass(0, d, a);
    }
    if (Failed(h)) {
      kept_.valid = false;
      LogHResultError(LW_HERE, h);
    }
    return h;
  }
  // The check mode blurs all the same and compares the first pass with
  // the kept one.
  std::vector<u8> keptPixels;
  if (reuse) CopyScreenRows(*shared, &keptPixels);
  kept_.valid = false;
  h = CaptureScreenForEffect(SharedScreenTexture());
  if (Succeeded(h)) h = BlurPass(d, 0, a);
  if (Succeeded(h)) h = CaptureScreenForEffect(SharedScreenTexture());
  if (Succeeded(h) && reuse) {
    std::vector<u8> now;
    CopyScreenRows(*shared, &now);
    if (now != keptPixels)
      g::ReportRedrawMismatch("a blur's first pass kept from an unchanged picture differs from the one made");
  }
  const g::Texture* after = SharedDeviceTexture();
  if (Succeeded(h) && after) kept_ = {true, after, after->Version(), step, a};
  if (Succeeded(h)) h = BlurPass(0, d, a);
  if (Failed(h)) {
    kept_.valid = false;
    LogHResultError(LW_HERE, h);
  }
  return h;
}

HRESULT CSmooth::DrawFirstPassBack() {
  // Drawn whole over the picture: the texture's copy of an opaque screen
  // reads opaque, so every pixel becomes the kept one.
  TheGraphics().SetFullViewport();
  TheGraphics().RestoreDefaultStates();
  TheGraphics().RestoreSamplerFilters(0);
  batch_.Clear();
  batch_.SetBlendMode(blendslot::Normal);
  batch_.SetTexture(SharedScreenTexture());
  batch_.Add(0, 0, &kSmoothSource, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 255);
  const HRESULT h = batch_.Draw(&TheGraphics(), nullptr);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

u32 CSmooth::CopyOpacity(u32 k, u32 level, u32 alpha) {
  const float q = static_cast<float>(k) / static_cast<float>(2 * level + 2);
  const i32 a = static_cast<i32>(alpha);
  return static_cast<u32>(a - static_cast<i32>(std::pow(static_cast<double>(q), 0.24) * a));
}

HRESULT CSmooth::BlurPass(i32 dx, i32 dy, u32 alpha) {
  batch_.Clear();
  batch_.SetBlendMode(blendslot::Normal);
  batch_.SetTexture(SharedScreenTexture());
  u32 k = 1;
  for (u32 i = 1; i <= level_; ++i) {
    // Opacity falls with each copy added, on both sides alike.
    for (const i32 sign : {1, -1}) {
      const i32 n = static_cast<i32>(i) * sign;
      batch_.Add(n * dx, n * dy, &kSmoothSource, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF,
                 static_cast<u16>(CopyOpacity(k++, level_, alpha)));
    }
  }
  const HRESULT h = batch_.Draw(&TheGraphics(), nullptr);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CTaskWork_Smooth::Init(CTaskInfo* owner, u32 level, u32 blurStep, u32 blurAlpha) {
  if (!owner) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  task = nullptr;
  step = alpha = 0;
  smooth.Release();
  task = owner;
  owner->SetMainProc(&SmoothMove, nullptr);
  owner->SetDrawProc(&SmoothDraw, nullptr);
  const HRESULT h = smooth.Create(level);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  step = blurStep;
  alpha = blurAlpha;
  return hr::Ok;
}

void CTaskWork_Smooth::Reset() {
  task = nullptr;
  step = alpha = 0;
  smooth.Release();
}

HRESULT GetSmoothWork(CTaskInfo* task, CTaskWork_Smooth** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateSmoothTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority,
                         const SmoothParams* params) {
  if (!params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = nullptr;
  CTaskWork_Smooth* work = NewEffectTask<CTaskWork_Smooth>(cell, &task);
  if (!work) return hr::Fail;
  task->SetMovePriority(movePriority);
  task->SetDrawPriority(drawPriority);
  const HRESULT h = work->Init(task, params->level, params->step, params->alpha);
  if (Failed(h)) {
    TaskDelete(task, LW_HERE);
    return h;
  }
  StartEffectTask(task, parent, movePriority, drawPriority, &SmoothMove, &SmoothDraw);
  return hr::Ok;
}

TaskResult SmoothMove(CTaskInfo* task) {
  return EffectWorkInProc<CTaskWork_Smooth>(task) ? TASK_CONTINUE : TASK_ERROR;
}

TaskResult SmoothDraw(CTaskInfo* task) {
  CTaskWork_Smooth* work = EffectWorkInProc<CTaskWork_Smooth>(task);
  if (!work) return TASK_ERROR;
  DrawEffectScene(true, [&] { work->smooth.Draw(work->step, work->alpha); });
  return TASK_CONTINUE;
}

namespace {
constexpr char kSmoothTag[] = "SMTH";

void SmoothFields(SmoothParams* p, EffectRecordField (&f)[3]) {
  f[0] = {&p->level, 4};
  f[1] = {&p->step, 4};
  f[2] = {&p->alpha, 4};
}
}  // namespace

HRESULT SaveSmoothState(IRWFile* file, const SmoothParams* params) {
  return SaveEffectState(file, params, kSmoothTag, &SmoothFields);
}

HRESULT LoadSmoothState(IRFile* file, SmoothParams* params) { return LoadEffectState(file, params, kSmoothTag, &SmoothFields); }
