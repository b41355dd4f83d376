/*
 * Creates a task that owns one sub-animation and a parameter block, and gives callers functions to
 * load, play, stop and tune it. Each call first fetches the task's work, which fails for a task of
 * another kind. Changes to the animation go through Modify, so the stored time is evaluated again
 * straight after them. Each frame the move procedure steps a playing animation, evaluates it and
 * runs the small state machine that sets ready; the draw procedure paints only once ready is set.
 * The last two functions save and load the parameter block as a checked record.
 */
#include "Game/AdvPart/Wed/WedObject.h"

#include <cstring>
#include <string>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/FrameTimer.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

constexpr i32 kScreenW = 1280, kScreenH = 720;

// The work of a wed-object task, traced when there is none.
CTWork_AdvWedObject* WorkOf(CTaskInfo* task) {
  CTWork_AdvWedObject* work = nullptr;
  return Failed(GetAdvWedObjectWork(task, &work)) ? nullptr : work;
}

// After each change the animation is evaluated again; only its time is kept.
HRESULT Evaluate(CTWork_AdvWedObject* work) {
  SubAnimValues values{};
  i32 time = work->time;
  const HRESULT h = work->animation.GetValues(&values, &time);
  if (Failed(h)) return PassFailure(LW_HERE, h);
  work->time = time;
  return hr::Ok;
}

// Runs change on the task's work and evaluates the animation only if it succeeded. There is no
// rollback: what change altered before failing stays altered.
template <class Change>
HRESULT Modify(CTaskInfo* task, Change change) {
  CTWork_AdvWedObject* work = nullptr;
  HRESULT h = GetAdvWedObjectWork(task, &work);
  if (Failed(h)) return h;
  h = change(work);
  if (Failed(h)) return h;
  return Evaluate(work);
}

// Stores the floats bit for bit in consecutive words from first on, so 1.0f becomes 0x3F800000.
// The block is edited as a copy and written back whole. first plus the number of values must stay
// within the 18 words.
HRESULT SetFloats(CTaskInfo* task, u32 first, std::initializer_list<float> values) {
  CTWork_AdvWedObject* work = nullptr;
  const HRESULT h = GetAdvWedObjectWork(task, &work);
  if (Failed(h)) return h;
  WedObjectParams p = work->params;
  u32 at = first;
  for (float v : values) std::memcpy(&p.words[at++], &v, sizeof(float));
  work->params = p;
  return hr::Ok;
}

// Only state 1 does work: it sets ready and moves on to 2, where the object rests. Nothing here
// clears ready again, so going back to another state does not stop the drawing.
HRESULT RunState(CTWork_AdvWedObject* work) {
  switch (work->state) {
    case 1:
      work->ready = 1;
      work->state = 2;
      return hr::Ok;
    case 0:
    case 2:
    case 3:
    case 4:
      return hr::Ok;
    default:
      return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
}

}  // namespace

HRESULT GetAdvWedObjectWork(CTaskInfo* task, CTWork_AdvWedObject** out) {
  const HRESULT h = TaskGetWorkAs(task, out);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Builds the task in an order that matters for cleanup: until the work exists the task is simply
// deleted, but once attached to its parent it has to be ended. State 1 is set last, so the first
// move makes the object ready.
HRESULT CreateAdvWedObjectTask(CTaskInfo** cell, CTaskInfo* parent, const AdvWedObjectCreateParams* record) {
  if (!cell || !record || !record->name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = CreateTask(cell, record->name);
  CTaskWorkAlloc<CTWork_AdvWedObject> alloc;
  auto* work =
      task ? dynamic_cast<CTWork_AdvWedObject*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  // A null here means that either the task or its work could not be made; both are reported as out
  // of memory.
  if (!work) {
    TaskDelete(task, LW_HERE);
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  }
  task->SetMovePriority(static_cast<u32>(record->movePriority));
  task->SetDrawPriority(static_cast<u32>(record->drawPriority));
  task->SetMainProc(&AdvWedObjectMove, nullptr);
  task->SetDrawProc(&AdvWedObjectDraw, nullptr);
  task->SetDeviceLostProc(&AdvWedObjectDeviceLost);
  task->SetDeviceResetProc(&AdvWedObjectDeviceReset);
  TaskAttach(parent, task);
  work->valueA = record->valueA;
  work->valueB = record->valueB;
  const std::u16string wed = std::u16string(record->name) + u".wed";
  // The buffer has 261 units including the terminator. A name of 256 units plus the 4 of ".wed"
  // gives 260 and fits; one of 257 gives 261 and is refused.
  if (wed.size() >= kWedNameUnits) {
    TaskEnd(task);
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  }
  std::memcpy(work->wedName, wed.c_str(), (wed.size() + 1) * sizeof(char16_t));
  work->state = 1;
  return hr::Ok;
}

HRESULT AdvWedObjectSetVisible(CTaskInfo* task, bool show) {
  if (!WorkOf(task)) return hr::BadCast;
  if (show) {
    task->Show();
  } else {
    task->Hide();
  }
  return hr::Ok;
}

// The old animation is dropped before the new one is looked for, so a failed load does not bring
// it back. The playing flag is left alone: an object that was playing goes on with the new
// animation.
Result AdvWedObjectLoadAnimation(CTaskInfo* task, const char16_t* name, bool loop) {
  if (!name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTWork_AdvWedObject* work = nullptr;
  HRESULT h = GetAdvWedObjectWork(task, &work);
  if (Failed(h)) return h;
  work->animation.Clear();
  work->animation.SetLoop(loop);
  const std::u16string base = std::u16string(u"anim\\") + name;
  // An archive that cannot say whether it holds the binary form is named
  // as it failed, not read for the text form.
  const Result binaryForm = DataEntryExists(u"o3d.arc", (base + u".dta").c_str(), nullptr);
  if (Failed(binaryForm) && binaryForm != kHrDataNotFound) return PassFailure(LW_HERE, binaryForm);
  const bool binary = Succeeded(binaryForm);
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, u"o3d.arc", (base + (binary ? u".dta" : u".def")).c_str(), nullptr); Failed(r))
    return PassFailure(LW_HERE, r);
  // From here on a failure is the entry's: it is named as the archive's.
  u32 size = 0;
  if (Failed(h = file.GetSize32(&size))) return PassFailure(LW_HERE, file.Refused(h));
  // An empty entry ends before its first statement.
  if (size == 0) return PassFailure(LW_HERE, file.Refused(hr::HandleEof));
  if (Failed(h = work->animation.LoadData(file.GetHandle(), size, binary)))
    return PassFailure(LW_HERE, file.Refused(DefFileFaultCode(h)));
  // Set only after a successful load, because AdvWedObjectLoadAnimationData relies on it to choose
  // how to parse its file.
  work->binary = binary ? 1 : 0;
  return Evaluate(work);
}

// Unlike the load by name, this does not call Clear first. Before any load by name the form is the
// text one, as binary starts at 0.
HRESULT AdvWedObjectLoadAnimationData(CTaskInfo* task, plat::FileHandle file, u32 size, bool loop) {
  return Modify(task, [&](CTWork_AdvWedObject* work) {
    work->animation.SetLoop(loop);
    const HRESULT h = work->animation.LoadData(file, size, work->binary != 0);
    return Failed(h) ? PassFailure(LW_HERE, h) : hr::Ok;
  });
}

// Needs at least one key track; without one the call fails and playing keeps its value.
HRESULT AdvWedObjectPlay(CTaskInfo* task) {
  return Modify(task, [](CTWork_AdvWedObject* work) {
    bool loaded = false;
    for (u32 k = 0; k < kSubAnimKeyCount; ++k) loaded = loaded || work->animation.HasKey(k);
    if (!loaded) return TraceLogHr(hr::Abort, LW_HERE, kTraceError, u"error");
    work->playing = 1;
    return hr::Ok;
  });
}

HRESULT AdvWedObjectStop(CTaskInfo* task) {
  return Modify(task, [](CTWork_AdvWedObject* work) {
    work->playing = 0;
    return hr::Ok;
  });
}

bool AdvWedObjectIsPlaying(CTaskInfo* task) {
  CTWork_AdvWedObject* work = WorkOf(task);
  return work && work->playing;
}

// Goes back to time 0 without touching playing, so a running animation runs on from the start.
HRESULT AdvWedObjectRewind(CTaskInfo* task) {
  return Modify(task, [](CTWork_AdvWedObject* work) { return work->animation.Restart(0); });
}

// Rests the animation at its full length, the same place where the move procedure leaves one that
// has run out.
HRESULT AdvWedObjectStopAtEnd(CTaskInfo* task) {
  return Modify(task, [](CTWork_AdvWedObject* work) {
    work->playing = 0;
    return work->animation.Restart(work->animation.GetLength());
  });
}

HRESULT AdvWedObjectClearAnimation(CTaskInfo* task) {
  return Modify(task, [](CTWork_AdvWedObject* work) {
    work->playing = 0;
    work->animation.Clear();
    return hr::Ok;
  });
}

bool AdvWedObjectIsLoop(CTaskInfo* task) {
  CTWork_AdvWedObject* work = WorkOf(task);
  return work && work->animation.IsLoop();
}

// Answers true for a task without this work, so a caller waiting for the end does not wait on it
// for good.
bool AdvWedObjectIsFinished(CTaskInfo* task) {
  CTWork_AdvWedObject* work = WorkOf(task);
  return !work || work->animation.IsFinished();
}

HRESULT AdvWedObjectGetParams(CTaskInfo* task, WedObjectParams* out) {
  if (!out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTWork_AdvWedObject* work = nullptr;
  const HRESULT h = GetAdvWedObjectWork(task, &work);
  if (Failed(h)) return h;
  *out = work->params;
  return hr::Ok;
}

HRESULT AdvWedObjectSetVectorA(CTaskInfo* task, float x, float y, float z) {
  return SetFloats(task, kWedParamVectorA, {x, y, z});
}
HRESULT AdvWedObjectSetVectorB(CTaskInfo* task, float x, float y, float z) {
  return SetFloats(task, kWedParamVectorB, {x, y, z});
}
HRESULT AdvWedObjectSetScalar(CTaskInfo* task, float value) { return SetFloats(task, kWedParamScalar, {value}); }

// Setting 1 makes the next move set ready and go on to 2; the other accepted values are just held.
HRESULT AdvWedObjectSetState(CTaskInfo* task, u32 state) {
  CTWork_AdvWedObject* work = nullptr;
  const HRESULT h = GetAdvWedObjectWork(task, &work);
  if (Failed(h)) return h;
  if (state >= kWedObjectStateCount) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  work->state = state;
  return hr::Ok;
}

HRESULT AdvWedObjectNoOp1(CTaskInfo*) { return hr::Ok; }
HRESULT AdvWedObjectNoOp2(CTaskInfo*) { return hr::Ok; }
HRESULT AdvWedObjectNoOp3(CTaskInfo*) { return hr::Ok; }
HRESULT AdvWedObjectNoOp4(CTaskInfo*) { return hr::Ok; }

// Steps first and evaluates afterwards, so the stored time belongs to this frame. Evaluation also
// runs while the animation is stopped.
TaskResult AdvWedObjectMove(CTaskInfo* task) {
  CTWork_AdvWedObject* work = WorkOf(task);
  if (!work) return TASK_ERROR;
  CObject3DSubAnimation& a = work->animation;
  if (work->playing) {
    if (Failed(a.Step(g_FrameTimer.cappedElapsed))) return TASK_ERROR;
    // Only an animation that does not loop stops itself; it is then put exactly at its length,
    // whatever the last step overshot.
    if (!a.IsLoop() && a.IsFinished()) {
      work->playing = 0;
      if (Failed(a.Restart(a.GetLength()))) return TASK_ERROR;
    }
  }
  if (Failed(Evaluate(work)) || Failed(RunState(work))) return TASK_ERROR;
  return TASK_CONTINUE;
}

TaskResult AdvWedObjectDraw(CTaskInfo* task) {
  CTWork_AdvWedObject* work = WorkOf(task);
  if (!work) return TASK_ERROR;
  // The fade track only switches the rectangle on; its colour and alpha come from the parameter
  // block, not from the evaluated values.
  if (!work->ready || !work->animation.HasKey(kSubAnimFadeColor)) return TASK_CONTINUE;
  CGraphics& g = TheGraphics();
  // Viewport, projection and states are set anew, since whatever drew before may have changed
  // them.
  g.SetFullViewport();
  g.SetDefaultProjection();
  g.RestoreDefaultStates();
  const Rect screen{0, 0, kScreenW, kScreenH};
  const HRESULT h = DrawRectSprite(&g, &screen, 0, 0, 1.0f, 1.0f, 0.0f, work->params.words[kWedParamColor],
                                   static_cast<u16>(work->params.words[kWedParamAlpha] & 0xFF), blendslot::Normal);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

// The object holds nothing of the device.
bool AdvWedObjectDeviceLost(CTaskInfo*) { return true; }
bool AdvWedObjectDeviceReset(CTaskInfo*) { return true; }

// Bytes are taken out by shifts, so the record is little-endian on any host. Word i starts at 4 +
// 4 * i: word 16 fills bytes 68 to 71 and byte 72 takes what is kept of word 17.
HRESULT WriteAdvWedObjectRecord(IRWFile* stream, const WedObjectParams* params) {
  if (!stream || !params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 bytes[kWedObjectRecordBytes - 2];
  std::memcpy(bytes, kWedObjectRecordTag, 4);
  for (u32 i = 0; i < 17; ++i) {
    for (u32 b = 0; b < 4; ++b) bytes[4 + i * 4 + b] = static_cast<u8>(params->words[i] >> (8 * b));
  }
  // Just the low byte is saved: 0x1FF would come back as 0xFF.
  bytes[72] = static_cast<u8>(params->words[17]);
  u16 crc = 0;
  HRESULT h = stream->WriteCrc16(bytes, sizeof(bytes), &crc);
  if (Failed(h)) return PassFailure(LW_HERE, h);
  // The high byte goes first so that a CRC run over the data and this trailer together ends at 0,
  // which is what the reader tests.
  const u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  if (Failed(h = stream->Write(trailer, 2))) return PassFailure(LW_HERE, h);
  return hr::Ok;
}

// The caller's block is written only after the tag and the CRC have passed; on failure it keeps
// its old contents.
HRESULT ReadAdvWedObjectRecord(IRFile* stream, WedObjectParams* params) {
  if (!stream || !params) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 bytes[kWedObjectRecordBytes];
  u16 crc = 0;
  const HRESULT h = stream->ReadCrc16(bytes, sizeof(bytes), &crc);
  if (Failed(h)) return PassFailure(LW_HERE, h);
  if (std::memcmp(bytes, kWedObjectRecordTag, 4) != 0 || crc != 0) {
    return TraceLogHr(kHrSubAnimBroken, LW_HERE, kTraceError, u"error");
  }
  WedObjectParams p{};
  // The words are put together by OR, which needs p to start zeroed. Bytes 78 56 34 12 give
  // 0x12345678.
  for (u32 i = 0; i < 17; ++i) {
    for (u32 b = 0; b < 4; ++b) p.words[i] |= static_cast<u32>(bytes[4 + i * 4 + b]) << (8 * b);
  }
  p.words[17] = bytes[72];
  *params = p;
  return hr::Ok;
}

}  // namespace AdvPart
