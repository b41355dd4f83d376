#pragma once
// What the script commands and the step chain use beside the adventure
// work's own operations (declared with the work in AdventureWork.h): the
// wait-icon kinds and how the icon's kind and place are chosen, the kinds'
// names and base function masks, and the developer's scenario jump.
//
//   CTWork_Adventure* w = nullptr;
//   GetAdventureWork(scenarioTask, &w);
//   w->SetTextPhase(3);
//   w->UpdateWaitIcon(GetScenarioAutoMode(), GetScenarioSkipMode(), fastForwardHeld);
#include "Common/DebugControl/ScenarioJumpDialog.h"
#include "Common/WindowControl/AdvWindowSkinInfo.h"
#include "Game/AdvPart/AdventureWork.h"

namespace AdvPart {

// Wait-icon kinds: 0 to 6 are the skin's placements (push, break, page end,
// auto, skip, fast-forward, voice); 8 hides the icon.
constexpr i32 kWaitIconKinds = 7;
constexpr i32 kWaitIconHidden = 8;

// A suspension held with the lock refuses another caller's suspend or resume.
constexpr HRESULT kHrSuspendLocked = static_cast<HRESULT>(0x80040202u);
// The developer's jump dialog was cancelled.
constexpr HRESULT kHrJumpCancelled = static_cast<HRESULT>(0x800704C7u);

// Which wait icon the state asks for: auto 3, skip 4, fast-forward 5, then
// by text phase (1: 6, 3: 1, 4: 2, else hidden); hidden becomes 0 while a
// click is awaited, and a playing movie hides any kind.
i32 ChooseWaitIconKind(bool autoMode, bool skipMode, bool fastForward, i32 textPhase, bool clickWait,
                       bool movieFlag);

// What a placement record is anchored to: the message window's rectangle
// and the rectangle of the last character shown (when there is text).
struct WaitIconAnchors {
  bool hasWindow = false;
  Point windowPos;
  Size windowSize;
  bool hasText = false;
  Rect lastChar;
};
// The icon's top-left corner for a placement record: the anchor's base
// point (screen, window or text end) plus the record's half or full
// offsets, then the record's own alignment of an icon cell around that
// point. E_INVALIDARG (traced) for an anchor or offset value it does not know.
HRESULT GetWaitIconPosition(const AdvWindow::WaitIconRecord& record, const WaitIconAnchors& anchors, Point* out);

// Debug names of the kinds: "normal", "child", "recollect", "stack",
// "extra", "training"; "unknown" past them.
const char16_t* AdvKindName(u32 kind);
// The system functions a kind allows before the permission bits: 15 for
// normal and child runs, 0 otherwise.
u32 AdvKindBaseFunctionMask(u32 kind);
// E_INVALIDARG (traced) for 0, else S_OK.
HRESULT AdvCheckNonZero(u32 value);
// Answers 0.
HRESULT AdvAnswerZero();

// The adventure task's work suspended or resumed with the lock, reached
// through its task. The task's own code when it holds no adventure work.
HRESULT SuspendAdventureTask(CTaskInfo* adventureTask);
HRESULT ResumeAdventureTask(CTaskInfo* adventureTask);

// The developer's scenario jump dialog fills a file name (without ".bin")
// and a jump label; true when it ended with OK. The developer tools fill
// the entry; while it is empty the jump traces "not available" once and
// counts as cancelled.
using ::ScenarioJumpSelection;
using ScenarioJumpDialogProc = bool (*)(void* instance, void* parent, ScenarioJumpSelection* selection);
void SetScenarioJumpDialog(ScenarioJumpDialogProc proc);
// Forgets that the empty entry was traced (tests).
void ResetScenarioJumpDialogTrace();

}  // namespace AdvPart
