/*
 * Runs the back log as a scene of its own over the game's last picture. OpenBackLog pushes the
 * scene task and asks for a copy of the frame; the setup step then builds the background, the
 * shared picture and the list task, and the run step ends the scene when the list task is gone.
 * The loaded picture is kept in a file-wide texture that outlives a single opening. The voice
 * functions at the end replay the voices of a text line.
 */
#include "Common/BackLogControl/BackLog.h"

#include "Common/BackLogControl/BackLogImage.h"
#include "Common/BackLogControl/BackLogWork.h"
#include "Common/BackLogControl/TextHistory.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InterruptBg.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"

namespace {

CSTexture g_LogImage;
bool g_LogImageLoaded = false;

// Ends the task but returns TASK_CONTINUE, so a step can hand its failure over in one return
// statement.
TaskResult Fatal(CTaskInfo* task, const SourcePos* where, const Result& h) {
  LogResultError(where, h);
  ReportFatalError(where, h);
  if (task) task->End();
  return TASK_CONTINUE;
}

}  // namespace

CTWork_RecordInter::~CTWork_RecordInter() {
  // The texture leaves the copy list and the background task made from it is killed before the
  // release, so neither still refers to it when it goes.
  if (screen) RemoveFrameCopyTarget(screen);
  TaskKill(background);
  if (screen) TheGraphics().ReleaseVideoTexture(screen);
  screen = nullptr;
}

HRESULT GetBackLogScreenWork(CTaskInfo* task, CTWork_RecordInter** out) { return TaskGetWorkAs(task, out); }

HRESULT OpenBackLog(CTaskInfo** cell, const u8* byPointer) {
  // One scene push a frame: the caller drops its request as it does for
  // any system screen refused this way.
  if (TaskIsScenePending()) return TraceLogHr(hr::Busy, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_RecordInter> alloc;
  auto* w = task ? static_cast<CTWork_RecordInter*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TaskDelete(task, LW_HERE);
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  task->SetMovePriority(0);
  task->SetDrawPriority(0);
  task->SetMainProc(&BackLogScreenSetupStep, nullptr);
  task->SetDrawProc(&TaskProcContinue, nullptr);
  // From here on the scene exists even if the texture below fails; the setup step then meets the
  // missing screen.
  TaskPushScene(task);
  // A null byPointer counts as 0. The value is copied, so the caller's byte need not outlive this
  // call.
  w->byPointer = byPointer ? *byPointer : 0;
  // The frame drawn at the end of this frame, the game's last picture, lands
  // in this texture. The device copies the back buffer only into video
  // memory, so the copy is a render target in the back buffer's format.
  const auto& pp = TheGraphics().GetPresentParams();
  const u32 edge = NextPowerOfTwo(pp.backBufferWidth, pp.backBufferHeight);
  HRESULT h = TheGraphics().CreateVideoTexture(&w->screen, edge, 1, kFormatBackBuffer, true, u"");
  if (Succeeded(h)) h = AddFrameCopyTarget(w->screen);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

TaskResult BackLogScreenSetupStep(CTaskInfo* task) {
  CTWork_RecordInter* w = nullptr;
  if (HRESULT h = GetBackLogScreenWork(task, &w); Failed(h)) return Fatal(task, LW_HERE, h);
  // Without a screen there is nothing to build the background from, so the scene ends with
  // hr::NotReady.
  if (!w->screen) return Fatal(task, LW_HERE, hr::NotReady);
  if (HRESULT h = CreateInterruptBgTask(&w->background, task, w->screen); Failed(h)) return Fatal(task, LW_HERE, h);
  if (const Result r = LoadBackLogImages(); Failed(r)) return Fatal(task, LW_HERE, r);
  if (HRESULT h = CreateBackLogWorkTask(&w->workTask, task, w->byPointer); Failed(h)) return Fatal(task, LW_HERE, h);
  // Switching the procedure last makes the setup run once; each failure above returns before it.
  task->SetMainProc(&BackLogScreenRunStep, nullptr);
  return TASK_CONTINUE;
}

TaskResult BackLogScreenRunStep(CTaskInfo* task) {
  CTWork_RecordInter* w = nullptr;
  if (HRESULT h = GetBackLogScreenWork(task, &w); Failed(h)) return Fatal(task, LW_HERE, h);
  // The scene root ends with its list; the scene is popped at the frame's end.
  if (!IsTaskActive(w->workTask)) task->End();
  return TASK_CONTINUE;
}

HRESULT CreateBackLogWorkTask(CTaskInfo** cell, CTaskInfo* parent, u8 byPointer) {
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_Record> alloc;
  auto* w = task ? static_cast<CTWork_Record*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!w) {
    TaskDelete(task, LW_HERE);
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  // Init runs before the task gets its procedures and its parent, so a failure only has to delete
  // the task.
  if (HRESULT h = w->Init(task, GetTextHistory(), byPointer); Failed(h)) {
    TaskDelete(task, LW_HERE);
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  task->SetMovePriority(10);
  task->SetDrawPriority(10);
  task->SetMainProc(&BackLogMainProc, nullptr);
  task->SetDrawProc(&BackLogDrawProc, nullptr);
  TaskAttach(parent, task);
  // Reached only when the list task is ready, so a failed opening sends no stop command.
  AdvSound::VoiceCommand(AdvSound::kSoundOpStop, 0, 0, false, 100);
  return hr::Ok;
}

// ---- the picture ----

Result LoadBackLogImages() {
  // Later openings reuse the picture; closing the screen does not release it.
  if (g_LogImageLoaded) return hr::Ok;
  CPartialFile file;
  u32 size[2] = {};
  Result h = OpenArchiveEntry(&file, u"wnd.arc", u"Log.wag", nullptr);
  if (Succeeded(h)) {
    h = CTexture::CreateSystemTexture(&g_LogImage, &TheGraphics(), logimage::kTextureSize, 0);
  }
  // Each stage runs only if the one before succeeded, and the file is closed on both paths.
  if (Succeeded(h)) h = LoadWagToTexture(&g_LogImage, size, file, 0, false, 0, 0, 0, u"Log.wag", nullptr, 0);
  file.Close();
  if (Failed(h)) {
    LogResultError(LW_HERE, h);
    // A failed load may leave a created but unfilled texture, which is dropped here.
    ReleaseBackLogImages();
    return h;
  }
  // Set last, so GetBackLogImageTexture returns null until the picture is complete.
  g_LogImageLoaded = true;
  return hr::Ok;
}

void ReleaseBackLogImages() {
  g_LogImageLoaded = false;
  g_LogImage.Release();
}

CSTexture* GetBackLogImageTexture() { return g_LogImageLoaded ? &g_LogImage : nullptr; }

// ---- voices ----

bool IsBackLogVoicePlaying() { return AdvSound::IsVoicePlaying(0, true); }

i32 PlayVoiceById(u32 voiceId) {
  const u32 bank = SoundIdToFileIndex(voiceId), entry = SoundIdToEntryIndex(voiceId);
  // The flag for the bank is set before the voice setting is checked, so it is set even when that
  // voice is switched off.
  SetGlobalOtherFlag(bank);
  // A switched-off voice gives 1 without sending a play command; otherwise the result is that of
  // VoiceCommand.
  if (!g_SystemInf.IsCharacterVoiceOn(bank)) return 1;
  return AdvSound::VoiceCommand(AdvSound::kSoundOpPlay, static_cast<int>(entry), bank, false, 0);
}

void PlayTextLineVoices(const CTextLine* line) {
  if (!line) return;
  // Results are ignored, so a voice that is switched off does not keep the following ones from
  // being started.
  for (u32 i = 0; i < line->VoiceCount(); ++i) PlayVoiceById(line->Voice(i));
}
