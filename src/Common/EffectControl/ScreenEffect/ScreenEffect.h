#pragma once
// What every screen effect shares: the screen size, the creation of an
// effect task with its work, typed work access inside a procedure, the
// settings gate, the copy of the finished picture into the shared screen
// texture, the scene bracket of the draw procedures, and the tagged state
// records that the adventure part keeps in its save chunk.
//
// Each effect is one task with an empty name and one work object; its
// procedures advance by the frame's elapsed milliseconds and draw over the
// picture the earlier tasks have drawn.
#include "Common/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Types.h"

class CVTexture;
class IRFile;
class IRWFile;

// The back buffer's width and height (1280 x 720 unless a device says otherwise).
i32 EffectScreenWidth();
i32 EffectScreenHeight();

// The frame's elapsed milliseconds, the time of every effect.
u32 EffectFrameTime();

// ---- creation ----------------------------------------------------------------------

// Creates the task in the caller's cell with an empty name and gives it a
// work of class T. On failure traces, deletes what was made and answers null.
template <class T>
T* NewEffectTask(CTaskInfo** cell, CTaskInfo** outTask) {
  *outTask = nullptr;
  CTaskInfo* task = CreateTask(cell, u"");
  if (!task) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  CTaskWorkAlloc<T> alloc;
  T* work = dynamic_cast<T*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc));
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return nullptr;
  }
  *outTask = task;
  return work;
}

// The last steps of every creation: priorities and procedures, shown, then
// attached under the parent. `queuedMain` becomes current after TaskProcNext.
void StartEffectTask(CTaskInfo* task, CTaskInfo* parent, u32 movePriority, u32 drawPriority, TaskProc main,
                     TaskProc draw, TaskProc queuedMain = nullptr);

// The work of an effect inside one of its procedures: a failed access is the
// program's fatal error (the caller answers TASK_ERROR on null).
template <class T>
T* EffectWorkInProc(CTaskInfo* task) {
  T* work = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &work);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return nullptr;
  }
  return work;
}

// ---- drawing -----------------------------------------------------------------------

// The creation flag "obey the setting": the effect draws nothing while the
// player has switched transition effects off (it keeps running unseen).
bool IsEffectGatedOff(bool obeySetting);

// Default states, full viewport (and the default projection when asked),
// then one scene around `draw`. A scene that cannot begin skips the frame:
// the effect keeps running and nothing is drawn.
template <class F>
void DrawEffectScene(bool defaultProjection, F&& draw);

// Full viewport, default states, the boot setting's sampler filters, then a
// copy of the back buffer into level 0 of the texture (traced on failure).
HRESULT CaptureScreenForEffect(CVTexture* texture);

// A draw whose blend slot the device refuses fails alike in every frame: it
// is traced once and not tried again (the effect's drawing did nothing
// anyway), so the trace log does not fill with one record per frame.
class CEffectDrawGuard {
 public:
  bool IsRefused() const { return refused_; }
  // Traces a failed draw; a refused blend slot is remembered.
  void Note(const SourcePos* where, HRESULT h);

 private:
  bool refused_ = false;
};

// ---- state records -----------------------------------------------------------------

// One field of an effect's parameter block, at its own width.
struct EffectRecordField {
  void* data;
  u32 size;
};

// The record: the four tag characters, the fields packed without gaps, and
// the CRC-16 of both stored high byte first. Writing stops at the first
// failing write; reading refuses another tag at once and a CRC that does not
// check after the whole record (both 0x8007049C), and leaves the fields read
// before a failed read in the caller's block.
HRESULT WriteEffectRecord(IRWFile* file, const char* tag, const EffectRecordField* fields, u32 count);
HRESULT ReadEffectRecord(IRFile* file, const char* tag, const EffectRecordField* fields, u32 count);

// Names the fields of a parameter block P in their order.
template <class P, u32 N>
using EffectFieldList = void (*)(P*, EffectRecordField (&)[N]);

// The record of a parameter block (E_INVALIDARG for a null block).
template <class P, u32 N>
HRESULT SaveEffectState(IRWFile* file, const P* params, const char* tag, EffectFieldList<P, N> list) {
  if (!params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  P block = *params;
  EffectRecordField fields[N];
  list(&block, fields);
  return WriteEffectRecord(file, tag, fields, N);
}
template <class P, u32 N>
HRESULT LoadEffectState(IRFile* file, P* params, const char* tag, EffectFieldList<P, N> list) {
  if (!params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  EffectRecordField fields[N];
  list(params, fields);
  return ReadEffectRecord(file, tag, fields, N);
}

// ---- template bodies ---------------------------------------------------------------

namespace screeneffect_detail {
// Prepares the device and begins the scene; false when it cannot begin.
bool BeginEffectScene(bool defaultProjection);
void EndEffectScene();
}  // namespace screeneffect_detail

template <class F>
void DrawEffectScene(bool defaultProjection, F&& draw) {
  if (!screeneffect_detail::BeginEffectScene(defaultProjection)) return;
  draw();
  screeneffect_detail::EndEffectScene();
}
