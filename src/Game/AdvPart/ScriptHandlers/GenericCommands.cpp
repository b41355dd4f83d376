/*
 * Runs the script commands that steer the game around the text: waits, settings, saves, movies,
 * the staff roll, unlocks and the ends of an adventure. A handler reads its cells through a
 * CParamCtrl3, acts on the adventure work or the save data, then either advances the script or
 * sets a step that later frames run until a wait is over. The two save commands share the
 * g_clearSave variables: the command fills them, SaveWindowStep moves the thread on and opens the
 * window, and AfterSaveWindowStep cleans up. Failures travel back as negative results, while
 * several handlers only log a bad script value and go on. InstallGenericCommands ties the handlers
 * to their opcodes.
 */
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"

#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/Movie2Task.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/CommandRows.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

// The same number as the optional query dialog's confirm setting, so a script can ask through
// ApsGetSetting whether that question would be shown.
constexpr u32 kConfirmQuestion16 = 16;

// Null until SetStaffRoleStart fills it; CallStaffRoleStart checks it before the call.
StaffRoleStartProc g_staffRoleStart = nullptr;
bool g_staffRoleTraced = false;

constexpr u32 kMaxPermission = 3;
constexpr u32 kMaxMotor = 1;
constexpr i32 kMaxStrength = 10;
constexpr u32 kFullStrength = 65535;
constexpr i32 kStrengthDivisor = 11;  // as the game has always divided: 10 gives 59577
constexpr u32 kMovieLoop = 2;

// The save request of the cleared-data save and of the save window the
// script opens, with the question's answer and the cleared-data mark.
SaveDataWindowRequest g_clearSaveRequest;
// 1 means save, and any other value means no save. It lives outside the handlers because the
// question gets its address and SaveWindowStep reads it after the command has returned.
i32 g_clearSaveAnswer = 1;
bool g_clearSaveMark = false;
constexpr u32 kSaveRequestFlags = savewin::Capture | 0x2;
constexpr char16_t kClearSaveTitle[] = u"クリアデータ";

// Fetches the command's one cell.
HRESULT FetchOne(CParamCtrl3* p) {
  // The skip state is brought up to date before the cells are read, so callers of this helper do
  // not call UpdateScenarioSkip themselves.
  UpdateScenarioSkip();
  const HRESULT h = p->Fetch(1);
  return h < 0 ? PassFailure(LW_HERE, h) : hr::Ok;
}

// The frame of a command on the adventure: the skip state, the adventure
// work and the command's cells.
HRESULT BeginAdvCommand(CTaskInfo* task, u32 cells, CTWork_Adventure** adv, CParamCtrl3* p) {
  // The caller owns `p` and may read its cells only after this has succeeded; `adv` is looked up
  // first, so a failure there leaves the cells unread.
  UpdateScenarioSkip();
  HRESULT h = GetAdventureWork(task, adv);
  if (h < 0) return h;
  if ((h = p->Fetch(cells)) < 0) return PassFailure(LW_HERE, h);
  return hr::Ok;
}

// "rv" = value; a scenario without "rv" is a broken run.
HRESULT SetRv(i32 value) {
  // Handlers call this before they advance, so a missing "rv" stops the command instead of letting
  // the script go on with an old answer.
  i32* rv = FindScenarioVariable(u"rv");
  if (!rv) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  *rv = value;
  return hr::Ok;
}

// The staff roll's scene has closed and the adventure runs again.
Result AfterStaffRoll(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  // Undoes the Suspend(true) of ApsStaffRoll. The variable "bStaffRolePassed" is optional: a
  // scenario without it goes on all the same, unlike one without "rv".
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  if ((h = adv->Resume(true)) < 0) return PassFailure(LW_HERE, h);
  if (i32* passed = FindScenarioVariable(u"bStaffRolePassed")) *passed = 1;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Runs when the script's save window has closed, before the command behind
// the save command: the new-game mark is given up (it was for that window's
// save only), and "back to the title" chosen in the window ends the
// adventure for the title as the button row's save window does.
Result AfterSaveWindowStep(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  // Dropped ahead of the mode check, so that both ways out of the window, back to the title or on
  // with the script, leave without the mark.
  adv->DropNewGameMark();
  // SaveWindowStep set the mode to ModeSave before it opened the window, so ModeTitle here is a
  // choice made since then.
  if (g_clearSaveRequest.mode == savewin::ModeTitle) {
    // Parked first, so that no further script command runs on this thread while the adventure is
    // ending.
    thread->SetStep(&ParkedThreadStep, nullptr);
    adv->RequestEnd();
    return hr::Ok;
  }
  // Goes on to the step SaveWindowStep handed over as the second argument of SetStep, which is the
  // command behind the save command. The advanced flag lets it run without waiting for another
  // frame.
  if ((h = thread->AdvanceStep()) < 0) return PassFailure(LW_HERE, h);
  *advanced = true;
  return hr::Ok;
}

// The save window opens after the thread has moved on, so that the save
// holds the position behind the command.
Result SaveWindowStep(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  // Serves both save commands. Each way out that opens no window drops the new-game mark itself,
  // because AfterSaveWindowStep will not run then.
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  // This has to come before the window opens and before thread->Step() is read below. Otherwise
  // the save would hold the save command itself, and the step kept for later would be this one
  // again.
  if ((h = ScenarioNextCommand(thread, nullptr, 0)) < 0) {
    adv->DropNewGameMark();
    return PassFailure(LW_HERE, h);
  }
  // The thread already stands behind the command, so a refused save needs nothing more than giving
  // up the mark.
  if (g_clearSaveAnswer != 1) {
    adv->DropNewGameMark();
    return hr::Ok;
  }
  // Starts from a fresh request, since the variable still holds the mode and flags of the save
  // before.
  g_clearSaveRequest = SaveDataWindowRequest{};
  g_clearSaveRequest.mode = savewin::ModeSave;
  // Only the cleared-data command sets g_clearSaveMark, so a window the script opens by
  // ApsOpenSaveWindow goes without the ClearSave flag.
  g_clearSaveRequest.flags = kSaveRequestFlags | (g_clearSaveMark ? savewin::ClearSave : 0);
  if ((h = StartSaveDataWindowInter(&g_clearSaveRequest)) < 0) {
    adv->DropNewGameMark();
    return PassFailure(LW_HERE, h);
  }
  // The window's scene is pushed at the end of this frame; the command
  // behind this one runs once it has been popped again.
  thread->SetStep(&AfterSaveWindowStep, thread->Step());
  return hr::Ok;
}

// Moves on without the advanced flag: the next command runs next frame.
HRESULT NextCommandNextFrame(const SourcePos* where, CScenarioThread* thread) {
  // `where` is the caller's position, so a failure is traced to the step that asked and not to
  // this helper.
  const HRESULT h = ScenarioNextCommand(thread, nullptr, 0);
  return h < 0 ? PassFailure(where, h) : hr::Ok;
}

// Runs once a frame after ApsClickWait until something ends the wait. The system buttons get the
// frame first; only if they leave it alone are skip and auto looked at.
Result ClickWaitStep(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  CQelWork_Button* w = nullptr;
  // The cast is tried only when the adventure was found, so the one check below reports whichever
  // of the two failed first.
  if (h >= 0) h = CastThreadWork(LW_HERE, thread, &w);
  if (h < 0) {
    ReportFatalError(LW_HERE, h);
    return h;
  }
  const ScenarioFrameInput in = GetScenarioFrameInput();
  adv->SetTextPhase(0);
  HRESULT status = hr::Ok;
  // When a system function took the frame, ClickWaitStep is handed over as the step to resume, so
  // the wait goes on afterwards.
  if (OfferWaitFrameToSystem(adv, thread, advanced, &ClickWaitStep, &status)) return status;
  bool byInput = false;
  const bool go = IsSkipInEffect(&byInput) || GetScenarioAutoMode() || GetScenarioSkipMode();
  // True for a key held over from an earlier frame, false in the frame it goes down. With held and
  // pressed both set the result is false; with held alone it is true.
  const bool fastForwardHeld = (in.held & skipinput::FastForward) && !(in.pressed & skipinput::FastForward);
  // With a cell of 0, a fast-forward key still held from the text before cannot run through this
  // wait; a fresh press gets past this line.
  if (!w->allowAutoSkip && fastForwardHeld) return hr::Ok;
  if (!go) return hr::Ok;
  // Takes back the state that ApsClickWait and OfferWaitFrameToSystem set, before the next command
  // starts.
  adv->SetClickWait(false);
  return NextCommandNextFrame(LW_HERE, thread);
}

// Polls the movie's task and stays on the command while it is active. Clearing movieFlag matches
// the 1 that ApsMoviePlay set for a movie that is waited for.
Result MovieEndStep(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  CTWork_Adventure* adv = nullptr;
  if (const HRESULT h = GetAdventureWork(task, &adv); h < 0) return h;
  if (IsTaskActive(adv->movieTask)) return hr::Ok;
  adv->movieFlag = 0;
  return NextCommandNextFrame(LW_HERE, thread);
}

}  // namespace

bool OfferWaitFrameToSystem(CTWork_Adventure* adv, CScenarioThread* thread, bool* advanced, ScenarioStep resume,
                            HRESULT* status) {
  adv->SetClickWait(true);
  adv->SetTextPhase(0);
  // A failure also answers true: the caller then returns at once with `*status`, which carries the
  // error.
  if (const HRESULT h = adv->SetTrayButtons(3); h < 0) {
    *status = h;
    return true;
  }
  const ScenarioFrameInput in = GetScenarioFrameInput();
  adv->UpdateWaitIcon(GetScenarioAutoMode(), GetScenarioSkipMode(), (in.held & skipinput::FastForward) != 0);
  // False means no system function wanted the input, and the caller goes on with its own test for
  // the end of the wait.
  if (!HandleSystemCommand(adv, thread, status, advanced, false, resume, 0)) return false;
  if (*status < 0) LogHResultError(LW_HERE, *status);
  return true;
}

// The counterpart of DropNewGameMark, which ApsSaveClearData calls when its question cannot open
// and the two save steps call on their ways out.
HRESULT MarkAdventureNewGameOnLoad(CTaskInfo* scenarioTask) {
  CTWork_Adventure* adv = nullptr;
  if (const HRESULT h = GetAdventureWork(scenarioTask, &adv); h < 0) return h;
  adv->HoldNewGameMark();
  return hr::Ok;
}

void SetStaffRoleStart(StaffRoleStartProc proc) { g_staffRoleStart = proc; }

HRESULT CallStaffRoleStart(i32 roll) {
  if (g_staffRoleStart) return g_staffRoleStart(roll);
  if (!g_staffRoleTraced) TraceLog(LW_HERE, kTraceError, u"not available: StartStaffRole");
  g_staffRoleTraced = true;
  return hr::NotImpl;
}

void ResetStaffRoleStartTrace() { g_staffRoleTraced = false; }

// Touches neither the step nor the advanced flag, so the thread keeps coming back here until other
// code gives it a new step or the adventure ends.
Result ParkedThreadStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread*, bool*) { return hr::Ok; }

Result ApsSetScenePosValue(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  CLocalSceneParam* record = thread->Record();
  // Without a position record there is nowhere to keep the value, so the command fails rather than
  // lose it silently.
  if (!record) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  record->SetUserWord(static_cast<u32>(p.Value(0)));
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// The adventure work is fetched only as a check: without one the command fails. The thread is
// never advanced, so its position stays on this command.
Result ApsHaltThread(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  CTWork_Adventure* adv = nullptr;
  if (const HRESULT h = GetAdventureWork(task, &adv); h < 0) return h;
  thread->SetStep(&ParkedThreadStep, nullptr);
  return hr::Ok;
}

Result ApsClickWait(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) {
    ReportFatalError(LW_HERE, h);
    return h;
  }
  CQelWork_Button* w = nullptr;
  // The work object carries the cell's value across frames; ClickWaitStep gets it back with
  // CastThreadWork.
  if ((h = AttachThreadWork(LW_HERE, thread, &w)) < 0) return h;
  CParamCtrl3 p(&thread->Access());
  if ((h = FetchOne(&p)) < 0) return h;
  w->allowAutoSkip = p.Value(0) != 0;
  // A cell of 0 switches both modes off before the wait begins, because ClickWaitStep would
  // otherwise end it on its first frame with auto or skip still on.
  if (!w->allowAutoSkip) {
    SetScenarioAutoMode(false);
    SetScenarioSkipMode(false);
  }
  SetSkipFlag(false);
  // Tested after the block above, so the buttons are refreshed only when auto mode survived it.
  if (GetScenarioAutoMode() && (h = adv->RefreshTrayButtons()) < 0) return h;
  TaskShow(adv->waitIconTask);
  adv->SetClickWait(true);
  adv->SetTextPhase(0);
  const ScenarioFrameInput in = GetScenarioFrameInput();
  // Shows the icon in its right state already in this frame; ClickWaitStep, which updates it from
  // then on, first runs later.
  adv->UpdateWaitIcon(GetScenarioAutoMode(), GetScenarioSkipMode(), (in.held & skipinput::FastForward) != 0);
  thread->SetStep(&ClickWaitStep, nullptr);
  return hr::Ok;
}

Result ApsGetSetting(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const u32 which = static_cast<u32>(p.Value(0));
  i32 value = 0;
  if (which == 0) {
    // Turned round: the setting says whether effects are off, while the script gets 1 for effects
    // on.
    value = TransitionEffectsOff() ? 0 : 1;
  } else if (which == 1) {
    value = g_SystemInf.IsConfirmEnabled(kConfirmQuestion16) ? 1 : 0;
  } else {
    // An unknown number is logged and `value` stays 0, so "rv" is still written and the script
    // goes on.
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"設定番号が不正です。: val=%u", which);
  }
  if (const HRESULT h = SetRv(value); h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsSetPermission(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  CParamCtrl3 p(&thread->Access());
  HRESULT h = BeginAdvCommand(task, 2, &adv, &p);
  if (h < 0) return h;
  const u32 bit = static_cast<u32>(p.Value(0));
  // The cast to u32 makes one test do for both ends: 0 to 3 pass, and -1 becomes 4294967295 and is
  // refused. A refused number changes nothing and the script goes on.
  if (bit > kMaxPermission) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"第１引数：設定項目の値は 0 ～ %u の範囲で指定してください。", kMaxPermission);
  } else if ((h = adv->SetPermission(bit, p.Value(1) != 0)) < 0) {
    return PassFailure(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsPadVibration(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  CParamCtrl3 p(&thread->Access());
  HRESULT h = BeginAdvCommand(task, 3, &adv, &p);
  if (h < 0) return h;
  const u32 motor = static_cast<u32>(p.Value(0));
  const u32 strength = static_cast<u32>(p.Value(1));
  // Both cells are checked before anything is decided, so a command with two bad values logs both.
  // An invalid one starts no vibration but still advances.
  bool valid = true;
  if (motor > kMaxMotor) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"第１引数：振動タイプの値は 0 ～ %u の範囲で指定してください。", kMaxMotor);
    valid = false;
  }
  if (strength > static_cast<u32>(kMaxStrength)) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"第２引数：速度は 0 ～ 10 の範囲で指定してください。");
    valid = false;
  }
  if (valid) {
    // Whole-number division: strength 5 gives 327675 / 11 = 29788, and 0 gives 0. The largest
    // product, 655350, fits an i32 because the strength was held to 10 above.
    const i32 scaled = static_cast<i32>(strength) * static_cast<i32>(kFullStrength) / kStrengthDivisor;
    if ((h = adv->SetPadVibration(motor, static_cast<u32>(scaled), p.Value(2))) < 0) return PassFailure(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsSaveClearData(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  CGame* game = GetGameObject();
  // Comes first, and each failure after it must call `unmark`, or the adventure would keep the
  // new-game mark with no save to follow. A missing game object counts as a failure.
  HRESULT h = game ? game->MarkClearData(task) : hr::Fail;
  if (h < 0) return PassFailure(LW_HERE, h);
  // A question that does not open leads to no save: the mark goes again.
  const auto unmark = [task] {
    CTWork_Adventure* adv = nullptr;
    if (GetAdventureWork(task, &adv) >= 0) adv->DropNewGameMark();
  };
  CLocalSceneParam* record = thread->Record();
  if (!record) {
    unmark();
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  // 6 is the length of the title without its terminator.
  if ((h = record->SetSaveTitle(kClearSaveTitle, 6)) < 0) {
    unmark();
    return PassFailure(LW_HERE, h);
  }
  // Set before the question opens, so an answer that is never written counts as yes in
  // SaveWindowStep.
  g_clearSaveAnswer = 1;
  g_clearSaveMark = true;
  h = ShowQueryDialogInter(nullptr, &g_clearSaveAnswer, nullptr, u"クリアデータをセーブしますか？", u"はい", u"いいえ",
                           nullptr, nullptr, 0x10000010u, 23);
  if (h < 0) {
    unmark();
    return PassFailure(LW_HERE, h);
  }
  // SaveWindowStep reads the answer without asking whether the question is still open, so it
  // relies on this thread not running before the question has closed.
  thread->SetStep(&SaveWindowStep, nullptr);
  return hr::Ok;
}

// Asks no question: it presets the answer to 1 and enters the same SaveWindowStep as the
// cleared-data save, which then goes straight to the window.
Result ApsOpenSaveWindow(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  SetSkipFlag(false);
  ResetAutoSkipModes();
  g_clearSaveAnswer = 1;
  g_clearSaveMark = false;
  thread->SetStep(&SaveWindowStep, nullptr);
  return hr::Ok;
}

Result ApsUnlockReplay(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const u32 scene = static_cast<u32>(p.Value(0));
  // Scenes 0 to 29 are accepted; a negative cell turns into a huge number by the cast and is
  // logged like any other that is too large.
  if (scene >= kScriptReplayCount) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"シーン番号が不正です。");
  } else {
    UnlockReplay(scene);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsIsSubAdventure(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  // Every kind but the normal one counts, so child, nested and scene replay adventures all give 1.
  if ((h = SetRv(adv->kind != kAdvKindNormal ? 1 : 0)) < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsStaffRoll(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  // Skip, sound, effects, windows and tray are cleared away while the adventure still runs; it is
  // suspended only after that, just before the roll starts.
  SetSkipFlag(false);
  g_SndManager.DeleteAllObjects();
  if ((h = adv->ResetEffects()) < 0) return PassFailure(LW_HERE, h);
  if ((h = adv->HideWindows(false)) < 0) return PassFailure(LW_HERE, h);
  TaskHide(adv->trayTask);
  CParamCtrl3 p(&thread->Access());
  if ((h = p.Fetch(1)) < 0) return PassFailure(LW_HERE, h);
  // Paired with Resume(true) in AfterStaffRoll, which the step set at the end of this handler
  // brings about.
  if ((h = adv->Suspend(true)) < 0) return PassFailure(LW_HERE, h);
  if ((h = CallStaffRoleStart(p.Value(0))) < 0)
    return TraceLogHr(h, LW_HERE, kTraceError, u"ApsStaffRoll : staff roll %d could not start", p.Value(0));
  // The roll's scene is pushed at the end of this frame; the adventure's
  // next frame comes when it has been popped again.
  thread->SetStep(&AfterStaffRoll, nullptr);
  return hr::Ok;
}

Result ApsEndSubAdventure(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  // How an adventure is left depends on how it was entered: a child or a replay ends as a whole,
  // while a nested one is left through LeaveNestedAdventure. In a normal adventure the command
  // does nothing and the script goes on.
  switch (adv->kind) {
    case kAdvKindChild:
    case kAdvKindSceneReplay:
      adv->RequestEnd();
      break;
    case kAdvKindNested:
      if ((h = adv->LeaveNestedAdventure()) < 0) return PassFailure(LW_HERE, h);
      break;
    default:
      return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  // The step chain takes over; the script stays on this command.
  thread->SetStep(&ParkedThreadStep, nullptr);
  return hr::Ok;
}

Result ApsEndAdventure(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  if (const HRESULT h = GetAdventureWork(task, &adv); h < 0) return h;
  adv->RequestEnd();
  // Keeps the script on this command, so nothing behind it runs before the requested end takes
  // effect.
  thread->SetStep(&ParkedThreadStep, nullptr);
  return hr::Ok;
}

// Modes 0 and 1 stop skip and auto, hide the windows and wait for the end of the movie. Mode 2
// loops behind the running script and leaves windows, skip and wait alone. Any other number, such
// as 3, hides and waits like 0 but leaves skip and auto as they are.
Result ApsMoviePlay(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(2);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u32 number = static_cast<u32>(p.Value(0));
  const u32 mode = static_cast<u32>(p.Value(1));
  if (mode == 0 || mode == 1) {
    SetSkipFlag(false);
    ResetAutoSkipModes();
  }
  CTWork_Adventure* adv = nullptr;
  if ((h = GetAdventureWork(task, &adv)) < 0) return h;
  if (mode != kMovieLoop) {
    if ((h = adv->HideWindows(false)) < 0) return PassFailure(LW_HERE, h);
    // Set only for a movie that is waited for; MovieEndStep or ApsMovieStop clears it.
    adv->movieFlag = 1;
  }
  // The task goes into adv->movieTask, where MovieEndStep watches it and ApsMovieStop finds it.
  if ((h = CreateMovie2Task(&adv->movieTask, adv->task, number, mode == 1, mode == kMovieLoop)) < 0)
    return PassFailure(LW_HERE, h);
  if (mode == kMovieLoop) return NextCommandNextFrame(LW_HERE, thread);
  thread->SetStep(&MovieEndStep, nullptr);
  return hr::Ok;
}

Result ApsMovieStop(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  if ((h = StopMovieTask(adv->movieTask)) < 0) return PassFailure(LW_HERE, h);
  adv->movieFlag = 0;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsEnterFieldMap(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  if (const HRESULT h = GetAdventureWork(task, &adv); h < 0) return h;
  SetSkipFlag(false);
  ResetAutoSkipModes();
  // All three states are given as off because skip and auto have just been ended; the icon would
  // otherwise go on showing the old mode.
  adv->UpdateWaitIcon(false, false, false);
  adv->EnterFieldMap();
  return NextCommandNextFrame(LW_HERE, thread);
}

Result ApsFieldMapReturn(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CTWork_Adventure* adv = nullptr;
  CParamCtrl3 p(&thread->Access());
  HRESULT h = BeginAdvCommand(task, 1, &adv, &p);
  if (h < 0) return h;
  // The kind is checked before the text is read. A cell that holds no string is traced and passed
  // over, so the script goes on without parking the thread.
  if (p.Kind(0) != paramkind::String || !p.String(0)) {
    TraceLog(LW_HERE, kTraceError, u"error : no string");
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  SetSkipFlag(false);
  ResetAutoSkipModes();
  // The wide string is a temporary that dies at the end of this statement, so the pointer is good
  // for the call only.
  if ((h = adv->SetFieldMapReturn(nullptr, p.WideString(0).c_str())) < 0) return PassFailure(LW_HERE, h);
  // The event the player picks on the map jumps the thread on.
  thread->SetStep(&ParkedThreadStep, nullptr);
  return hr::Ok;
}

Result ApsSetCgSeen(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const u32 index = static_cast<u32>(p.Value(0));
  // An index of 678 or more is passed over without a log line, and a negative cell ends up there
  // too through the cast.
  if (index < kScriptCgSeenCount) SetCgSeen(index);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsSetDifficulty(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  SetDifficulty(static_cast<u32>(p.Value(0)));
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsGetDifficulty(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  // The answer goes into the variable the cell names and not into "rv"; a cell with a plain number
  // has no target and fails the command.
  i32* target = p.Target(0);
  if (!target) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError,
                      u"ApsGetDifficulty : its cell holds the value %d, not a variable to put the difficulty in",
                      p.Value(0));
  }
  *target = static_cast<i32>(GetDifficulty());
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsUnlockMusic(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const i32 track = p.Value(0);
  // Checked while still signed: after the cast, -1 would look like a very large track number.
  if (track <= 0) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"０以下の値は指定できません。");
  } else {
    UnlockMusic(static_cast<u32>(track));
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

namespace {

// Also the limit for the shifts below: shifting a 32-bit value by 32 or more is undefined in C++.
constexpr u32 kMarkBitCount = 32;

// Reads a variable and a bit for the flag queries; the variable is null
// when the cell names none.
HRESULT FetchVariableAndBit(CParamCtrl3* p, i32** target, u32* bit) {
  UpdateScenarioSkip();
  if (const HRESULT h = p->Fetch(2); h < 0) return PassFailure(LW_HERE, h);
  *target = p->Target(0);
  *bit = static_cast<u32>(p->Value(1));
  // Failing here lets both queries write through the pointer without testing it again.
  if (!*target) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

}  // namespace

Result ApsSetSaveScriptValue(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  // Only the low eight bits are kept: 300 is stored as 44, and -1 as 255.
  GetLocalSaveHeader().scriptValue = static_cast<u8>(p.Value(0));
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsSetExtraFlag(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  SetGlobalExtraFlag(static_cast<u32>(p.Value(0)));  // a bit it has not is traced there
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsIsExtraFlagSet(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  i32* target = nullptr;
  u32 bit = 0;
  if (const HRESULT h = FetchVariableAndBit(&p, &target, &bit); h < 0) return h;
  *target = IsGlobalExtraFlagSet(bit) ? 1 : 0;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsSetSaveMarkBit(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  if (const HRESULT h = FetchOne(&p); h < 0) return h;
  const u32 bit = static_cast<u32>(p.Value(0));
  if (bit >= kMarkBitCount) {
    TraceLog(LW_HERE, kTraceError, u"error : bit=%u", bit);
  } else {
    LocalSaveHeader& header = GetLocalSaveHeader();
    // Adds one bit and keeps the others, so setting it twice changes nothing. Bit 5 adds 0x20.
    header.markBits = header.markBits | (1u << bit);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ApsIsSaveMarkBitSet(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  i32* target = nullptr;
  u32 bit = 0;
  if (const HRESULT h = FetchVariableAndBit(&p, &target, &bit); h < 0) return h;
  // A bit out of range is traced, yet the query still answers 0. The test is repeated in the
  // expression below so that the shift is not carried out for such a bit.
  if (bit >= kMarkBitCount) TraceLog(LW_HERE, kTraceError, u"error : bit=%u", bit);
  *target = bit < kMarkBitCount && (GetLocalSaveHeader().markBits >> bit & 1u) ? 1 : 0;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

namespace {
// Links opcodes to handlers, including the four dialog handlers defined in
// GenericDialogCommands.cpp. A new handler needs a row here to be installed by
// InstallGenericCommands.
const ScriptCommandRow kGenericRows[] = {
    {kAdvOpSetScenePosValue, ApsSetScenePosValue}, {kAdvOpGetSetting, ApsGetSetting},
    {kAdvOpUnlockReplay, ApsUnlockReplay},         {kAdvOpIsSubAdventure, ApsIsSubAdventure},
    {kAdvOpStaffRoll, ApsStaffRoll},               {kAdvOpEndSubAdventure, ApsEndSubAdventure},
    {kAdvOpEndAdventure, ApsEndAdventure},
    {kAdvOpHaltThread, ApsHaltThread},             {kAdvOpClickWait, ApsClickWait},
    {kAdvOpSetPermission, ApsSetPermission},       {kAdvOpPadVibration, ApsPadVibration},
    {kAdvOpSaveClearData, ApsSaveClearData},       {kAdvOpOpenSaveWindow, ApsOpenSaveWindow},
    {kAdvOpQueryDialog, ApsQueryDialog},           {kAdvOpQueryDialogOptional, ApsQueryDialogOptional},
    {kAdvOpMessageDialog, ApsMessageDialog},       {kAdvOpMessageDialogFormat, ApsMessageDialogFormat},
    {kAdvOpMoviePlay, ApsMoviePlay},               {kAdvOpMovieStop, ApsMovieStop},
    {kAdvOpEnterFieldMap, ApsEnterFieldMap},       {kAdvOpFieldMapReturn, ApsFieldMapReturn},
    {kAdvOpSetCgSeen, ApsSetCgSeen},               {kAdvOpSetDifficulty, ApsSetDifficulty},
    {kAdvOpGetDifficulty, ApsGetDifficulty},       {kAdvOpUnlockMusic, ApsUnlockMusic},
};
}  // namespace

bool InstallGenericCommands(ScenarioStep* table, u32 rows) { return InstallCommandRows(table, rows, kGenericRows); }

}  // namespace AdvPart
