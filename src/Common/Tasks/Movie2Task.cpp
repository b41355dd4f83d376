#include "Common/Tasks/Movie2Task.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/FaultNotice.h"
#include "Common/ExitError.h"
#include "Common/FaultNotice.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/DsmvUtil.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/MessageBox.h"

namespace {

void RecordMovie(u32 number, u32 mode) {
  if (ILocalSavePrivateData* state = GetCurrentLocalSaveState()) state->SetMovie(number, mode);
}

CTWork_Movie2* Movie2TaskWorkOf(CTaskInfo* task) {
  CTWork_Movie2* work = nullptr;
  const HRESULT h = GetMovie2Work(task, &work);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return work;
}

}  // namespace

void ShowMovieSkipNotice(const char16_t* text, std::u16string_view path, const Result& failure,
                         std::u16string_view library) {
  const FaultNotice notice{text, nullptr, plat::ui::box::IconError};
  if (!library.empty()) {
    std::u16string cause = u"ムービーの再生に使うライブラリ " + std::u16string(library) + u" を読み込めませんでした。";
    if (OutOfMemory(failure)) cause += u"\n" + std::u16string(OutOfMemoryText());
    TellCauseOnce(notice, path, cause);
  } else if (failure == hr::NotImpl) {
    TellCauseOnce(notice, path, u"この環境ではムービーを再生できません。");
  } else {
    TellFaultOnce(notice, failure);
  }
}

CTWork_Movie2::~CTWork_Movie2() {
  if (movie) movie->Destroy();
  movie = nullptr;
  ReleaseMask();
}

void CTWork_Movie2::ReleaseMask() {
  if (mask) {
    mask->DetachSystemTexture();
    TheGraphics().ReleaseVideoTexture(mask);
    mask = nullptr;
  }
  maskSystem.Release();
}

void CTWork_Movie2::Reset() {
  if (movie) movie->Destroy();
  movie = nullptr;
  playing = false;
  task = nullptr;
  ReleaseMask();
}

Result CTWork_Movie2::LoadMask() {
  CPartialFile entry;
  if (Result r = OpenArchiveEntry(&entry, kMovieMaskArchive, kMovieMaskEntry, nullptr); Failed(r)) {
    TraceLogHr(r.Code(), LW_HERE, kTraceError, u"error : %s - %s", kMovieMaskArchive, kMovieMaskEntry);
    return r;
  }
  u32 size[2] = {};
  // The mask works by its alpha: it is kept in the textures' format, which
  // has one (the back buffer's has none).
  if (Result r = LoadWagToTexture(&maskSystem, size, entry, number - 1, true, 0, 0, 0, kMovieMaskEntry, nullptr, 0);
      Failed(r)) {
    TraceLogHr(r.Code(), LW_HERE, kTraceError, u"error : %s", kMovieMaskEntry);
    return r;
  }
  entry.Close();
  CGraphics& graphics = TheGraphics();
  HRESULT h = hr::Ok;
  if (Failed(h = graphics.CreateVideoTexture(&mask, maskSystem.Size(), 1, 0, false, kMovieMaskEntry))) {
    mask = nullptr;
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (Failed(h = mask->AttachSystemTexture(&maskSystem)) || Failed(h = mask->UpdateFromSystemTexture(true)))
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_Movie2::Init(CTaskInfo* t, u32 n, bool skip, bool looping) {
  if (!t) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (playing && movie) movie->Stop();
  playing = false;
  if (movie) movie->Destroy();
  movie = nullptr;
  ReleaseMask();
  task = t;
  HRESULT h = CreateDsMovieObject(&movie);
  if (Failed(h)) {
    movie = nullptr;
    LogHResultError(LW_HERE, h);
    return h;
  }
  number = n;
  // A mask set that cannot be read is told once, and the movie plays
  // unmasked; a mask the device could not take fails the movie as before.
  if (const Result r = LoadMask(); Failed(r)) {
    if (!r.Fault()) return r.Code();
    constexpr FaultNotice kMaskNotice{u"ムービーのマスク画像を読み込めませんでした。",
                                      u"マスクを使わずにムービーを再生します。", mb::IconWarning};
    TellFaultOnce(kMaskNotice, r);
    ReleaseMask();
  }
  skippable = skip;
  loop = looping;
  elapsed = 0;
  t->SetMainProc(&Movie2Start, nullptr);
  t->SetDrawProc(&Movie2Draw, nullptr);
  t->SetMovePriority(kMovie2MovePriority);
  t->SetDrawPriority(kMovie2DrawPriority);
  t->SetDeviceLostProc(&Movie2OnDeviceLost);
  t->SetDeviceResetProc(&Movie2OnDeviceReset);
  t->SetMessageProc(&Movie2OnMessage);
  return Movie2Start(t) == TASK_CONTINUE ? hr::Ok : hr::Fail;
}

HRESULT GetMovie2Work(const CTaskInfo* task, CTWork_Movie2** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateMovie2Task(CTaskInfo** cell, CTaskInfo* parent, u32 number, bool skippable, bool loop) {
  if (!cell) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h;
  if (CTaskInfo* existing = *cell) {
    CTWork_Movie2* work = nullptr;
    // A cell holding another kind of task is the caller's mistake, not a
    // movie that played.
    if (Failed(h = GetMovie2Work(existing, &work))) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    StopMovieTask(existing);
    if (Failed(h = work->Init(existing, number, skippable, loop))) {
      LogHResultError(LW_HERE, h);
      TaskDelete(existing, LW_HERE);
      return h;
    }
  } else {
    CTaskInfo* task = CreateTask(cell, u"");
    CTaskWorkAlloc<CTWork_Movie2> alloc;
    auto* work = task ? static_cast<CTWork_Movie2*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
    if (!work) {
      TraceLog(LW_HERE, kTraceError, u"error");
      TaskDelete(task, LW_HERE);
      return hr::Fail;
    }
    if (Failed(h = work->Init(task, number, skippable, loop))) {
      LogHResultError(LW_HERE, h);
      TaskDelete(task, LW_HERE);
      return h;
    }
    TaskAttach(parent, task);
  }
  // A movie that failed to open has already finished and cleared the words.
  CTWork_Movie2* work = nullptr;
  if (Succeeded(GetMovie2Work(*cell, &work)) && work->task && work->task->MainProc() != &Movie2Finish)
    RecordMovie(number, skippable ? 1 : loop ? 2 : 0);
  return hr::Ok;
}

HRESULT StopMovieTask(CTaskInfo* task) {
  if (!task) return hr::Ok;
  CTWork_Movie2* work = nullptr;
  const HRESULT h = GetMovie2Work(task, &work);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return hr::Ok;
  }
  work->playing = false;
  if (work->movie) work->movie->Stop();
  task->SetMainProc(&Movie2Finish, nullptr);
  return hr::Ok;
}

namespace {

std::u16string Movie2Path(const CTWork_Movie2& work) {
  return plat::FormatString(u"%smv/mv%04u.dat", GetDataRoot(), work.number);
}

}  // namespace

TaskResult Movie2Start(CTaskInfo* task) {
  CTWork_Movie2* work = Movie2TaskWorkOf(task);
  if (!work) return TASK_ERROR;
  const std::u16string path = Movie2Path(*work);
  const Result opened = path.size() < kMoviePathChars
                            ? work->movie->Open(TheGraphics().GetDevice(), TheGraphics().ResolveTextureFormat(0),
                                                path.c_str(), 1, work->loop)
                            : Result(hr::InvalidArg);
  if (Failed(opened)) {
    LogHResultError(LW_HERE, opened.Code());
    ShowMovieSkipNotice(kMovieOpenFailedText, path, opened, work->movie->FailedLibrary());
    task->SetMainProc(&Movie2Finish, nullptr);
    return TASK_CONTINUE;
  }
  work->movie->SetVolume(VolumeToMillibel(g_SystemInf.GetVolume(0)));
  if (const HRESULT h = work->movie->Play(); Failed(h)) {
    LogHResultError(LW_HERE, h);
    ShowMovieSkipNotice(kMoviePlayFailedText, path, h);
    task->SetMainProc(&Movie2Finish, nullptr);
    return TASK_CONTINUE;
  }
  work->playing = true;
  TaskShow(task);
  task->SetMainProc(&Movie2Running, nullptr);
  return TASK_CONTINUE;
}

TaskResult Movie2Running(CTaskInfo* task) {
  CTWork_Movie2* work = Movie2TaskWorkOf(task);
  if (!work) return TASK_ERROR;
  work->elapsed += g_FrameTimer.cappedElapsed;
  work->movie->Update();
  if (TaskIsModalActive()) return TASK_CONTINUE;
  const bool skipped = work->skippable && g_InputPlus.IsActionTriggered(kMovieSkipActions, 0);
  if (skipped || (!work->loop && work->movie->IsFinished())) {
    // A file that broke off played what it had: the player is told of it.
    if (const Result ended = work->movie->EndFailure(); !skipped && Failed(ended))
      ShowMovieSkipNotice(kMoviePlayFailedText, Movie2Path(*work), ended);
    work->playing = false;
    work->movie->Stop();
    task->SetMainProc(&Movie2Finish, nullptr);
  }
  return TASK_CONTINUE;
}

TaskResult Movie2Finish(CTaskInfo* task) {
  RecordMovie(0, 0);
  TaskEnd(task);
  return TASK_CONTINUE;
}

TaskResult Movie2Draw(CTaskInfo* task) {
  CTWork_Movie2* work = Movie2TaskWorkOf(task);
  if (!work) return TASK_ERROR;
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  graphics.SetDefaultProjection();
  plat::gfx::Device* device = graphics.GetDevice();
  if (work->mask && work->mask->DeviceTexture()) device->SetTexture(1, work->mask->DeviceTexture());
  const HRESULT h = DrawDsMovieFrame(device, work->movie, 0, 0);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  device->SetTexture(1, nullptr);
  graphics.EndScene();
  return TASK_CONTINUE;
}

bool Movie2OnDeviceLost(CTaskInfo* task) {
  CTWork_Movie2* work = nullptr;
  HRESULT h = GetMovie2Work(task, &work);
  if (Succeeded(h) && work->movie) h = work->movie->OnDeviceLost();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return Succeeded(h);
}

bool Movie2OnDeviceReset(CTaskInfo* task) {
  CTWork_Movie2* work = nullptr;
  HRESULT h = GetMovie2Work(task, &work);
  if (Succeeded(h) && work->movie) h = work->movie->OnDeviceReset();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return Succeeded(h);
}

int Movie2OnMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_FOCUS) return 0;
  CTWork_Movie2* work = nullptr;
  if (Failed(GetMovie2Work(task, &work)) || !work->playing || !work->movie) return 0;
  if (parameter)
    work->movie->Play();
  else
    work->movie->Stop();
  return 0;
}
