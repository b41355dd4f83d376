/*
 * Carries out the adventure script's sound commands. A handler reads its cells from the thread,
 * turns them into calls of the sound system and then moves the script on through Finish or
 * AdvanceScriptCommand; a failure is returned without moving on. The two wait commands install a
 * step instead, which looks at the sound again on later calls until nothing plays, and a skip can
 * cut that sound short. Fade times are capped at 30000, and several commands drop them to 0 in
 * fast mode. The table at the end ties the handlers to their opcodes.
 */
#include "Game/AdvPart/ScriptHandlers/SoundCommands.h"

#include <algorithm>

#include "Common/BackLogControl/BackLog.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Game/AdvPart/ScriptHandlers/CommandRows.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

using namespace AdvSound;

namespace {

// Fades are dropped while skip mode is on or the fast-forward key is held.
bool FastMode() {
  return GetScenarioSkipMode() || (GetScenarioFrameInput().held & skipinput::FastForward) != 0;
}

// The script's time taken as unsigned: -1 is the longest fade.
u32 UnsignedTime(i32 cell) { return std::min(static_cast<u32>(cell), kSoundCommandMaxFadeMs); }

// Volumes run from 0 to 256, so a cell of 300 becomes 256 and -5 becomes 0.
i32 ClampVolume(i32 v) { return std::clamp(v, 0, 256); }

// Fetches the cells and applies the music time rule: 0 in fast mode.
struct TimedCells {
  // Must be tested before the other fields are used: when it is negative they are all 0.
  HRESULT result;
  i32 number;
  // Already capped, and 0 in fast mode, so callers pass it on as it is.
  u32 time;
  // 0 for a command that fetches just two cells.
  i32 volume;
};
// Cells are number, time and, with a count of 3, volume. Cells 3, 45000, 300 give number 3, time
// 30000 and volume 256. The skip request is applied before FastMode reads the skip state, so keep
// that order.
TimedCells FetchTimed(CScenarioThread* thread, u32 count) {
  CParamCtrl3 p(&thread->Access());
  const HRESULT h = p.Fetch(count);
  if (h < 0) return {h, 0, 0, 0};
  ApplySkipRequest();
  const u32 time = FastMode() ? 0 : UnsignedTime(p.Value(1));
  return {hr::Ok, p.Value(0), time, count > 2 ? ClampVolume(p.Value(2)) : 0};
}

// The one call of a command row, then the next command.
HRESULT Finish(const SourcePos* where, HRESULT h, CScenarioThread* thread, bool* advanced) {
  // A failed sound call leaves the script on its command, since the advance below is not reached.
  if (h < 0) return PassFailure(where, h);
  return AdvanceScriptCommand(where, thread, advanced);
}

// Both play commands come through here and differ in the loop flag alone.
HRESULT BgmPlay(CScenarioThread* thread, bool* advanced, bool loop) {
  UpdateScenarioSkip();
  const TimedCells c = FetchTimed(thread, 3);
  if (c.result < 0) return PassFailure(LW_HERE, c.result);
  return Finish(LW_HERE, BgmCommand(kSoundOpPlay, c.number, loop, c.time, c.volume), thread, advanced);
}

// While a voice plays this answers Ok without fetching the next command, which keeps the script
// waiting. A skip request stops the voices but still ends the call there; the script moves on in a
// later call that finds nothing playing.
Result VoiceWaitStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  const bool request = IsSkipRequested();
  if (IsVoicePlaying(0, true)) {
    if (request) {
      const HRESULT h = VoiceCommand(kSoundOpStop, 0, 0, false, 0);
      if (h < 0) return PassFailure(LW_HERE, h);
    }
    return hr::Ok;
  }
  const HRESULT h = ScenarioNextCommand(thread, nullptr, 0);
  return h < 0 ? PassFailure(LW_HERE, h) : hr::Ok;
}

// Declared ahead because the wait step and its resume step refer to each other.
Result SeWaitStep(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced);

// After a system screen the wait goes on where it was.
Result SeWaitResume(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  thread->SetStep(&SeWaitStep, nullptr);
  return hr::Ok;
}

// Works like VoiceWaitStep, but first offers the frame to the system, and ends the effects in skip
// mode as well as on a single request.
Result SeWaitStep(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  AdvPart::CTWork_Adventure* adv = nullptr;
  HRESULT h = AdvPart::GetAdventureWork(task, &adv);
  if (h < 0) return h;
  // When the offer is taken, this step ends with the result left in h and leaves the effects
  // alone. SeWaitResume is handed over as the step that puts this one back.
  if (AdvPart::OfferWaitFrameToSystem(adv, thread, advanced, &SeWaitResume, &h)) return h;
  const bool request = IsSkipRequested();
  if (IsSePlaying(0)) {
    // The stop is sent, and h assigned, only when one of the two skip conditions holds; otherwise
    // the wait just goes on.
    if ((request || GetScenarioSkipMode()) && (h = SeCommand(kSoundOpStop, 0, false, 0, 0)) < 0)
      return PassFailure(LW_HERE, h);
    return hr::Ok;
  }
  // Reached once no effect plays any more, so the click wait is dropped before the next command is
  // fetched.
  adv->SetClickWait(false);
  h = ScenarioNextCommand(thread, nullptr, 0);
  return h < 0 ? PassFailure(LW_HERE, h) : hr::Ok;
}

}  // namespace

// Prepares the wait without looking at the effects itself: the skip flag is cleared and the wait
// icon shown, then SeWaitStep takes over. In auto mode a failed tray refresh returns before the
// step is set.
Result ApsSeWait(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  AdvPart::CTWork_Adventure* adv = nullptr;
  HRESULT h = AdvPart::GetAdventureWork(task, &adv);
  if (h < 0) return h;
  SetSkipFlag(false);
  TaskShow(adv->waitIconTask);
  if (GetScenarioAutoMode() && (h = adv->RefreshTrayButtons()) < 0) return h;
  thread->SetStep(&SeWaitStep, nullptr);
  *advanced = true;  // the wait looks at the effects in this frame already
  return hr::Ok;
}

Result ApsBgmPlay(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return BgmPlay(thread, advanced, true);
}

Result ApsBgmPlayOnce(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return BgmPlay(thread, advanced, false);
}

// Takes two cells, slot number and fade time; the volume passed on is a plain 0.
Result ApsBgmStop(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  const TimedCells c = FetchTimed(thread, 2);
  if (c.result < 0) return PassFailure(LW_HERE, c.result);
  return Finish(LW_HERE, BgmCommand(kSoundOpStop, c.number, false, c.time, 0), thread, advanced);
}

// Crosses from one music slot to another: the new one starts looping at volume 256, then the old
// one stops, both with the same time. The time is the third cell here, which is why FetchTimed
// does not fit.
Result ApsBgmChange(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(3);
  if (h < 0) return PassFailure(LW_HERE, h);
  ApplySkipRequest();
  const i32 old = p.Value(0), next = p.Value(1), cell = p.Value(2);
  // Signed here: a time of -1 changes at once.
  const u32 time = (cell <= 0 || FastMode()) ? 0 : std::min(static_cast<u32>(cell), kSoundCommandMaxFadeMs);
  h = BgmCommand(kSoundOpPlay, next, true, time, 256);
  if (h < 0) return PassFailure(LW_HERE, h);
  // An old number of 0 stands for whatever is playing: slots 1 to 16 are stopped except the new
  // one. With next at 3 that is 1, 2 and 4 to 16. The first failing stop ends the loop and Finish
  // reports it.
  if (old != 0) {
    h = BgmCommand(kSoundOpStop, old, false, time, 0);
  } else {
    for (int slot = 1; slot <= 16 && h >= 0; ++slot) {
      if (slot != next) h = BgmCommand(kSoundOpStop, slot, false, time, 0);
    }
  }
  return Finish(LW_HERE, h, thread, advanced);
}

Result ApsBgmVolume(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  const TimedCells c = FetchTimed(thread, 3);
  if (c.result < 0) return PassFailure(LW_HERE, c.result);
  return Finish(LW_HERE, BgmCommand(kSoundOpVolume, c.number, false, c.time, c.volume), thread, advanced);
}

// Reads four cells: number, fade time, volume and loop. The time is kept apart from fast mode at
// first, because that mode decides below whether the effect is started at all.
Result ApsSe(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  const HRESULT h = p.Fetch(4);
  if (h < 0) return PassFailure(LW_HERE, h);
  i32 number = p.Value(0);
  u32 time = UnsignedTime(p.Value(1));
  i32 volume = ClampVolume(p.Value(2));
  bool loop = p.Value(3) != 0;
  // A number of 0 is logged and does not stop the script: effect 1 takes its place, once and at
  // volume 0.
  if (number == 0) {
    LogWithLevel(LW_HERE, nullptr, 0, u"script se", u"ＳＥの番号には１以上の値を指定してください。");
    number = 1, time = 0, volume = 0, loop = false;
  }
  // A looping effect is still started in fast mode, without its fade, because it goes on sounding
  // until something stops it.
  if (FastMode()) {
    time = 0;
    // A one-shot effect would be over before anyone hears it.
    if (!loop) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  return Finish(LW_HERE, SeCommand(kSoundOpPlay, number, loop, time, volume), thread, advanced);
}

// Reads its cells directly, since FetchTimed would set the time to 0 in fast mode.
Result ApsSeStop(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  const HRESULT h = p.Fetch(2);
  if (h < 0) return PassFailure(LW_HERE, h);
  // The fade-out stays even in fast mode.
  return Finish(LW_HERE, SeCommand(kSoundOpStop, p.Value(0), false, UnsignedTime(p.Value(1)), 0), thread,
                advanced);
}

// In fast mode the time is 0, so the new volume is asked for without a fade.
Result ApsSeVolume(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  const TimedCells c = FetchTimed(thread, 3);
  if (c.result < 0) return PassFailure(LW_HERE, c.result);
  return Finish(LW_HERE, SeCommand(kSoundOpVolume, c.number, false, c.time, c.volume), thread, advanced);
}

// The voice id comes straight from the cursor, not through CParamCtrl3. With id 0 or in fast mode
// nothing is played and the script simply moves on.
Result ApsVoicePlay(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  const u32 id = thread->Access().Cursor().Value();
  if (id != 0 && !FastMode()) {
    if (SoundIdToEntryIndex(id) == 0) {
      // Entry 0 names no voice slot; the sound command would refuse it and
      // end the run, so the script only hears about it.
      LogWithLevel(LW_HERE, nullptr, 0, u"script voice", u"ボイス番号が不正です。\nid=%u", id);
    } else {
      PlayVoiceById(id);
      VoicePlaybackFadeAddVoice(id);
      VoicePlaybackFadeSetVoiceState(id, kDuckVoicePlaying);
    }
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Sends the same stop that VoiceWaitStep sends on a skip request.
Result ApsVoiceStopAll(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  return Finish(LW_HERE, VoiceCommand(kSoundOpStop, 0, 0, false, 0), thread, advanced);
}

Result ApsSoundPush(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  // A full stack is logged and the push left out; the script continues with nothing stored.
  if (g_SoundStack.Depth() >= kSoundStackLevels) {
    LogWithLevel(LW_HERE, nullptr, 0, u"script SoundPush",
                 u"サウンドスタックが満杯です。これ以上サウンドを退避することはできません。");
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  return Finish(LW_HERE, g_SoundStack.Push(), thread, advanced);
}

// The first cell is the fade time and the second the restore flags, the reverse of the order in
// which Pop takes them. The time is capped but kept in fast mode.
Result ApsSoundPop(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  const HRESULT h = p.Fetch(2);
  if (h < 0) return PassFailure(LW_HERE, h);
  // Looked at after the fetch, so unreadable cells fail the command even when the stack is empty.
  if (g_SoundStack.Depth() == 0) {
    LogWithLevel(LW_HERE, nullptr, 0, u"script SoundPop",
                 u"サウンドスタックが空です。これ以上サウンドを戻すことはできません。");
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  return Finish(LW_HERE, g_SoundStack.Pop(static_cast<u32>(p.Value(1)), UnsignedTime(p.Value(0))), thread,
                advanced);
}

Result ApsSoundStackReset(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  g_SoundStack.Reset();
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Reads no cells and shows no wait icon; it clears the skip flag and leaves the waiting to
// VoiceWaitStep.
Result ApsVoiceWait(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  SetSkipFlag(false);
  thread->SetStep(VoiceWaitStep, nullptr);
  *advanced = true;  // the wait looks at the voices in this frame already
  return hr::Ok;
}

// A length above 1 means a name already follows the brace, so the next one needs a comma. Flags
// for se and all give "{se,all}"; a length still at 1 gives "{none}".
std::u16string FormatSoundPopFlags(u32 flags) {
  std::u16string text = u"{";
  if (flags & kSoundPopBgm) text += u"bgm";
  if (flags & kSoundPopSe) text += (text.size() > 1 ? u",se" : u"se");
  if (flags & kSoundPopBoth) text += (text.size() > 1 ? u",all" : u"all");
  if (text.size() == 1) text += u"none";
  return text + u"}";
}

namespace {
// A handler is reached through its row here, so a new command needs one besides its declaration.
const ScriptCommandRow kSoundRows[] = {
    {kAdvOpBgmPlay, ApsBgmPlay},         {kAdvOpBgmPlayOnce, ApsBgmPlayOnce},
    {kAdvOpBgmStop, ApsBgmStop},         {kAdvOpBgmChange, ApsBgmChange},
    {kAdvOpBgmVolume, ApsBgmVolume},     {kAdvOpSe, ApsSe},
    {kAdvOpSeStop, ApsSeStop},           {kAdvOpSeVolume, ApsSeVolume},
    {kAdvOpVoicePlay, ApsVoicePlay},     {kAdvOpVoiceStopAll, ApsVoiceStopAll},
    {kAdvOpSoundPush, ApsSoundPush},     {kAdvOpSoundPop, ApsSoundPop},
    {kAdvOpSoundStackReset, ApsSoundStackReset}, {kAdvOpVoiceWait, ApsVoiceWait},
    {kAdvOpSeWait, ApsSeWait},
};
}  // namespace

bool InstallSoundCommands(ScenarioStep* table, u32 rows) { return InstallCommandRows(table, rows, kSoundRows); }

}  // namespace AdvPart
