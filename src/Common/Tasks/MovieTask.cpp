/*
 * Plays a movie as a chain of main procedures that replace one another: MovieStart opens and plays
 * it, MovieRunning polls for a skip or the end, and MovieFinish closes the player and ends the
 * task. The work holds just the number and the skip permission. The player itself sits in
 * g_player, shared by the task and the hooks at the end, so the hooks need no task. Releasing the
 * task early also closes the player, through MovieRelease.
 */
#include "Common/Tasks/MovieTask.h"

#include <memory>
#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/Movie2Task.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"
#include "Lib/user/DShowRender.h"
#include "platform/base/Format.h"

namespace {

std::unique_ptr<CDShowRender> g_player;

CTWork_Movie* MovieTaskWorkOf(CTaskInfo* task) {
  CTWork_Movie* work = nullptr;
  const HRESULT h = GetMovieWork(task, &work);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return work;
}

std::u16string MoviePath(const CTWork_Movie& work) {
  return plat::FormatString(u"%smv/mv%04u.bin", GetDataRoot(), work.number);
}

// Opens and runs the movie in the current player; the box names what failed.
Result OpenAndPlay(const CTWork_Movie& work, const char16_t** failure) {
  const std::u16string path = MoviePath(work);
  *failure = kMovieOpenFailedText;
  // A path of kMoviePathChars or more does not reach the player; it fails as InvalidArg and is
  // announced under the open text.
  const Result r = path.size() < kMoviePathChars ? g_player->Open(path.c_str(), IsSoundRunning()) : Result(hr::InvalidArg);
  if (Failed(r)) return r;
  g_player->SetVolume(VolumeToMillibel(g_SystemInf.GetVolume(0)));
  *failure = kMoviePlayFailedText;
  return g_player->Play();
}

}  // namespace

HRESULT GetMovieWork(const CTaskInfo* task, CTWork_Movie** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateMovieTask(CTaskInfo** cell, CTaskInfo* parent, u32 number, bool skippable) {
  if (!cell) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Taken before CreateTask fills the cell: a task that was already there is neither deleted on
  // failure nor attached a second time.
  const bool existing = *cell != nullptr;
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_Movie> alloc;
  auto* work = task ? dynamic_cast<CTWork_Movie*>(TaskAllocWork(task, &MovieRelease, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    if (!existing) TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  work->number = number;
  work->skippable = skippable;
  task->SetMovePriority(kMovieMovePriority);
  task->SetMainProc(&MovieStart, nullptr);
  if (!existing) TaskAttach(parent, task);
  return hr::Ok;
}

TaskResult MovieStart(CTaskInfo* task) {
  CTWork_Movie* work = MovieTaskWorkOf(task);
  if (!work) return TASK_ERROR;
  // An earlier player goes first, whichever task started it, so one player exists at a time.
  CloseMoviePlayer();
  g_player.reset(new (std::nothrow) CDShowRender);
  HRESULT h = g_player ? g_player->SetOwner(GetMainWindow(), Rect{0, 0, 1280, 720}) : hr::OutOfMemory;
  if (Failed(h)) {
    g_player.reset();
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  const char16_t* failure = nullptr;
  // A failure here is announced and the movie skipped, while a failed SetOwner above is fatal. The
  // player must outlive the notice, which asks it for FailedLibrary; MovieFinish closes it on a
  // later move.
  if (const Result r = OpenAndPlay(*work, &failure); Failed(r)) {
    LogHResultError(LW_HERE, r.Code());
    ShowMovieSkipNotice(failure, MoviePath(*work), r, g_player->FailedLibrary());
    task->SetMainProc(&MovieFinish, nullptr);
    return TASK_CONTINUE;
  }
  task->SetMainProc(&MovieRunning, nullptr);
  return TASK_CONTINUE;
}

TaskResult MovieRunning(CTaskInfo* task) {
  CTWork_Movie* work = MovieTaskWorkOf(task);
  if (!work) return TASK_ERROR;
  // While a modal is up, neither the skip input nor the movie's end is acted on; both are tested
  // again on a later move.
  if (TaskIsModalActive()) return TASK_CONTINUE;
  // Tested before the end, so a skip in the movie's last frame leaves without a failure notice.
  if (work->skippable && g_InputPlus.IsActionTriggered(kMovieSkipActions, 0)) {
    if (g_player) g_player->Stop();
    task->SetMainProc(&MovieSkipped, nullptr);
  } else if (!g_player || g_player->IsComplete()) {
    // A player closed from outside has nothing left to play either. A file
    // that broke off played what it had: the player is told of it.
    if (const Result ended = g_player ? g_player->EndFailure() : Result(hr::Ok); Failed(ended))
      ShowMovieSkipNotice(kMoviePlayFailedText, MoviePath(*work), ended);
    if (g_player) g_player->Stop();
    task->SetMainProc(&MovieFinish, nullptr);
  }
  return TASK_CONTINUE;
}

TaskResult MovieSkipped(CTaskInfo* task) {
  task->SetMainProc(&MovieFinish, nullptr);
  return TASK_CONTINUE;
}

TaskResult MovieFinish(CTaskInfo* task) {
  CloseMoviePlayer();
  TaskEnd(task);
  return TASK_CONTINUE;
}

TaskResult MovieRelease(CTaskInfo* task) {
  CTWork_Movie* work = MovieTaskWorkOf(task);
  if (!work) return TASK_ERROR;
  delete work;
  task->SetWork(nullptr);
  CloseMoviePlayer();
  return TASK_CONTINUE;
}

bool IsMoviePlaying() { return g_player && g_player->IsOpen() && g_player->IsRunning(); }

void RestartMoviePlayer() {
  if (g_player && !(g_player->IsOpen() && g_player->IsRunning())) g_player->Play();
}

void StopMoviePlayer() {
  if (g_player && g_player->IsOpen() && g_player->IsRunning()) g_player->Stop();
}

void PauseMoviePlayer() {
  if (g_player) g_player->Suspend();
}

void ResumeMoviePlayer() {
  // A movie that cannot be opened again keeps its failure, which its task
  // tells as the movie's end.
  if (g_player) (void)g_player->Resume();
}

void DrawMoviePlayer() {
  if (!IsMoviePlaying()) return;
  const HRESULT h = g_player->Render(TheGraphics().GetDevice(), g_FrameTimer.cappedElapsed);
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

// Returns at once without a player, so MovieFinish and then MovieRelease can both call it.
void CloseMoviePlayer() {
  if (!g_player) return;
  if (g_player->IsRunning()) g_player->Stop();
  g_player->Release();
  g_player.reset();
}

// Borrowed: the pointer dies with the next CloseMoviePlayer, which MovieStart calls too.
CDShowRender* CurrentMoviePlayer() { return g_player.get(); }
