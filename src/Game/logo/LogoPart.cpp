/*
 * Shows the start-up logo on two levels of tasks. On the root task, LogoPartStart creates the
 * child screen task, LogoPartEnd polls it until it is gone, and LogoPartSwitch hands the root over
 * to the title. In the child, LogoTaskMain feeds the frame time to a state machine that turns it
 * into a brightness level, and LogoTaskDraw paints with that level. A skip or the end of the
 * fade-out ends the child, which is all the root waits for. A failing step or drawing is reported
 * as fatal.
 */
#include "Game/logo/LogoPart.h"

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/ScreenHooks.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Game/PartTask.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

namespace LogoPart {

namespace {

constexpr u32 kLogoMovePriority = 100;
constexpr u32 kLogoDrawPriority = 1000;

HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

TaskResult Fatal(const SourcePos* where, const Result& r) {
  ReportFatalError(where, r);
  return TASK_ERROR;
}

// A timed state: the time runs up to `limit` and stops there, so a long
// frame only shortens the state. True once the limit is reached.
bool Advance(u32* elapsed, u32 ms, u32 limit) {
  *elapsed += ms;
  if (*elapsed < limit) return false;
  *elapsed = limit;
  return true;
}

}  // namespace

// ---- the part on the root task ----

CTWork_LogoPart::~CTWork_LogoPart() { TaskKill(logoTask); }

TaskResult LogoPartStart(CTaskInfo* task) {
  CTaskWorkAlloc<CTWork_LogoPart> alloc;
  auto* work = static_cast<CTWork_LogoPart*>(BeginPart(task, 0, alloc));
  if (!work) return TASK_ERROR;
  if (Result r = CreateLogoTask(&work->logoTask, task, kLogoMovePriority, kLogoDrawPriority); Failed(r)) {
    return Fatal(LW_HERE, r);
  }
  task->SetMainProc(&LogoPartEnd, nullptr);
  return TASK_CONTINUE;
}

TaskResult LogoPartEnd(CTaskInfo* task) {
  CTWork_LogoPart* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Fatal(LW_HERE, h);
  // An empty cell means the task was killed, a cleared active flag that it has ended; either one
  // lets the root go on.
  if (!work->logoTask || !(work->logoTask->Flags() & TASK_FLAG_ACTIVE)) {
    work->nextPart = &TitlePartStart;
    task->SetMainProc(&LogoPartSwitch, nullptr);
  }
  return TASK_CONTINUE;
}

TaskResult LogoPartSwitch(CTaskInfo* task) { return SwitchPart(task, &CTWork_LogoPart::nextPart); }

// ---- the logo task ----

Result CreateLogoTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority) {
  return CreatePartScreenTask<CTWrok_Logo>(cell, parent, movePriority, drawPriority);
}

// The body runs before the members are destroyed, so the video texture goes while the picture_
// attached to it still exists.
CTWrok_Logo::~CTWrok_Logo() { ReleaseVideo(); }

void CTWrok_Logo::ReleaseVideo() {
  if (video_) TheGraphics().ReleaseVideoTexture(video_);
  video_ = nullptr;
}

Result CTWrok_Logo::Init(CTaskInfo* task) {
  task_ = task;
  task->SetMainProc(&LogoTaskMain, nullptr);
  task->SetDrawProc(&LogoTaskDraw, nullptr);
  // Drops the texture of an earlier Init, so that a second call does not leak it.
  ReleaseVideo();
  // The logo is the game's first screen: a picture that cannot be read ends
  // the run naming its entry.
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, u"gd.arc", u"logo.png", nullptr); Failed(r)) return LogResultError(LW_HERE, r);
  u32 size[2] = {};
  if (Result r = LoadPngToTexture(&picture_, size, file, 0, 1, nullptr, nullptr); Failed(r)) {
    return LogResultError(LW_HERE, r);
  }
  file.Close();
  CGraphics& g = TheGraphics();
  HRESULT h = hr::Ok;
  if (Failed(h = g.CreateVideoTexture(&video_, picture_.Size(), 1, picture_.Format(), false, u""))) {
    video_ = nullptr;
    return Traced(LW_HERE, h);
  }
  if (Failed(h = video_->AttachSystemTexture(&picture_))) return Traced(LW_HERE, h);
  if (Failed(h = video_->UpdateFromSystemTexture(true))) return Traced(LW_HERE, h);
  level_ = 0;
  skippable_ = false;
  state_ = 1;
  return hr::Ok;
}

HRESULT CTWrok_Logo::SetState(u32 state) {
  if (state >= kStates) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  state_ = state;
  return hr::Ok;
}

HRESULT CTWrok_Logo::Step(u32 ms) {
  switch (state_) {
    case 0:
      break;
    case 1:
      elapsed_ = 0;
      level_ = 0;
      TaskHide(task_);
      state_ = 2;
      break;
    case 2:
      // From this step on the test below the switch can end the task; in state 1, with the task
      // hidden, it cannot.
      skippable_ = true;
      TaskShow(task_);
      state_ = 3;
      break;
    case 3: {
      const bool done = Advance(&elapsed_, ms, kFadeInMs);
      // Advance clamps the time, so the level stays within 0 to 255: 500 ms give 500 * 255 / 1000
      // = 127, and the last step gives exactly 255.
      level_ = elapsed_ * 255 / kFadeInMs;
      if (done) state_ = 4;
      break;
    }
    case 4:
      elapsed_ = 0;
      level_ = 255;
      state_ = 5;
      break;
    case 5:
      if (Advance(&elapsed_, ms, kHoldMs)) state_ = 6;
      break;
    case 6:
      elapsed_ = 0;
      state_ = 7;
      break;
    case 7: {
      const bool done = Advance(&elapsed_, ms, kFadeOutMs);
      if (done) TaskEnd(task_);
      level_ = 255 - elapsed_ * 255 / kFadeOutMs;
      if (done) state_ = 0;
      break;
    }
    default:
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
  }
  // A skip ends the task from whatever state it is in, without running the fade-out.
  if (skippable_ && (g_InputPlus.IsActionPressed(kSkipPressed, 0) || g_InputPlus.IsActionHeld(kSkipHeld, 0))) {
    TaskEnd(task_);
  }
  return hr::Ok;
}

HRESULT CTWrok_Logo::Draw() {
  CGraphics& g = TheGraphics();
  const Rect screen{0, 0, kScreenWidth, kScreenHeight};
  HRESULT h = DrawRectSprite(&g, &screen, 0, 0, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 255, blendslot::Normal);
  if (Failed(h)) return Traced(LW_HERE, h);
  // The position centres the logo: (1280 - 518) / 2 = 381 and (720 - 108) / 2 = 306.
  const Rect source{0, 0, kLogoWidth, kLogoHeight};
  h = DrawTextureSprite(&g, &screen, kLogoX, kLogoY, video_, &source, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 255,
                        blendslot::Normal, 0.0f);
  if (Failed(h)) return Traced(LW_HERE, h);
  // The logo itself is drawn opaque; the black sheet over it makes the fade. Level 0 gives alpha
  // 255, all black, level 127 gives 128, and level 255 leaves the picture clear.
  h = DrawRectSprite(&g, &screen, 0, 0, 1.0f, 1.0f, 0.0f, 0x000000, static_cast<u16>(255 - level_), blendslot::Normal);
  if (Failed(h)) return Traced(LW_HERE, h);
  return hr::Ok;
}

TaskResult LogoTaskMain(CTaskInfo* task) {
  CTWrok_Logo* work = nullptr;
  HRESULT h = TaskGetWorkAs(task, &work);
  if (Succeeded(h)) h = work->Step(g_FrameTimer.cappedElapsed);
  if (Failed(h)) return Fatal(LW_HERE, h);
  return TASK_CONTINUE;
}

TaskResult LogoTaskDraw(CTaskInfo* task) {
  CTWrok_Logo* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Fatal(LW_HERE, h);
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  g.SetFullViewport();
  // A scene that cannot begin costs this frame only.
  if (Failed(g.BeginScene())) return TASK_CONTINUE;
  const HRESULT h = work->Draw();
  // Closes the scene before the result is looked at, so a failed drawing does not leave it open.
  g.EndScene();
  if (Failed(h)) return Fatal(LW_HERE, h);
  return TASK_CONTINUE;
}

}  // namespace LogoPart
