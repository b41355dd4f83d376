/*
 * Lets the player pick one of several texts and gives the result to the script. ReadChoices fills
 * a CQelWork_Dest from the command's cells, ApsDestOpen starts the choice window on it,
 * ApsDestWait runs until that window's task has ended, and ApsDestDecided saves and writes the
 * variable "rv". The window works directly on the wait object's entries, glyph textures, thumbnail
 * and result, so that object must stay attached to the thread as long as the window's task is
 * active.
 */
#include "Game/AdvPart/ScriptHandlers/APS_Choice.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/AutoSaveNotify.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/APS_Text.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "platform/base/Text.h"

using namespace AdvPart;

namespace {

constexpr u32 kDestMovePriority = 15;
constexpr u32 kDestDrawPriority = 0xFE000005;
constexpr u32 kGlyphTextureEdge = 256;
constexpr u32 kChoiceConvertChars = 1024;
// Bit masks for the tray's buttons: kTrayAll sets ten bits, kTrayFast the lowest two. All are on
// while choosing, and ApsDestDecided goes back to the two.
constexpr u32 kTrayAll = 0x3FF;
constexpr u32 kTrayFast = 3;

// Reads the choices of 102 (one text cell each) or 103 (text and usage).
// A text over 60 characters is cut and a usage of 3 or more hides its
// choice: both are logged and the script goes on.
HRESULT ReadChoices(CTaskInfo* task, CScenarioThread* thread, bool* advanced, bool cond) {
  UpdateScenarioSkip();
  // An input from before the choice must not count for it.
  SetSkipFlag(false);
  if (cond) {
    if (g_SystemInf.IsAutoStopOnClick()) SetScenarioAutoMode(false);
    if (g_SystemInf.IsSkipStopOnClick()) SetScenarioSkipMode(false);
  } else {
    if (g_SystemInf.IsAutoStopAtChoice()) SetScenarioAutoMode(false);
    if (g_SystemInf.IsSkipStopAtChoice()) SetScenarioSkipMode(false);
  }
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (Failed(h)) return h;
  CQelWork_Dest* dest = nullptr;
  if (Failed(h = AttachThreadWork(LW_HERE, thread, &dest))) return h;
  const CCdReader31& reader = thread->Access().Cursor();
  const u32 cells = reader.Word1();
  const u32 count = reader.Value() & 0xFFFF;
  const char16_t* command = cond ? u"ApsChoiceCond" : u"ApsChoice";
  // Has to precede the loop below, which writes into an array of kDestMaxChoices entries.
  if (count > kDestMaxChoices) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"%s : %u choices where at most %u are taken", command, count,
                      kDestMaxChoices);
  }
  // With usages each choice takes two cells, text at 2 * i and usage at 2 * i + 1: 4 choices take
  // 8 cells with 103 and 4 with 102.
  if (cells != (cond ? 2 * count : count)) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"%s : %u cells where %u choices take %u", command, cells, count,
                      cond ? 2 * count : count);
  }
  CParamCtrl3 p(&thread->Access());
  if (Failed(h = p.Fetch(cells))) return PassFailure(LW_HERE, h);
  for (u32 i = 0; i < count; ++i) {
    const char* raw = p.String(cond ? 2 * i : i);
    // A missing string becomes an empty choice text. Lengths below are counted after conversion,
    // in UTF-16 units.
    std::u16string text = plat::Cp932ToUtf16(raw ? raw : "");
    if (text.size() > kChoiceConvertChars) text.resize(kChoiceConvertChars);
    if (text.size() > kChoiceTextChars) {
      LogWithLevel(LW_HERE, nullptr, 0, u"", u"選択肢のテキストが不正です。");
      text.resize(kChoiceTextChars);
    }
    std::copy(text.begin(), text.end(), dest->entries[i].text);
    // The terminator stands at index 60 at most, so a record's text needs room for
    // kChoiceTextChars + 1 units.
    dest->entries[i].text[text.size()] = 0;
    u32 usage = 0;
    if (cond) {
      // The cast makes a negative usage a huge number, so -1 is logged and hides its choice just
      // as 3 does.
      usage = static_cast<u32>(p.Value(2 * i + 1));
      if (usage > kChoiceUsageHidden) {
        LogWithLevel(LW_HERE, nullptr, 0, u"", u"条件の値が不正です。 usage=%u", usage);
        usage = kChoiceUsageHidden;
      }
    }
    dest->entries[i].kind = static_cast<i32>(usage);
  }
  dest->cellCount = cells;
  dest->choiceCount = count;
  if (Failed(h = adv->SetTrayButtons(kTrayAll))) return h;
  // The counts must be stored by now: the next step hands choiceCount to the window, and the last
  // one moves the script on by cellCount.
  thread->SetStep(ApsDestOpen, nullptr);
  *advanced = true;
  return hr::Ok;
}

// The step's wait object and the adventure work.
HRESULT DestAndWork(CTaskInfo* task, CScenarioThread* thread, CQelWork_Dest** dest, CTWork_Adventure** adv) {
  const HRESULT h = CastToQelWorkDest(dest, thread);
  return Failed(h) ? h : GetAdventureWork(task, adv);
}

}  // namespace

HRESULT CastToQelWorkDest(CQelWork_Dest** out, CScenarioThread* thread) { return CastThreadWork(LW_HERE, thread, out); }

LW_SCRIPT_HANDLER(ApsChoice) {
  (void)work;
  return ReadChoices(task, thread, advanced, false);
}

LW_SCRIPT_HANDLER(ApsChoiceCond) {
  (void)work;
  return ReadChoices(task, thread, advanced, true);
}

// Makes the textures and the thumbnail surface before the window's task, which is given their
// addresses. If one of them fails, no window is opened.
LW_SCRIPT_HANDLER(ApsDestOpen) {
  (void)work, (void)advanced;
  CQelWork_Dest* dest = nullptr;
  CTWork_Adventure* adv = nullptr;
  HRESULT h = DestAndWork(task, thread, &dest, &adv);
  if (Failed(h)) return h;
  const u32 edges[2] = {kGlyphTextureEdge, kGlyphTextureEdge};
  if (Failed(h = dest->glyphs.Create(&TheGraphics(), 2, edges))) return PassFailure(LW_HERE, h);
  if (Failed(h = CreateThumbnailSurface(&dest->thumbnail))) return PassFailure(LW_HERE, h);
  // The window reports through dest->result; there is no other way back for the choice.
  h = CreateDestTask(&adv->choiceTask, adv->task, kDestMovePriority, kDestDrawPriority, dest->choiceCount,
                     dest->entries, &dest->glyphs, &dest->result, adv->trayTask, &dest->thumbnail,
                     adv->suspendLocked != 0);
  if (Failed(h)) return PassFailure(LW_HERE, h);
  adv->SetClickWait(false);
  if (Failed(h = adv->SetTextPhase(0))) return h;
  if (Failed(h = adv->UpdateWaitIcon(GetScenarioAutoMode(), GetScenarioSkipMode(), TextFastForwardHeld()))) return h;
  thread->SetStep(ApsDestWait, nullptr);
  return hr::Ok;
}

// Looks at the task first, then at the decision, and only then at system commands. An open window
// with nothing decided is thus the only state in which a system command can interrupt, and this
// same step is named as the one to resume.
LW_SCRIPT_HANDLER(ApsDestWait) {
  (void)work;
  CQelWork_Dest* dest = nullptr;
  CTWork_Adventure* adv = nullptr;
  HRESULT h = DestAndWork(task, thread, &dest, &adv);
  if (Failed(h)) return h;
  if (!IsTaskActive(adv->choiceTask)) {
    thread->SetStep(ApsDestDecided, nullptr);
    return hr::Ok;
  }
  // Decided, but the window still closes.
  if (DestIsDecided(adv->choiceTask)) return hr::Ok;
  HRESULT status = hr::Ok;
  // False means that no system command was handled: the step stays and is run again.
  if (!HandleSystemCommand(adv, thread, &status, advanced, true, ApsDestWait, 0)) return hr::Ok;
  if (Failed(status)) LogHResultError(LW_HERE, status);
  return status;
}

LW_SCRIPT_HANDLER(ApsDestDecided) {
  (void)work, (void)advanced;
  CQelWork_Dest* dest = nullptr;
  CTWork_Adventure* adv = nullptr;
  HRESULT h = DestAndWork(task, thread, &dest, &adv);
  if (Failed(h)) return h;
  if (adv->IsSaveAllowed()) {
    // A failed automatic save has been shown to the player; the choice
    // still counts and the story goes on.
    if (Failed(h = AutoSave(&dest->thumbnail))) {
      LogHResultError(LW_HERE, h);
    } else if (Failed(h = ShowAutoSaveNotify())) {
      LogHResultError(LW_HERE, h);
    }
  }
  if (Failed(h = adv->SetTrayButtons(kTrayFast))) return h;
  // The script's variable is looked up by name and must exist, otherwise the command fails. The
  // window's result counts from 0 and the script's from 1, so the first choice arrives as 1.
  i32* rv = FindScenarioVariable(u"rv");
  if (!rv) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"choice : the script has no variable \"rv\" to take it");
  *rv = dest->result + 1;
  adv->SetClickWait(false);
  if (Failed(h = ScenarioNextCommand(thread, nullptr, dest->cellCount))) return PassFailure(LW_HERE, h);
  return hr::Ok;
}

// Comparing with kAdvOpChoiceCond covers both rows only while it is the higher opcode: with 102
// and 103 the table needs 104 rows.
bool InstallChoiceCommands(ScenarioStep* table, u32 rows) {
  if (table == nullptr || rows <= kAdvOpChoiceCond) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  table[kAdvOpChoice] = ApsChoice;
  table[kAdvOpChoiceCond] = ApsChoiceCond;
  return true;
}
