/*
 * Turns script commands into key-frame motions on scene objects and holds the script until a
 * motion or an image load has ended. A motion command reads its cells, builds the frames for one
 * track and passes them to ApplyObjectMotion, which prepares the slot, sets the parameters and
 * starts the module; motions restored from saved bytes share that preparation and start. A wait
 * command puts a work object on the thread and switches it to a step function, which looks its
 * objects up again on each run. The steps share the skip flag, which can cut a motion wait short
 * or make an image load block.
 */
#include "Game/AdvPart/ScriptHandlers/ObjectMotionCommands.h"

#include <new>
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/DynamicCastOrFail.h"
#include "Common/AdvObject/Manager.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectAddressing.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/ui/MessageBox.h"

using namespace AdvObject;

namespace {

// What one motion command animates.
struct MotionCommandTrack {
  // Picks the values that SetTrackValues writes and is also passed on among the motion's flags, so
  // it must agree with the track below.
  u32 flag;
  // Index into a frame's interp and spline arrays.
  MotionTrack track;
};

// The values of the animated track, set into a frame.
struct MotionTarget {
  // The position command fills x and y, the scale command fx and fy; the fields of the other
  // tracks stay zero and are not copied into a frame.
  i32 x = 0, y = 0;
  i16 opacity = 0;
  float fx = 0, fy = 0, angle = 0;
};

// Writes only the members that belong to the flag. An unknown flag leaves the frame as it was.
void SetTrackValues(MotionFrame* f, u32 flag, const MotionTarget& v) {
  switch (flag) {
    case kMotionPosition: f->x = v.x, f->y = v.y; break;
    case kMotionOpacity: f->opacity = v.opacity; break;
    case kMotionScale: f->scaleX = v.fx, f->scaleY = v.fy; break;
    case kMotionRotation: f->rotation = v.angle; break;
    default: break;
  }
}

// The value arrives unsigned but is read as signed, so a negative script value keeps its sign: 50
// gives 0.5, and 0xFFFFFFCE, which is -50, gives -0.5.
void SetSpline(MotionFrame* f, MotionTrack track, u32 hundredths) {
  const float s = static_cast<float>(static_cast<i32>(hundredths)) / 100.0f;
  f->spline[track] = {s, s, s};
}

// Two linear frames without easing, four spline frames with it.
std::vector<MotionFrame> BuildMotionFrames(const MotionCommandTrack& motion, u32 duration, const MotionTarget& v,
                                           u32 easeIn, u32 easeOut) {
  // One nonzero value is enough for the spline form; the other end then gets spline values of 0.
  const bool easing = easeIn != 0 || easeOut != 0;
  std::vector<MotionFrame> f(easing ? 4 : 2);
  f[0].time = 0;
  // The first frame carries no target values, just the flag, so the motion needs no start position
  // from the script.
  f[0].flags = kFrameTakeCurrent;
  if (!easing) {
    f[1].time = duration;
    SetTrackValues(&f[1], motion.flag, v);
    f[1].interp[motion.track] = kInterpLinear;
    return f;
  }
  // With duration 60, easeIn 50 and easeOut 0 the frames fall at 0, 1, 59 and 60. The frame at 1
  // has spline values of 0.5, those at 59 and 60 have 0, and the last two both hold the target.
  f[0].interp[motion.track] = kInterpSpline;
  f[1].time = 1;
  f[1].flags = kFrameTakeCurrent;
  f[1].interp[motion.track] = kInterpSpline;
  SetSpline(&f[1], motion.track, easeIn);
  // The duration must not be 0 here, since the unsigned subtraction would wrap to 0xFFFFFFFF;
  // RunMotionCommand replaces a 0 before it calls.
  f[2].time = duration - 1;
  SetTrackValues(&f[2], motion.flag, v);
  f[2].interp[motion.track] = kInterpSpline;
  SetSpline(&f[2], motion.track, easeOut);
  // The copy takes over the target, the interpolation and the spline values, so only the time has
  // to be changed.
  f[3] = f[2];
  f[3].time = duration;
  return f;
}

// Steps shared by the four motion commands, after their parameters are read.
HRESULT RunMotionCommand(CScenarioThread* thread, bool* advanced, const MotionCommandTrack& motion, u32 bank,
                         u32 localId, u32 motionId, u32 duration, bool relative, const MotionTarget& v, u32 easeIn,
                         u32 easeOut) {
  // A zero duration becomes 3, which puts the four eased frames at 0, 1, 2 and 3.
  if (duration == 0) duration = 3;
  u32 objectId = 0, slot = 0;
  // Motion id 0 is refused here, so these commands do not reach the branch of PrepareMotionSlot
  // that clears all motion slots.
  HRESULT h = CheckMotionTarget(u"", bank, localId, motionId, &objectId, &slot);
  // A bad target or a missing object costs the script just this command: it is logged and the
  // script advances. A failure of ApplyObjectMotion further down is returned instead, without
  // advancing.
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  CObject* object = g_AdvObjectManager.FindObject(objectId);
  if (object == nullptr) {
    LogWithLevel(LW_HERE, nullptr, 0, u"",
                 u"id=%u (type=%u, local-id=%u) の AdvObject は存在していません。\nスクリプトを無視します。\n",
                 objectId, bank, localId);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  std::vector<MotionFrame> frames = BuildMotionFrames(motion, duration, v, easeIn, easeOut);
  const u32 flags = motion.flag | (relative ? kMotionRelative : 0);
  // The frame array belongs to the local vector and is gone once this function returns.
  h = ApplyObjectMotion(&g_AdvObjectManager, object, motionId, flags, static_cast<u32>(frames.size()), frames.data());
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconInformation, u"",
                  u"モーション追加/停止失敗。: id=%u (type=%u, local-id=%u)\n", objectId, bank, localId);
    return h;
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Calls LoadImage on the object at each use and then asks whether the load is still pending. On
// failure it answers false, the same as for a finished load, so the caller has to look at *failure
// before it trusts the answer. *failure is left alone on success.
bool HasPendingLoad(CObject* object, bool block, Result* failure) {
  const Result h = object->LoadImage(block);
  if (Failed(h)) {
    *failure = PassFailure(LW_HERE, h);
    return false;
  }
  return object->IsLoadPending();
}

}  // namespace

// Both checks run before the result is decided, so a command with a bad id and a bad type shows
// both messages. Valid banks are 0 to kBankCount - 1, and local id 0 is refused.
HRESULT CheckObjectTarget(const char16_t* caption, u32 bank, u32 localId) {
  bool bad = false;
  if (localId == 0) {
    LogMessageBox(LW_HERE, nullptr, 0, caption, u"ID の指定が不正です。");
    bad = true;
  }
  if (bank >= kBankCount) {
    LogMessageBox(LW_HERE, nullptr, 0, caption, u"Type の指定が不正です。");
    bad = true;
  }
  if (!bad) return hr::Ok;
  TraceLog(LW_HERE, kTraceError, u"error");
  return hr::Fail;
}

// Goes through all its checks even after one has failed, so that each wrong parameter gets its
// message. Whatever the cause, the result is kHrBadLength; the code from CheckObjectTarget appears
// in the log alone.
HRESULT CheckMotionTarget(const char16_t* caption, u32 bank, u32 localId, u32 motionId, u32* objectId, u32* slot) {
  bool bad = false;
  HRESULT h = CheckObjectTarget(caption, bank, localId);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    bad = true;
  }
  // Only motion ids 1 to 9 have a slot that a motion can fill.
  if (motionId == 0 || motionId > kMotionIdLast) {
    LogMessageBox(LW_HERE, nullptr, 0, caption, u"MotionID の指定が不正です。");
    bad = true;
  }
  const u32 id = MakeAdvObjectId(bank, localId);
  if (id == kNoObjectId) {
    LogMessageBox(LW_HERE, nullptr, 0, u"", u"Type と ID の組み合わせが不正です。");
    bad = true;
  }
  // Written before the result is returned, because ObjectMotionWait looks up the object with these
  // values even when the check failed. Either pointer may be null if the caller does not want the
  // value.
  if (objectId != nullptr) *objectId = id;
  if (slot != nullptr) *slot = motionId + kMotionSlotBase;
  if (!bad) return hr::Ok;
  TraceLog(LW_HERE, kTraceError, u"error");
  return kHrBadLength;
}

// Runs over slots 11 to 20. Motion ids 1 to 9 reach slots 11 to 19, so slot 20 is cleared here
// although no motion id leads to it.
void DeleteObjectMotions(CObject* object) {
  for (u32 slot = kMotionSlotBase + 1; slot <= kMotionSlotLast; ++slot) object->DeleteModuleBySlot(slot);
}

namespace {

// Steps 1-6 of giving an object a motion: the slot's running motion is
// finished, stop requests handled, and the slot's key-frame module found or
// made. *done tells that nothing more is to be done.
HRESULT PrepareMotionSlot(CManager* manager, CObject* object, u32 motionId, u32 flags,
                          CModule_Animation_KeyFrameMotion** out, bool* done) {
  *done = false;
  if (object == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Tested before the flags are looked at, so id 0 clears the slots even when a stop request is
  // set.
  if (motionId == 0) {
    DeleteObjectMotions(object);
    *done = true;
    return hr::Ok;
  }
  if (motionId > kMotionIdLast) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const u32 slot = motionId + kMotionSlotBase;
  CModule* current = object->FindModule(slot);
  // Finished before the slot is emptied or reused. A module of another type in the slot is not
  // finished here.
  if (current != nullptr && current->GetType() == kModuleKeyFrameMotion) current->Finish();
  if (flags & kMotionStopRequest) {
    *done = true;
    // The bits left after removing the stop bit choose the kind of stop: 0x80000001 gives 1 and
    // deletes the module, while 0x80000000 gives 0 and leaves it in the slot, finished by the call
    // above.
    switch (flags & ~kMotionStopRequest) {
      case 1: object->DeleteModuleBySlot(slot); return hr::Ok;
      case 2:
        LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", u"priset オプションは現在未サポートです。\n");
        return hr::NotImpl;
      default: return hr::Ok;
    }
  }
  CModule* module = ReplaceObjectModule(manager, object, slot, kModuleKeyFrameMotion, 0);
  if (module == nullptr) {
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", u"モジュールの作成に失敗しました。\n");
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  HRESULT h = DynamicCastOrFail(module, out);
  // A result that is neither Ok nor negative is turned into hr::Pointer, because the callers test
  // for h < 0 and would otherwise go on with a motion that was not set.
  if (h != hr::Ok) return PassFailure(LW_HERE, h < 0 ? h : hr::Pointer);
  return hr::Ok;
}

// A motion whose time line could not start would stay "running" for ever
// (and a wait on its slot with it): it leaves the slot.
HRESULT StartMotion(CObject* object, CModule_Animation_KeyFrameMotion* motion) {
  HRESULT h = motion->Start();
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", u"モジュール初期化に失敗しました。\n");
    // After this the caller's motion pointer must not be used again; both callers return the
    // result straight away.
    object->DeleteModule(motion);
    return h;
  }
  return hr::Ok;
}

}  // namespace

// Prepares the slot, sets the parameters, then starts the module, in that order. If a later stage
// fails, the module is deleted, and a motion that ran in the slot before is not brought back,
// since PrepareMotionSlot has already finished it.
HRESULT ApplyObjectMotion(CManager* manager, CObject* object, u32 motionId, u32 flags, u32 count,
                          const MotionFrame* frames) {
  CModule_Animation_KeyFrameMotion* motion = nullptr;
  bool done = false;
  HRESULT h = PrepareMotionSlot(manager, object, motionId, flags, &motion, &done);
  if (h < 0 || done) return h;
  KeyFrameMotionParams p;
  // Narrowed to 16 bits, so 65538 would turn into 2. The limit below is therefore tested on the
  // full count, and before SetParams sees the structure.
  p.count = static_cast<u16>(count);
  // The captured bit is removed, so a caller cannot set it through the flags.
  p.flags = flags & ~kMotionCaptured;
  p.frames = const_cast<MotionFrame*>(frames);
  if (count > kMaxMotionFrames || !motion->SetParams(&p, sizeof(p))) {
    object->DeleteModule(motion);
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return StartMotion(object, motion);
}

// Same path as ApplyObjectMotion, but the parameters come from a byte block and the answer is a
// bool. A cleared slot or a handled stop request counts as success, and then the bytes are not
// looked at.
bool ApplyObjectMotionState(CManager* manager, CObject* object, u32 motionId, u32 flags, const u8* bytes, u32 size) {
  CModule_Animation_KeyFrameMotion* motion = nullptr;
  bool done = false;
  HRESULT h = PrepareMotionSlot(manager, object, motionId, flags, &motion, &done);
  if (h < 0) return false;
  if (done) return true;
  if (bytes == nullptr || size > 1024) {
    object->DeleteModule(motion);
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const u8* cursor = bytes;
  u32 remaining = size;
  if (motion->ReadParams(&cursor, &remaining, nullptr) < 0) {
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", u"データロードに失敗しました。\n");
    object->DeleteModule(motion);
    return false;
  }
  // The block has to be used up exactly. If 40 bytes are given and 4 remain after reading, the
  // motion is deleted and the call fails.
  if (remaining != 0) {
    object->DeleteModule(motion);
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return StartMotion(object, motion) >= 0;
}

// ---- Motion commands ----

Result ObjectMotionMove(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  // Cells 0 to 4 have the same meaning in all four motion commands: bank, local id, motion id,
  // duration and relative. Here 5 and 6 are the target position, 7 and 8 the easing at start and
  // end.
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(9);
  if (h < 0) return PassFailure(LW_HERE, h);
  MotionTarget v;
  v.x = p.Value(5), v.y = p.Value(6);
  return RunMotionCommand(thread, advanced, {kMotionPosition, kTrackPosition}, static_cast<u32>(p.Value(0)),
                          static_cast<u32>(p.Value(1)), static_cast<u32>(p.Value(2)), static_cast<u32>(p.Value(3)),
                          p.Value(4) != 0, v, static_cast<u32>(p.Value(7)), static_cast<u32>(p.Value(8)));
}

Result ObjectMotionOpacity(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(6);
  if (h < 0) return PassFailure(LW_HERE, h);
  MotionTarget v;
  // Opacity has no easing cells. The two zeros passed below select the form with two linear
  // frames.
  v.opacity = static_cast<i16>(p.Value(5));
  return RunMotionCommand(thread, advanced, {kMotionOpacity, kTrackOpacity}, static_cast<u32>(p.Value(0)),
                          static_cast<u32>(p.Value(1)), static_cast<u32>(p.Value(2)), static_cast<u32>(p.Value(3)),
                          p.Value(4) != 0, v, 0, 0);
}

Result ObjectMotionScale(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(9);
  if (h < 0) return PassFailure(LW_HERE, h);
  MotionTarget v;
  // Converted without scaling, so a cell of 100 reaches the frame as 100.0.
  v.fx = static_cast<float>(p.Value(5)), v.fy = static_cast<float>(p.Value(6));
  return RunMotionCommand(thread, advanced, {kMotionScale, kTrackScale}, static_cast<u32>(p.Value(0)),
                          static_cast<u32>(p.Value(1)), static_cast<u32>(p.Value(2)), static_cast<u32>(p.Value(3)),
                          p.Value(4) != 0, v, static_cast<u32>(p.Value(7)), static_cast<u32>(p.Value(8)));
}

Result ObjectMotionRotation(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(8);
  if (h < 0) return PassFailure(LW_HERE, h);
  MotionTarget v;
  // Rotation has one target value where move and scale have two, so its easing cells move up to 6
  // and 7.
  v.angle = static_cast<float>(p.Value(5));
  return RunMotionCommand(thread, advanced, {kMotionRotation, kTrackRotation}, static_cast<u32>(p.Value(0)),
                          static_cast<u32>(p.Value(1)), static_cast<u32>(p.Value(2)), static_cast<u32>(p.Value(3)),
                          p.Value(4) != 0, v, static_cast<u32>(p.Value(6)), static_cast<u32>(p.Value(7)));
}

// ---- Waits ----

Result ObjectImageLoadWait(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(3);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u8 bank = static_cast<u8>(p.Value(0));
  const u32 localId = static_cast<u32>(p.Value(1));
  // A missing object is reported but does not stop the command: the step finds nothing pending for
  // it and lets the script advance.
  if (localId != 0) {
    const u32 id = MakeAdvObjectId(bank, localId);
    if (g_AdvObjectManager.FindObject(id) == nullptr) ReportMissingAdvObject(id, bank, localId);
  }
  // The nothrow form is needed for the null test below; plain new would throw instead.
  auto* wait = new (std::nothrow) CQelWork_ObjectImageLoadWait(bank, localId, static_cast<u32>(p.Value(2)));
  if (wait == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  thread->SetWork(wait);
  thread->SetStep(ObjectImageLoadWaitStep, nullptr);
  *advanced = true;  // the step runs at once, in this frame
  return hr::Ok;
}

Result ObjectImageLoadWaitStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  if (thread->GetWork() == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Pointer;
  }
  CQelWork_ObjectImageLoadWait* wait = nullptr;
  HRESULT h = DynamicCastOrFail(thread->GetWork(), &wait);
  if (h != hr::Ok) return PassFailure(LW_HERE, h < 0 ? h : hr::Pointer);
  // Only the low byte of the cell counts, so 0x100 does not block while 1 does. A set skip flag
  // makes the load block as well.
  const bool block = (wait->blocking & 0xFF) != 0 || GetSkipFlag();
  Result failure = hr::Ok;
  bool pending = false;
  if (wait->localId != 0) {
    CObject* object = g_AdvObjectManager.FindObject(MakeAdvObjectId(wait->bank, wait->localId));
    // An object that has gone since the command was read leaves pending false, which ends the
    // wait.
    if (object != nullptr) pending = HasPendingLoad(object, block, &failure);
  } else {
    u32 low = 0, high = 0;
    if (!GetAdvObjectIdRange(wait->bank, &low, &high)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
    }
    // Walks over a copy of the list, so the loop stays valid even if a load changes the manager's
    // own list.
    for (CObject* o : std::vector<CObject*>(g_AdvObjectManager.Objects())) {
      if (!IsAdvObjectIdInRange(o, low, high)) continue;
      // The call stands left of the || on purpose: with the operands swapped, the objects after
      // the first pending one would not get their LoadImage call in this frame.
      pending = HasPendingLoad(o, block, &failure) || pending;
      if (Failed(failure)) break;
    }
  }
  // Has to come before the pending test, because a failed load reports itself as not pending.
  if (Failed(failure)) return failure;
  if (pending) return hr::Ok;  // again next frame
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectMotionWait(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(4);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u32 bank = static_cast<u32>(p.Value(0)), localId = static_cast<u32>(p.Value(1));
  const u8 skippable = static_cast<u8>(p.Value(3) != 0);
  u32 objectId = 0, slot = 0;
  // A failed check is only logged here. It makes the command advance below, even if a module was
  // found.
  const HRESULT check = CheckMotionTarget(u"", bank, localId, static_cast<u32>(p.Value(2)), &objectId, &slot);
  if (check < 0) LogHResultError(LW_HERE, check);
  CObject* object = g_AdvObjectManager.FindObject(objectId);
  CModule* module = object != nullptr ? object->FindModule(slot) : nullptr;
  auto* wait = new (std::nothrow) CQelWork_ObjectMoveWait(objectId, slot, skippable);
  if (wait == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  thread->SetWork(wait);
  if (module == nullptr || check < 0) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  thread->SetStep(ObjectMotionWaitStep, nullptr);
  // The step ignores the skip state for a wait that cannot be skipped. Clearing the flag concerns
  // whatever reads it later, such as ObjectImageLoadWaitStep, which would otherwise block.
  if (!skippable) {
    SetSkipFlag(false);
    return hr::Ok;  // waits from the next frame on
  }
  *advanced = IsScenarioSkipping() || TransitionEffectsOff();
  return hr::Ok;
}

Result ObjectMotionWaitStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CQelWork_ObjectMoveWait* wait = nullptr;
  HRESULT h = DynamicCastOrFail(thread->GetWork(), &wait);
  if (h != hr::Ok) return PassFailure(LW_HERE, h < 0 ? h : hr::Pointer);
  // Looked up by id on each run, since the object or its module may have been deleted while the
  // script waited. In that case the wait simply ends.
  CObject* object = g_AdvObjectManager.FindObject(wait->objectId);
  CModule* module = object != nullptr ? object->FindModule(wait->slot) : nullptr;
  bool finish = false;
  if (wait->skippable) {
    finish = GetSkipFlag() || TransitionEffectsOff();
    // Asked even when finish is already true, so that a request still sets the skip flag, and
    // later steps that read the flag see it.
    const bool requested = IsSkipRequested();
    finish = finish || requested || IsScenarioSkipping();
    if (requested) SetSkipFlag(true);
  }
  if (module != nullptr) {
    if (module->IsRunning() && !finish) return hr::Ok;
    // Reached by a motion that ended by itself as well as by one cut short.
    module->Finish();
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}
