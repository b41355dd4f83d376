/*
 * Carries out the script commands that shape the message window and its page: showing, hiding,
 * clearing, skin, position, ruby, fonts, modes and forced line breaks. A handler typically brings
 * the skip state up to date, fetches its cells, reaches the adventure work and the scene's
 * CAdvTextInfoPack, changes them and moves the script on. The pack holds the page's settings, and
 * handlers that change the look at once also pass the new value to the current window task.
 * Commands that have to wait set a further step on the thread, which polls the window motion or
 * the click. A bad script value is usually logged and the command passed over, while a failing
 * call ends the handler with its HRESULT.
 */
#include "Game/AdvPart/ScriptHandlers/APS_TextWindow.h"

#include <algorithm>
#include <vector>

#include "Common/BackLogControl/TextHistory.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/WindowControl/AdvWindow.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/APS_Text.h"
#include "Game/AdvPart/ScriptHandlers/CommandRows.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "platform/base/Text.h"
#include "platform/ui/MessageBox.h"

using namespace AdvPart;

namespace {

constexpr u32 kAPSTextWindowTrayFast = 3;
constexpr u32 kSkinNameConvertChars = 1024;
// The first mode refused, not the last accepted: modes 0 to 2 pass. The advance mode limit below
// works the same way, so there 0 and 1 pass.
constexpr u32 kTextModeLimit = 3;
constexpr u32 kAdvanceModeLimit = 2;
constexpr i32 kTextWindowCount = 1;  // window numbers of the clear: 0 all, 1 the message window
constexpr i32 kCharEffectMax = 6;    // 1 to 3 vibration, 4 to 6 pumping
constexpr i32 kWindowPositionLimit = 0x7FFF;  // the window's layout adds its skin's offsets to the position

// Shared by the whole process and kept until the next ApsTextFlag85; no scene or window change in
// this code resets it.
u32 g_flag85 = 0;

// Traces the error and returns what the trace call gives back, so a handler can refuse in a single
// return statement.
HRESULT APSTextWindowRefuse(const SourcePos* where, HRESULT h) { return TraceLogHr(h, where, kTraceError, u"error"); }

// Reports a script mistake without failing the command. The text goes in as an argument of "%s",
// so a percent sign inside it is not taken for a format.
void Complain(const SourcePos* where, const char16_t* text) { LogWithLevel(where, nullptr, 0, u"", u"%s", text); }

// Fetches the command's `n` cells after the skip state is brought up to date.
HRESULT FetchCells(CParamCtrl3* p, u32 n) {
  // The skip state comes first so that whatever the handler decides after the fetch, such as
  // skipping a motion, rests on the current state.
  UpdateScenarioSkip();
  const HRESULT h = p->Fetch(n);
  return Failed(h) ? PassFailure(LW_HERE, h) : hr::Ok;
}

// The adventure work and the scene record's text-window state (E_FAIL, traced,
// without one).
HRESULT WorkAndPack(CTaskInfo* task, CScenarioThread* thread, CTWork_Adventure** adv, CAdvTextInfoPack** pack) {
  // A failure here goes back as it stands; only the missing text-window state is traced below.
  HRESULT h = GetAdventureWork(task, adv);
  if (Failed(h)) return h;
  *pack = GetSceneTextInfoPack(thread->Record());
  return *pack ? hr::Ok : APSTextWindowRefuse(LW_HERE, hr::Fail);
}

// Fetches the command's cells and reaches the adventure work and, when
// asked for, the text-window state.
HRESULT Prepare(CTaskInfo* task, CScenarioThread* thread, CParamCtrl3* p, u32 n, CTWork_Adventure** adv,
                CAdvTextInfoPack** pack) {
  HRESULT h = FetchCells(p, n);
  if (Failed(h)) return h;
  // A null `pack` means the handler needs only the adventure work, and then a scene without
  // text-window state is no failure.
  if (pack) return WorkAndPack(task, thread, adv, pack);
  return GetAdventureWork(task, adv);
}

// A window number other than 0 is no failure: the message says that windows cannot be handled one
// by one, and the caller goes on to act on all of them.
void ComplainAboutWindow(i32 window) {
  if (window != 0)
    Complain(LW_HERE, u"現状では個別に操作することはできません。\n強制的に全てのウインドウを対象とします。");
}

// Hides the windows and takes the text out of its waiting state. The wait icon is updated last
// because it has to reflect the click wait and text phase just cleared. A failing call returns at
// once and leaves the later steps undone, so the click wait stays set if the hiding itself fails.
HRESULT HideAndStopWaiting(CTWork_Adventure* adv, bool motion) {
  HRESULT h = adv->HideWindows(motion);
  if (Failed(h)) return h;
  adv->SetClickWait(false);
  if (Failed(h = adv->SetTextPhase(0))) return h;
  return adv->UpdateWaitIcon(GetScenarioAutoMode(), GetScenarioSkipMode(), TextFastForwardHeld());
}

// Moves on once the window motion is over: at once while skipping.
HRESULT AwaitMotion(CTWork_Adventure* adv, CScenarioThread* thread, bool* advanced, u32 cells, bool skipAllowed) {
  if (adv->IsWindowMotionRunning()) {
    // Returning Ok with *advanced untouched leaves the step in place, and the motion is tested
    // again when the step is next called. Only a caller that allows skipping gets the motion cut
    // short.
    if (!skipAllowed || !IsScenarioSkipping()) return hr::Ok;
    adv->FinishWindowMotion();
  }
  // Reached with no motion running, either because it ended by itself or because it was finished
  // just above.
  const HRESULT h = ScenarioNextCommand(thread, nullptr, cells);
  if (Failed(h)) return PassFailure(LW_HERE, h);
  *advanced = true;
  return hr::Ok;
}

// Record position of 68 and 72: start line 1 is the next text's line, and
// on lines 0 and 1 columns count from where that text begins. False when
// the position lies before the page or beyond what a record holds.
bool RecordPosition(const CAdvTextInfoPack* pack, i32 startLine, i32 startColumn, u16* line, u16* column) {
  const i64 l = i64{pack->lastLineIndex} + startLine - 1;
  const i64 c = i64{startColumn} - 1 + (startLine <= 1 ? pack->lastLineWidth : 0);
  // The outputs are written only on success, so a caller must not use them after false.
  if (l < 0 || l > UINT16_MAX || c < 0 || c > UINT16_MAX) return false;
  *line = static_cast<u16>(l);
  *column = static_cast<u16>(c);
  return true;
}

// Shows the windows with motion, then sets the tray buttons, then shows the wait icon. Each step
// runs only if the ones before it succeeded, and the first failure is what the caller gets.
HRESULT ShowAllWindows(CTWork_Adventure* adv) {
  HRESULT h = adv->ShowWindows(true);
  if (Succeeded(h)) h = adv->SetTrayButtons(kAPSTextWindowTrayFast);
  if (Succeeded(h)) TaskShow(adv->waitIconTask);
  return h;
}

// Common start of the text breaks: a click wait on the text already on the page, with no new text
// put. It stores the window and text number in a wait object, because the later steps no longer
// have the fetched cells, and hands over to ApsTextWaitClick. `followUp` is the step that comes
// after the click wait.
HRESULT StartTextBreak(CTaskInfo* task, CScenarioThread* thread, bool* advanced, ScenarioStep followUp) {
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 2, &adv, &pack);
  if (Failed(h)) return h;
  // Tested before a wait object is attached, so the command passes with a warning and leaves
  // nothing behind on the thread.
  if (pack->IsAutoPageFeed()) {
    LogMessageBox(LW_HERE, nullptr, mb::IconWarning, u"script ",
                  u"自動改行が有効になっているので何もせず通過します。\n※自動改行が有効になっている時は使用しないようにしてください。");
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  CQelWork_TextBreak* wait = nullptr;
  if (Failed(h = AttachThreadWork(LW_HERE, thread, &wait))) return h;
  wait->window = static_cast<u32>(p.Value(0));
  wait->textNumber = static_cast<u32>(p.Value(1));
  // Without a scene record the thread's own file name stands in for the script name.
  const CLocalSceneParam* record = thread->Record();
  if (Failed(h = pack->SetSpeakerName(wait->textNumber, record ? record->GetScriptName() : thread->FileName())))
    return PassFailure(LW_HERE, h);
  if (Failed(h = adv->SetTrayButtons(kAPSTextWindowTrayFast))) return h;
  // The click wait is the text command's own step, so a break and a text wait in the same way.
  // *advanced becomes true only while skipping.
  thread->SetStep(ApsTextWaitClick, followUp);
  *advanced = TextSkipping();
  return hr::Ok;
}

}  // namespace

void CopyNameOrDefault(char16_t* out, const char16_t* name, u32 length) {
  if (!out) return;
  if (!name || length == 0) {
    name = u"???";
    length = 3;
  }
  const u32 n = std::min(length, kCopiedNameChars);
  std::copy(name, name + n, out);
  out[n] = 0;
}

bool TextSkipStopsAtChoice() {
  (void)g_SystemInf.IsSkipStopAtChoice();
  return false;
}

u32 GetTextFlag85() { return g_flag85; }

// Adds a voice key to the page without playing it. The key is read straight from the cursor and as
// a signed value, so 0 and anything with the top bit set pass without effect.
LW_SCRIPT_HANDLER(ApsTextAddVoice) {
  (void)work;
  UpdateScenarioSkip();
  const i32 key = static_cast<i32>(thread->Access().Cursor().Value());
  const CLocalSceneParam* record = thread->Record();
  // A current window of -1 means none was selected. This is logged and the script goes on, as it
  // does when the voice list is full; only a failing AddVoice ends the command with an error.
  if (key > 0 && record && record->GetCurrentWindow() == static_cast<u32>(-1)) {
    Complain(LW_HERE, u"現在のウインドウが設定されていません。");
  } else if (key > 0) {
    CTWork_Adventure* adv = nullptr;
    CAdvTextInfoPack* pack = nullptr;
    if (HRESULT h = WorkAndPack(task, thread, &adv, &pack); Failed(h)) return h;
    if (pack->VoiceCount() >= kTextInfoMaxVoices)
      Complain(LW_HERE, u"これ以上音声を追加することはできません。");
    else if (HRESULT h = pack->AddVoice(static_cast<u32>(key)); Failed(h))
      return PassFailure(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Shows the windows empty: the page state and the window text are both reset, with -1 for all
// windows, before the motion starts, so old text does not appear with it. ApsWindowShowWait shows
// them without this reset.
LW_SCRIPT_HANDLER(ApsWindowShow) {
  (void)work;
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (Failed(h)) return h;
  ResetTextInfoPack(-1);
  if (Failed(h = adv->ResetWindowText(-1)) || Failed(h = ShowAllWindows(adv))) return h;
  // The command ends in the wait step, not here, so the next command does not start before the
  // motion is over.
  thread->SetStep(ApsWaitWindowMotion, nullptr);
  *advanced = true;
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsWindowHide) {
  (void)work;
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (Failed(h)) return h;
  if (Failed(h = HideAndStopWaiting(adv, true))) return h;
  thread->SetStep(ApsWaitWindowMotion, nullptr);
  *advanced = true;
  return hr::Ok;
}

// Wait step shared by the show and hide commands. It runs again until the motion ends, so the skip
// state is updated and refreshed on each call; that lets a skip begun halfway through finish the
// motion at once.
LW_SCRIPT_HANDLER(ApsWaitWindowMotion) {
  (void)work;
  UpdateScenarioSkip();
  RefreshScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  const HRESULT h = GetAdventureWork(task, &adv);
  if (Failed(h)) return h;
  return AwaitMotion(adv, thread, advanced, 0, true);
}

// Cells: window number, visible or not, with motion or not. The script moves on without waiting
// for the motion; ApsWindowAnimWait is the command that waits for it. Showing leaves the tray
// buttons and the wait icon alone, unlike ApsWindowShow.
LW_SCRIPT_HANDLER(ApsWindowSetVisible) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  HRESULT h = Prepare(task, thread, &p, 3, &adv, nullptr);
  if (Failed(h)) return h;
  ComplainAboutWindow(p.Value(0));
  const bool motion = p.Value(2) != 0;
  h = p.Value(1) != 0 ? adv->ShowWindows(motion) : HideAndStopWaiting(adv, motion);
  if (Failed(h)) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Waits for a window motion that an earlier command started. The second cell says whether skipping
// may cut it short.
LW_SCRIPT_HANDLER(ApsWindowAnimWait) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  HRESULT h = FetchCells(&p, 2);
  if (Failed(h)) return h;
  ComplainAboutWindow(p.Value(0));
  CQelWork_TextWndAnimWait* wait = nullptr;
  // The flag has to outlive this call, because ApsTextWndAnimWaitStep runs later and reads it from
  // the work object.
  if (Failed(h = AttachThreadWork(LW_HERE, thread, &wait))) return h;
  wait->skipAllowed = p.Value(1) != 0 ? 1 : 0;
  thread->SetStep(ApsTextWndAnimWaitStep, nullptr);
  *advanced = true;
  (void)task;
  return hr::Ok;
}

// Like ApsWaitWindowMotion, but with the skip permission the script gave: when that is 0 the
// motion plays to its end even in skip mode.
LW_SCRIPT_HANDLER(ApsTextWndAnimWaitStep) {
  (void)work;
  CQelWork_TextWndAnimWait* wait = nullptr;
  HRESULT h = CastThreadWork(LW_HERE, thread, &wait);
  if (Failed(h)) return h;
  CTWork_Adventure* adv = nullptr;
  if (Failed(h = GetAdventureWork(task, &adv))) return h;
  UpdateScenarioSkip();
  return AwaitMotion(adv, thread, advanced, 2, wait->skipAllowed != 0);
}

// Brings a running motion to its end at once, whether or not the player is skipping.
LW_SCRIPT_HANDLER(ApsWindowFinishAnim) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, nullptr);
  if (Failed(h)) return h;
  ComplainAboutWindow(p.Value(0));
  adv->FinishWindowMotion();
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Auto and skip mode are switched off in both cases, when the tray is enabled as well as when it
// is disabled.
LW_SCRIPT_HANDLER(ApsSystemTrayEnable) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, nullptr);
  if (Failed(h)) return h;
  SetScenarioAutoMode(false);
  SetScenarioSkipMode(false);
  if (p.Value(0) != 0)
    adv->EnableSystemTray();
  else
    adv->DisableSystemTray();
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Adds one ruby to the page. Cells: start line, start column, base character count, placement,
// ruby text, owner. Line and column are relative to the next text, as RecordPosition explains.
LW_SCRIPT_HANDLER(ApsTextRuby) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 6, &adv, &pack);
  if (Failed(h)) return h;
  const i32 line = p.Value(0), column = p.Value(1), base = p.Value(2);
  // The three values are tested separately, so one run logs every bad one. If any is bad the
  // command passes without adding ruby.
  bool valid = true;
  if (line < 1 || line > kTextPositionMax) {
    Complain(LW_HERE, u"開始行の範囲は 1 ～ 30000 の間にしてください。");
    valid = false;
  }
  if (column < 1 || column > kTextPositionMax) {
    Complain(LW_HERE, u"開始列の範囲は 1 ～ 30000 の間にしてください。");
    valid = false;
  }
  if (base < 1 || base > kTextPositionMax) {
    Complain(LW_HERE, u"ベース文字数は 1 ～ 30000 の間にしてください。");
    valid = false;
  }
  u16 at[2] = {};
  // Within those ranges the position always lies on the page.
  if (valid && RecordPosition(pack, line, column, &at[0], &at[1])) {
    const char* text = p.String(4);
    const std::string ruby = text ? text : "";
    // The ruby text goes over as a length-prefixed block: four bytes of length, lowest byte first,
    // then the bytes without a terminator. Five bytes of text give 5, 0, 0, 0 and a block of nine
    // bytes. A missing string gives length 0.
    std::vector<u8> block(4 + ruby.size());
    for (u32 k = 0; k < 4; ++k) block[k] = static_cast<u8>(ruby.size() >> (8 * k));
    std::copy(ruby.begin(), ruby.end(), block.begin() + 4);
    // Placement codes 0 to 2 stay as they are and others become 3, so a code of 7 is added as 3.
    h = pack->rubyA.Add(static_cast<u32>(p.Value(5)), at[0], at[1], static_cast<u16>(base),
                        RubyTypeFromCode(static_cast<u16>(p.Value(3))), block.data());
    if (Failed(h)) {
      LogMessageBox(LW_HERE, nullptr, mb::IconError, u"", u"ルビ追加に失敗しました。");
      return PassFailure(LW_HERE, h);
    }
    pack->rubyA.CommitAll();
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Removes the ruby of one owner, or all ruby when the owner is 0. The removal must come before the
// record is added below, or it could take that record away again.
LW_SCRIPT_HANDLER(ApsTextRubyRemove) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, &pack);
  if (Failed(h)) return h;
  const u32 owner = static_cast<u32>(p.Value(0));
  if (owner != 0)
    pack->rubyA.RemoveByOwner(owner);
  else
    pack->rubyA.Clear();
  // A removal record: merged into a page it removes that owner's ruby there too.
  if (Failed(pack->rubyA.Add(owner, 0, 0, 0, 0, nullptr))) Complain(LW_HERE, u"削除情報の追加に失敗しました。");
  pack->rubyA.CommitAll();
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Sets the scene record's font size, colour and sub colour, not those of a page. Each of the three
// is handled on its own, so a bad code is logged and the others still take effect.
LW_SCRIPT_HANDLER(ApsTextDefaultFont) {
  (void)task, (void)work;
  CParamCtrl3 p(&thread->Access());
  HRESULT h = FetchCells(&p, 3);
  if (Failed(h)) return h;
  CLocalSceneParam* record = thread->Record();
  if (!record) return APSTextWindowRefuse(LW_HERE, hr::Fail);
  // A size of 0 and a colour of -1 mean "nothing to set": the record then keeps what it has.
  i32 size = 0;
  if (!FontSizeFromIndex(&size, 100, 100, p.Value(0))) Complain(LW_HERE, u"サイズの指定が不正です。");
  if (size > 0 && Failed(h = record->SetFontSize(static_cast<u32>(size)))) return PassFailure(LW_HERE, h);
  i32 colour = -1;
  if (!FontColorFromCode(&colour, 0xFFFFFF, 0xFFFFFF, static_cast<u32>(p.Value(1))))
    Complain(LW_HERE, u"フォントカラーの指定が不正です。");
  if (colour != -1) record->SetFontColor(static_cast<u32>(colour));
  i32 sub = -1;
  if (!FontColorFromCode(&sub, 0x202020, 0x202020, static_cast<u32>(p.Value(2))))
    Complain(LW_HERE, u"フォントサブカラーの指定が不正です。");
  // One sub colour code fills both sub colours of the record, so they stay equal after this
  // command.
  if (sub != -1) {
    record->SetFontSubColor(static_cast<u32>(sub));
    record->SetFontSubColor2(static_cast<u32>(sub));
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// A face number other than 0 is logged and the page keeps its face.
LW_SCRIPT_HANDLER(ApsTextFontFace) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, &pack);
  if (Failed(h)) return h;
  // Only the first face of the font table may be chosen.
  if (p.Value(0) == 0)
    pack->faceId = 0;
  else
    Complain(LW_HERE, u"フォントフェイスＩＤが不正です。");
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Adds a font record for a stretch of the coming text. Cells: start line, start column, character
// count, face, size code, colour code.
LW_SCRIPT_HANDLER(ApsTextFont) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 6, &adv, &pack);
  if (Failed(h)) return h;
  // The text resolves the codes only when it is drawn: a code it cannot
  // resolve is refused here, where the script names it.
  const i32 sizeCode = p.Value(4);
  const u32 colourCode = static_cast<u32>(p.Value(5));
  // Only a target for the two trial conversions; the record stores the raw codes, and the resolved
  // value is dropped.
  i32 resolved = 0;
  if (!FontSizeFromIndex(&resolved, 100, 100, sizeCode)) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"ApsTextFont : サイズの指定が不正です。: val=%d", sizeCode);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  if (!FontColorFromCode(&resolved, 0, 0, colourCode)) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"ApsTextFont : フォントカラーの指定が不正です。: val=0x%08x", colourCode);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  TextFontInfo record;
  const i32 startLine = p.Value(0), startColumn = p.Value(1);
  if (!RecordPosition(pack, startLine, startColumn, &record.line, &record.column)) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"ApsTextFont : 開始位置の指定が不正です。: line=%d, column=%d", startLine,
                 startColumn);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  record.count = static_cast<u16>(p.Value(2));
  record.faceId = static_cast<u16>(p.Value(3));
  record.sizeCode = static_cast<i16>(sizeCode);
  record.colourCode = colourCode;
  if (Failed(h = pack->fontA.Add(&record))) {
    // The command fails rather than trying again every frame.
    LogMessageBox(LW_HERE, nullptr, mb::IconError, u"QelFont", u"フォント設定追加に失敗しました。");
    return PassFailure(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// The script counts windows from 1 and the code from 0, so number 1 selects index 0. The record
// and the adventure work both hold the current window and are set together to stay in step.
LW_SCRIPT_HANDLER(ApsTextSelectWindow) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, nullptr);
  if (Failed(h)) return h;
  CLocalSceneParam* record = thread->Record();
  if (p.Value(0) != 1 || !record) {
    Complain(LW_HERE, u"出力先指定が不正です。");
  } else if (Failed(h = record->SetCurrentWindow(0)) || Failed(h = adv->SetCurrentWindowIndex(0))) {
    return PassFailure(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsTextMode) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, nullptr);
  if (Failed(h)) return h;
  // Only the bits under textmode::Mask are tested against the limit. The whole value goes to the
  // window, so bits outside the mask reach it too.
  const u32 mode = static_cast<u32>(p.Value(0));
  if ((mode & textmode::Mask) >= kTextModeLimit) {
    Complain(LW_HERE, u"モード指定が不正です。");
  } else if (!adv->GetCurrentWindow()) {
    Complain(LW_HERE, u"現在のウインドウがありません。");
  } else if (Failed(h = AdvWindowSetMode(adv->GetCurrentWindow(), mode))) {
    // The window has no text modes: the script goes on in the one it has.
    LogHResultError(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// The cells have no effect, but a failing fetch still ends the command with its error.
// ApsTextIgnore1 does the same with one cell.
LW_SCRIPT_HANDLER(ApsTextIgnore2) {
  (void)task, (void)work;
  CParamCtrl3 p(&thread->Access());
  if (HRESULT h = FetchCells(&p, 2); Failed(h)) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsTextIgnore1) {
  (void)task, (void)work;
  CParamCtrl3 p(&thread->Access());
  if (HRESULT h = FetchCells(&p, 1); Failed(h)) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsTextAdvanceMode) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, nullptr);
  if (Failed(h)) return h;
  // The unsigned cast makes one comparison enough: -1 becomes 4294967295 and is refused like any
  // number from 2 up.
  const u32 mode = static_cast<u32>(p.Value(0));
  if (mode >= kAdvanceModeLimit)
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"%u は無効なテキスト送りモード番号です。", mode);
  else if (Failed(h = adv->SetTextAdvanceMode(mode)))
    return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Does nothing to the text or the window, yet still keeps the skip state current.
LW_SCRIPT_HANDLER(ApsTextNop) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Changes the window's skin by name. An unknown name is logged and the present skin stays; naming
// the skin already in use does nothing, so the window is not set up again.
LW_SCRIPT_HANDLER(ApsWindowSkin) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, &pack);
  if (Failed(h)) return h;
  const char* raw = p.String(0);
  // Script strings are code page 932 while skins are looked up in UTF-16. The converted name is
  // cut to 1024 units before the lookup, so the name tested is also the name stored.
  std::u16string name = plat::Cp932ToUtf16(raw ? raw : "");
  if (name.size() > kSkinNameConvertChars) name.resize(kSkinNameConvertChars);
  if (!AdvWindow::FindSkin(name.c_str())) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"スキン \"%s\" は未定義のスキンです。\nスキン設定を確認してください。",
                 name.c_str());
  } else if (name != pack->SkinName()) {
    // The pack takes the name even when no window task is active; only an active window is given
    // the skin here.
    if (Failed(h = pack->SetSkinName(name.c_str()))) return PassFailure(LW_HERE, h);
    CTaskInfo* window = adv->GetCurrentWindow();
    if (IsTaskActive(window)) {
      if (const Result r = AdvWindowSetSkin(window, name.c_str()); Failed(r)) return PassFailure(LW_HERE, r);
    }
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsWindowPosition) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 2, &adv, &pack);
  if (Failed(h)) return h;
  const i32 x = p.Value(0), y = p.Value(1);
  // Tested before anything is stored, so a refused position leaves both coordinates as they were.
  // The range is symmetric: -32767 passes and -32768 does not.
  if (x < -kWindowPositionLimit || x > kWindowPositionLimit || y < -kWindowPositionLimit ||
      y > kWindowPositionLimit) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"ApsWindowPosition : 位置が不正です。: x=%d, y=%d (-%d ～ %d)", x, y,
                 kWindowPositionLimit, kWindowPositionLimit);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  // Kept in the pack whether or not a window is active; the window itself is moved only if its
  // task is.
  pack->windowX = x;
  pack->windowY = y;
  CTaskInfo* window = adv->GetCurrentWindow();
  const Point at{pack->windowX, pack->windowY};
  if (IsTaskActive(window) && Failed(h = AdvWindowSetPosition(window, &at, nullptr))) return PassFailure(LW_HERE, h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Ends the current line of the page by hand and shows the result in the window. Like the text
// breaks, it passes with a warning when IsAutoPageFeed is set.
LW_SCRIPT_HANDLER(ApsTextLineBreak) {
  (void)work;
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = WorkAndPack(task, thread, &adv, &pack);
  if (Failed(h)) return h;
  if (pack->IsAutoPageFeed()) {
    LogMessageBox(LW_HERE, nullptr, mb::IconWarning, u"script n",
                  u"自動改行が有効になっているので何もせず通過します。\n※自動改行が有効になっている時は使用しないようにしてください。");
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  CTextRecord* history = GetTextHistory();
  if (!history) return APSTextWindowRefuse(LW_HERE, kHrNoTextHistory);
  // A page that begins with a name keeps it on the plate; the window counts
  // the message lines below it.
  const bool named = TextPageShowsName(pack);
  // Line and length are taken before the break is appended, so they mark where the page ended
  // until now. On a named page the plate's line is not counted: lastLineIndex 3 becomes 2, while 0
  // stays 0 instead of wrapping round to 65535.
  const u16 line = static_cast<u16>(pack->lastLineIndex - (named && pack->lastLineIndex > 0 ? 1 : 0));
  const u32 length = pack->lastLineLength;
  // Page and history are both committed before the window is told, and a failure in any of the
  // three calls keeps the window from being updated.
  if (Failed(h = pack->text.AppendLineBreak()) || Failed(h = pack->Commit()) || Failed(h = history->Commit()))
    return PassFailure(LW_HERE, h);
  if (CTaskInfo* window = adv->GetCurrentWindow()) {
    h = AdvWindowSetMessage(window, pack->textNumber, line, length, named, pack->text.LineCount(),
                            pack->text.Data() ? pack->text.Data() + 4 : nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, pack->GetDisplayMode());
    if (Failed(h)) return PassFailure(LW_HERE, h);
  }
  // Must come after the break is in the text: the cached last line is what the next ruby, font or
  // line break command counts its position from.
  if (Failed(h = pack->CacheLastLineInfo())) return PassFailure(LW_HERE, h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsTextClear) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, nullptr);
  if (Failed(h)) return h;
  const i32 n = p.Value(0);
  // Numbers other than 0 and 1 are logged and clear nothing.
  if (n < 0 || n > kTextWindowCount) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"ApsTextClear : ウインドウ番号が不正です。: val=%d (0 ～ %d)", n,
                 kTextWindowCount);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  // The script's number less one is the reset's argument: 0 gives -1 for all windows and 1 gives
  // index 0. Either way the window fetched next is index 0.
  ResetTextInfoPack(n - 1);
  CTaskInfo* window = adv->GetWindow(n == 0 ? 0 : n - 1);
  if (window) {
    // The clear is requested even of an inactive window, while the message is refreshed only if
    // its task is active.
    if (Failed(h = AdvWindowRequestClear(window))) return PassFailure(LW_HERE, h);
    if (IsTaskActive(window) && Failed(h = AdvWindowRefreshMessage(window))) return PassFailure(LW_HERE, h);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsTextCharacter) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, &pack);
  if (Failed(h)) return h;
  // Every negative value is taken as -1, so -5 is stored as -1.
  pack->defaultColourValue = std::max(p.Value(0), -1);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsTextCharEffect) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  CTWork_Adventure* adv = nullptr;
  CAdvTextInfoPack* pack = nullptr;
  HRESULT h = Prepare(task, thread, &p, 1, &adv, &pack);
  if (Failed(h)) return h;
  const i32 effect = p.Value(0);
  // The window takes the effect only with the next text: a value it cannot
  // take is refused here, where the script names it.
  if (effect < 0 || effect > kCharEffectMax) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"ApsTextCharEffect : 文字効果の値が不正です。: val=%d (0 ～ %d)", effect,
                 kCharEffectMax);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  // Only the pack is changed here; the current window is not touched by this command.
  pack->windowValue = static_cast<u32>(effect);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsTextFlag85) {
  (void)task, (void)work;
  CParamCtrl3 p(&thread->Access());
  if (HRESULT h = FetchCells(&p, 1); Failed(h)) return h;
  g_flag85 = static_cast<u32>(p.Value(0));
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// The chain runs from StartTextBreak through ApsTextWaitClick and ApsTextBreakToFinish to
// ApsTextBreakFinish, which ends the command.
LW_SCRIPT_HANDLER(ApsTextBreak) {
  (void)work;
  return StartTextBreak(task, thread, advanced, ApsTextBreakToFinish);
}

LW_SCRIPT_HANDLER(ApsTextBreak2) {
  (void)work;
  return StartTextBreak(task, thread, advanced, ApsTextBreakNotImpl);
}

LW_SCRIPT_HANDLER(ApsTextBreak3) {
  (void)work;
  return StartTextBreak(task, thread, advanced, ApsTextBreakNotImpl);
}

// Leaves *advanced alone and only sets the next step. It is a step of its own because
// ApsTextFinishWaiting also needs it as the place to resume after a system screen.
LW_SCRIPT_HANDLER(ApsTextBreakToFinish) {
  (void)task, (void)work, (void)advanced;
  thread->SetStep(ApsTextBreakFinish, nullptr);
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsTextBreakFinish) {
  (void)work;
  CQelWork_TextBreak* wait = nullptr;
  const HRESULT h = CastThreadWork(LW_HERE, thread, &wait);
  if (Failed(h)) return h;
  // The 2 is the break's cell count, matching the two cells fetched in StartTextBreak. The text
  // number comes from the wait object stored there.
  return ApsTextFinishWaiting(task, thread, advanced, 2, wait->textNumber, ApsTextBreakToFinish);
}

LW_SCRIPT_HANDLER(ApsTextBreakNotImpl) {
  (void)task, (void)work, (void)thread, (void)advanced;
  return APSTextWindowRefuse(LW_HERE, hr::NotImpl);
}

// Hides the windows with motion in either case; the cell only decides whether the script waits.
// With 0 it goes on while the motion still runs.
LW_SCRIPT_HANDLER(ApsWindowHideWait) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  HRESULT h = FetchCells(&p, 1);
  if (Failed(h)) return h;
  CTWork_Adventure* adv = nullptr;
  if (Failed(h = GetAdventureWork(task, &adv)) || Failed(h = HideAndStopWaiting(adv, true))) return h;
  if (p.Value(0) == 0) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  thread->SetStep(ApsWaitWindowMotion, nullptr);
  *advanced = true;
  return hr::Ok;
}

// Counterpart of ApsWindowHideWait: the page keeps its text, and a cell of 0 lets the script go on
// during the motion.
LW_SCRIPT_HANDLER(ApsWindowShowWait) {
  (void)work;
  CParamCtrl3 p(&thread->Access());
  HRESULT h = FetchCells(&p, 1);
  if (Failed(h)) return h;
  CTWork_Adventure* adv = nullptr;
  if (Failed(h = GetAdventureWork(task, &adv)) || Failed(h = ShowAllWindows(adv))) return h;
  if (p.Value(0) == 0) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  thread->SetStep(ApsWaitWindowMotion, nullptr);
  *advanced = true;
  return hr::Ok;
}

namespace {

// Pairs each command's opcode with its first step. Steps such as ApsWaitWindowMotion have no row,
// as they are reached only through SetStep.
const ScriptCommandRow kTextWindowRows[] = {
    {kAdvOpTextAddVoice, ApsTextAddVoice},         {kAdvOpWindowShow, ApsWindowShow},
    {kAdvOpWindowHide, ApsWindowHide},             {kAdvOpWindowSetVisible, ApsWindowSetVisible},
    {kAdvOpWindowAnimWait, ApsWindowAnimWait},     {kAdvOpWindowFinishAnim, ApsWindowFinishAnim},
    {kAdvOpSystemTrayEnable, ApsSystemTrayEnable}, {kAdvOpTextRuby, ApsTextRuby},
    {kAdvOpTextRubyRemove, ApsTextRubyRemove},     {kAdvOpTextDefaultFont, ApsTextDefaultFont},
    {kAdvOpTextFontFace, ApsTextFontFace},         {kAdvOpTextFont, ApsTextFont},
    {kAdvOpTextSelectWindow, ApsTextSelectWindow}, {kAdvOpTextMode, ApsTextMode},
    {kAdvOpTextIgnore2, ApsTextIgnore2},           {kAdvOpTextIgnore1, ApsTextIgnore1},
    {kAdvOpTextAdvanceMode, ApsTextAdvanceMode},   {kAdvOpTextNop, ApsTextNop},
    {kAdvOpWindowSkin, ApsWindowSkin},             {kAdvOpWindowPosition, ApsWindowPosition},
    {kAdvOpTextLineBreak, ApsTextLineBreak},       {kAdvOpTextClear, ApsTextClear},
    {kAdvOpTextCharacter, ApsTextCharacter},       {kAdvOpTextCharEffect, ApsTextCharEffect},
    {kAdvOpTextFlag85, ApsTextFlag85},
};

}  // namespace

// `rows` is the size of the caller's table, and the result is that of InstallCommandRows.
bool InstallTextWindowCommands(ScenarioStep* table, u32 rows) {
  return InstallCommandRows(table, rows, kTextWindowRows);
}
