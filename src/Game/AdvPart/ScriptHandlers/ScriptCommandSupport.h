#pragma once
// What the adventure's command handlers share: passing a failure on,
// the transition-effect setting, and reaching or attaching the thread's
// wait object as its own class.
#include <new>

#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

// Traces a failed call at the caller's position and hands it back, with the
// data file it failed on when it carries one.
inline HRESULT PassFailure(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}
inline Result PassFailure(const SourcePos* where, const Result& r) { return LogResultError(where, r); }

// The player switched transitions and effects off in the settings.
inline bool TransitionEffectsOff() { return (g_SystemInf.GetTransitionFlags(false) & 1) == 0; }

// The thread's wait object as T: E_POINTER when the thread holds none,
// 0x80040204 when it holds one of another class; both traced.
template <class T>
HRESULT CastThreadWork(const SourcePos* where, CScenarioThread* thread, T** out) {
  *out = nullptr;
  IScriptCommandWork* work = thread ? thread->GetWork() : nullptr;
  if (work == nullptr) return TraceLogHr(hr::Pointer, where, kTraceError, u"error");
  T* cast = dynamic_cast<T*>(work);
  if (cast == nullptr) return TraceLogHr(hr::BadCast, where, kTraceError, u"error");
  *out = cast;
  return hr::Ok;
}

// A new wait object of class T handed to the thread (which deletes the one it
// held); E_OUTOFMEMORY, traced, when it cannot be made.
template <class T>
HRESULT AttachThreadWork(const SourcePos* where, CScenarioThread* thread, T** out) {
  T* work = new (std::nothrow) T();
  *out = work;
  if (work == nullptr) return TraceLogHr(hr::OutOfMemory, where, kTraceError, u"error");
  thread->SetWork(work);
  return hr::Ok;
}
