// The adventure work's services: building and releasing its UI, showing,
// hiding and suspending it, the message window's text state, the wait icon
// and the permissions of the system functions.
#include "Game/AdvPart/AdvWorkServices.h"

#include <algorithm>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioJump.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/TextUtility.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/WindowControl/AdvWindow.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/SystemTray.h"
#include "Common/WindowControl/WindowWaitIcon.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

constexpr i32 kScreenWidth = 1280;
constexpr i32 kScreenHeight = 720;

// Creation values of the UI the work owns.
constexpr u32 kTrayMovePriority = 0xFFFFFFFFu;
constexpr u32 kTrayDrawPriority = 0x6002774;
constexpr u16 kTrayItemId = 1000;
constexpr i32 kWaitIconMovePriority = 20;
constexpr i32 kWaitIconDrawPriority = 0x60027D8;
constexpr i32 kWindowMovePriority = 10;
constexpr i32 kWindowDrawPriority = 0x06000000 + 0x2738;
constexpr u32 kWindowSkinTextureEdge = 2048;
constexpr u16 kWindowItemId = 200;
constexpr u32 kWindowLineSlots = 4;
constexpr u32 kFaceTextureEdge = 256;

// Callers return this directly, so a check traces and leaves in one statement. The level is an
// error unless passed, and the traced word follows it: only kTraceWarning writes "warning".
HRESULT Refuse(const SourcePos* where, HRESULT code, u32 level = kTraceError) {
  return TraceLogHr(code, where, level, level == kTraceWarning ? u"warning" : u"error");
}

// A null task counts as not shown, and an active task that is hidden does too. SetUiVisible relies
// on both when it notes which parts to bring back.
bool IsShown(const CTaskInfo* t) { return t && t->IsActive() && t->IsVisible(); }

// The stored states of the game state in use; null while none is loaded.
ILocalSavePrivateData* GameState() { return GetCurrentLocalSaveState(); }
// With no game state the answer is null, so a caller tests just the returned pointer. The cast
// checks nothing: the SoundManager slot has to hold a CSndManager.
AdvSound::CSndManager* GameStateSound(ILocalSavePrivateData* s) {
  return s ? static_cast<AdvSound::CSndManager*>(s->GetMember(LocalSaveMember::SoundManager)) : nullptr;
}
AdvSound::CSoundStack* GameStateSoundStack(ILocalSavePrivateData* s) {
  return s ? static_cast<AdvSound::CSoundStack*>(s->GetMember(LocalSaveMember::SoundStack)) : nullptr;
}

// The effect cells in the order the work resets them.
CTaskInfo** EffectCells(CTWork_Adventure* w, u32 i) {
  // The addresses of the members are collected, not the tasks, so a caller can reset the cell
  // itself. Order matters to the resets only; a new effect task needs an entry here and a higher
  // kEffectCellCount.
  CTaskInfo** cells[] = {&w->vibrateTask, &w->flashTask,      &w->surpriseTask, &w->shakeTask, &w->focusLineTask,
                         &w->smoothTask,  &w->transitionTask, &w->fadeTask,     &w->choiceTask};
  return i < std::size(cells) ? cells[i] : nullptr;
}
// Has to equal the number of entries in EffectCells, now nine. The loops dereference the returned
// cell unchecked, so a larger count would reach its null answer, and a smaller one would leave the
// last tasks running.
constexpr u32 kEffectCellCount = 9;

ScenarioJumpDialogProc g_jumpDialog = nullptr;
bool g_jumpDialogTraced = false;

}  // namespace

// ---- free helpers ----

i32 ChooseWaitIconKind(bool autoMode, bool skipMode, bool fastForward, i32 textPhase, bool clickWait,
                       bool movieFlag) {
  // The order of the tests is the priority. Auto mode during text phase 1 gives 3, not 6, because
  // the phase is looked at only when none of the three modes is on.
  i32 kind = kWaitIconHidden;
  if (autoMode)
    kind = 3;
  else if (skipMode)
    kind = 4;
  else if (fastForward)
    kind = 5;
  else if (textPhase == 1)
    kind = 6;
  else if (textPhase == 3)
    kind = 1;
  else if (textPhase == 4)
    kind = 2;
  // A click wait fills in only where nothing else chose an icon: phase 3 with a click wait stays
  // 1, while phase 0 with one becomes 0. The movie test has to stay last, since it overrides this
  // result too.
  if (kind == kWaitIconHidden && clickWait) kind = 0;
  if (movieFlag) kind = kWaitIconHidden;
  return kind;
}

HRESULT GetWaitIconPosition(const AdvWindow::WaitIconRecord& record, const WaitIconAnchors& anchors, Point* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  // The placement packs three selectors of four bits each, lowest first. 0x212, for example, reads
  // as anchor 2, vertical 1 and horizontal 2.
  const u32 anchor = record.placement & 0xF;
  const u32 vertical = (record.placement >> 4) & 0xF;
  const u32 horizontal = (record.placement >> 8) & 0xF;
  // Each selector may be 0, 1 or 2, and the bits above the third have to be clear. The output
  // point is left unwritten when the record is refused.
  if (anchor > 2 || vertical > 2 || horizontal > 2 || (record.placement >> 12) != 0)
    return Refuse(LW_HERE, hr::InvalidArg);
  // Half or full of a span.
  auto part = [](u32 sel, i32 span) { return sel == 0 ? 0 : sel == 1 ? span / 2 : span; };
  Point p{};
  // At the text end the icon starts at the right edge of the last character, and the horizontal
  // selector plays no part. With right 300, top 100, bottom 140 and vertical 1, the point is (300,
  // 120).
  if (anchor == 2 && anchors.hasText) {
    const Rect& c = anchors.lastChar;
    p.x = c.right;
    p.y = c.top + part(vertical, c.bottom - c.top);
  } else if (anchor != 0 && anchors.hasWindow) {
    // Anchor 2 also comes here when no character rectangle was found. A window at x 140 that is
    // 1000 wide, with horizontal 1, gives 140 + 500 = 640.
    p.x = anchors.windowPos.x + part(horizontal, anchors.windowSize.cx);
    p.y = anchors.windowPos.y + part(vertical, anchors.windowSize.cy);
  } else {
    // The screen serves anchor 0 and is also the fallback when the wanted rectangle is missing.
    // Horizontal 1 and vertical 2 give (640, 720), the middle of the bottom edge.
    p.x = part(horizontal, kScreenWidth);
    p.y = part(vertical, kScreenHeight);
  }
  // The record's alignment says which side of the cell sits on the point:
  // its start, its centre or its end.
  out->x = AdvWindow::SkinAlignPosition(p.x, p.x - record.cellWidth, record.marginX);
  out->y = AdvWindow::SkinAlignPosition(p.y, p.y - record.cellHeight, record.marginY);
  return hr::Ok;
}

const char16_t* AdvKindName(u32 kind) {
  // A name's position in the array is the kind's value, so a new kind has to be added at the
  // matching place.
  static const char16_t* const names[] = {u"normal", u"child", u"recollect", u"stack", u"extra", u"training"};
  return kind < std::size(names) ? names[kind] : u"unknown";
}

u32 AdvKindBaseFunctionMask(u32 kind) {
  // GetSystemFunctionMask builds the same starting mask on its own before it applies the
  // permission bits. A change to the functions of a kind has to be made in both places.
  return kind == kAdvKindNormal || kind == kAdvKindChild
             ? kAdvFunctionSave | kAdvFunctionLoad | kAdvFunctionQuickSave | kAdvFunctionQuickLoad
             : 0;
}

HRESULT AdvCheckNonZero(u32 value) { return value ? hr::Ok : Refuse(LW_HERE, hr::InvalidArg); }

HRESULT AdvAnswerZero() { return hr::Ok; }

HRESULT SuspendAdventureTask(CTaskInfo* adventureTask) {
  CTWork_Adventure* w = nullptr;
  const HRESULT h = TaskGetWorkAs(adventureTask, &w);
  return Failed(h) ? h : w->Suspend(true);
}

HRESULT ResumeAdventureTask(CTaskInfo* adventureTask) {
  CTWork_Adventure* w = nullptr;
  const HRESULT h = TaskGetWorkAs(adventureTask, &w);
  return Failed(h) ? h : w->Resume(true);
}

void SetScenarioJumpDialog(ScenarioJumpDialogProc proc) { g_jumpDialog = proc; }
void ResetScenarioJumpDialogTrace() { g_jumpDialogTraced = false; }

// ---- UI building and release ----

HRESULT CTWork_Adventure::CreateSystemTray() {
  SystemTrayCreateParams p;
  p.movePriority = kTrayMovePriority;
  p.drawPriority = kTrayDrawPriority;
  p.control = &GsUIF::g_UIFControl;
  p.parentItem = uiRoot;
  p.rootId = kTrayItemId;
  // This is the mask at the moment of creation. Later changes of permission reach the tray through
  // RefreshTrayPermission.
  p.permission = GetSystemFunctionMask();
  HRESULT h = CreateSystemTrayTask(&trayTask, task, &p);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // The row offers its commands to the adventure first and takes from it
  // the set of buttons this run allows.
  if (h = SystemTrayAddLock(trayTask, task); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // The tray starts disabled and hidden. ShowWindows turns it on together with the message window,
  // and ShowSystemTray does so on its own.
  SystemTraySetEnabled(trayTask, false);
  TaskHide(trayTask);
  return hr::Ok;
}

HRESULT CTWork_Adventure::CreateWaitIcon() {
  WaitIconCreateInfo info{kWaitIconMovePriority, kWaitIconDrawPriority};
  const HRESULT h = CreateWaitIconTask(&waitIconTask, task, &info);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

Result CTWork_Adventure::CreateWindows() {
  // The window shows and keeps the game state's text: without one there is
  // nothing to build it on.
  CAdvTextInfoPack* text = GetCurrentTextInfoPack();
  if (!text) return Refuse(LW_HERE, hr::Fail);
  AdvWindowCreateInfo info;
  info.movePriority = kWindowMovePriority;
  info.drawPriority = kWindowDrawPriority + 0;
  info.skinTextureCount = 1;
  info.skinTextureEdges = &kWindowSkinTextureEdge;
  info.control = &GsUIF::g_UIFControl;
  info.parentItem = uiRoot;
  info.itemId = kWindowItemId;
  info.textOption = 0;
  info.lineCapacity = kWindowLineSlots;
  info.textInfo = text;
  // The scene list can be null, since a run started with parameters takes whatever list they
  // carry. The window then gets no scene parameters.
  info.sceneParams = sceneList ? sceneList->Main() : nullptr;
  info.facePictureEdge = kFaceTextureEdge;
  HRESULT h = CreateAdvWindowTask(windows, task, &info);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // The skin goes on before the stored position because SetWindowSkin moves the window to the
  // skin's default place and size. In the other order the position kept in the text record would
  // be lost.
  if (const Result r = SetWindowSkin(0, text->SkinName()); Failed(r)) return r;
  const Point at{text->windowX, text->windowY};
  const Size size{text->windowPairA, text->windowPairB};
  // One negative value is enough to drop the stored size. A pair of 900 and -1 passes null, so
  // only the position is set and the size the skin brought stays.
  const bool sized = size.cx >= 0 && size.cy >= 0;
  if (h = AdvWindowSetPosition(windows[0], &at, sized ? &size : nullptr); Failed(h))
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  currentWindow = 0;
  return hr::Ok;
}

// Makes only the wait icon and the window. BuildUi is the path that also makes the tray and brings
// the scene's objects back.
Result CTWork_Adventure::EnsureWindow() {
  const HRESULT h = CreateWaitIcon();
  return Failed(h) ? h : CreateWindows();
}

Result CTWork_Adventure::SetWindowSkin(i32 window, const char16_t* name) {
  CTaskInfo* w = GetWindow(window);
  if (!w) return Refuse(LW_HERE, hr::InvalidArg);
  // A null or empty name selects the skin "Normal", so a text record without a skin name still
  // gets a window.
  if (!name || !*name) name = u"Normal";
  if (const Result r = AdvWindowSetSkin(w, name); Failed(r)) return LogResultError(LW_HERE, r);
  HRESULT h = hr::Ok;
  // The skin is looked up again by name to read its default position and size. Applying them
  // replaces the place the window had, so a caller that wants another one has to set it after this
  // call.
  const AdvWindow::CSkinDatabase::CSkinData* skin = AdvWindow::FindSkin(name);
  if (!skin) return Refuse(LW_HERE, hr::Fail);
  const Point at = skin->GetDefaultPosition();
  Size size{};
  skin->MessageWindow().GetDefaultSize(&size);
  if (h = AdvWindowSetPositionAndSize(w, &at, &size); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_Adventure::ReleaseUi() {
  // The destructor runs this after ResetChildTasks, so the choice and tray cells have been through
  // a reset by then. The window, the wait icon and the popup are reset only here.
  TaskReset(waitIconTask);
  TaskReset(choiceTask);
  TaskReset(trayTask);
  TaskReset(popupTask);
  TaskReset(windows[0]);
  AdvObject::g_AdvObjectManager.DeleteAllObjects();
  AdvObject::g_AdvObjectManager.DeletePresetSets();
  if (menuTexture) TheGraphics().ReleaseVideoTexture(menuTexture);
  // Cleared so that a second call does not release the same texture again.
  menuTexture = nullptr;
  return hr::Ok;
}

HRESULT CTWork_Adventure::ResetChildTasks() {
  // The choice task is among the effect cells and goes with them. The message window, the wait
  // icon and the popup are left alone, as ReleaseUi takes care of those.
  for (u32 i = 0; i < kEffectCellCount; ++i) TaskReset(*EffectCells(this, i));
  TaskReset(queryTask);
  TaskReset(fieldMapTask);
  TaskReset(movieTask);
  TaskReset(trayTask);
  TaskKill(blackoutTask);
  TaskKill(scenarioTask);
  return hr::Ok;
}

HRESULT CTWork_Adventure::ResetEffects() {
  for (CTaskInfo* t : {fadeTask, choiceTask, surpriseTask, transitionTask, flashTask, movieTask, shakeTask,
                       vibrateTask, focusLineTask, smoothTask})
    TaskReset(t);
  // The saved flags of these four effects are dropped together with their tasks, so the record
  // does not claim an effect that no longer runs. The other entries keep their flags here;
  // ResetSavedStates clears the whole array.
  for (AdvEffect e : {AdvEffect::Shake, AdvEffect::Vibrate, AdvEffect::FocusLine, AdvEffect::Smooth})
    saveData.effects[static_cast<u32>(e)].active = 0;
  // Start can call this before a window exists. The text record is emptied even then, and the
  // window part is skipped.
  HRESULT h = ClearWindowText();
  if (Failed(h)) return h;
  AdvObject::g_AdvObjectManager.DeleteAllObjects();
  // The live objects are gone by now, but the game state keeps its own copy of them. If it stayed,
  // RestoreObjects would copy it into the manager and bring the old scene back.
  if (ILocalSavePrivateData* s = GameState(); s && s->ObjectManager()) {
    if (h = s->ObjectManager()->ClearStoredState(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  for (CPadVibration& v : padVibrations) v.Reset();
  return hr::Ok;
}

HRESULT CTWork_Adventure::ResetSavedStates() {
  // Does nothing, and still answers Ok, until the run has a source record. Start therefore sets
  // sourceSaveData before it gets to the restore modes that call this.
  if (!sourceSaveData) return hr::Ok;
  saveData.fieldMapOpen = 0;
  for (auto& e : saveData.effects) e.active = 0;
  saveData.textAdvanceMode = 0;
  // Sets every permission bit, so both the save and the quick save permission read by
  // GetSystemFunctionMask are on again.
  saveData.permissions = 0xFFFFFFFFu;
  saveData.nestedFlag = 0;
  // Sound is cleared twice over: here the objects and the stack now in use, further down the
  // copies stored in the game state. Clearing one side only would leave the two in disagreement.
  g_SndManager.DeleteAllObjects();
  g_SoundStack.Clear();
  ILocalSavePrivateData* s = GameState();
  HRESULT h = hr::Ok;
  if (s && s->ObjectManager()) {
    if (h = s->ObjectManager()->ClearStoredState(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (AdvSound::CSndManager* m = GameStateSound(s)) {
    if (h = m->ClearStoredState(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (AdvSound::CSoundStack* st = GameStateSoundStack(s)) st->Clear();
  return hr::Ok;
}

Result CTWork_Adventure::RestoreObjects() {
  ILocalSavePrivateData* s = GameState();
  if (!s || !s->ObjectManager()) return Refuse(LW_HERE, hr::Fail);
  // Restoring takes two steps: the stored description is copied into the live manager first, and
  // RestoreAllObjects then works from that copy. Without a loaded game state the call fails before
  // the manager is touched.
  HRESULT h = AdvObject::g_AdvObjectManager.CopyStateFrom(s->ObjectManager());
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // A scene picture whose file cannot be read ends the load with it.
  if (const Result r = AdvObject::g_AdvObjectManager.RestoreAllObjects(); Failed(r)) return LogResultError(LW_HERE, r);
  return hr::Ok;
}

HRESULT CTWork_Adventure::CreateBlackout() {
  const HRESULT h = CreateFadeTaskDefault(&blackoutTask, task);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// ---- showing, hiding, suspending ----

HRESULT CTWork_Adventure::SetTasksVisible(bool visible) {
  // Show or Hide is called on each task that exists, whatever its state was, and nothing is
  // remembered. To bring back just the parts that were on screen, SetUiVisible is the one to use.
  auto apply = [visible](CTaskInfo* t) {
    if (!t) return;
    if (visible)
      t->Show();
    else
      t->Hide();
  };
  for (u32 i = 0; i < kEffectCellCount; ++i) apply(*EffectCells(this, i));
  for (CTaskInfo* t : {queryTask, fieldMapTask, trayTask, blackoutTask, scenarioTask, movieTask, waitIconTask, windows[0]})
    apply(t);
  // The objects' tasks have no cells in this work, so they are reached through the manager.
  for (const AdvObject::CObject* o : AdvObject::g_AdvObjectManager.Objects())
    if (o) apply(o->GetTask());
  return hr::Ok;
}

HRESULT CTWork_Adventure::SetUiVisible(bool show) {
  // savedVisible is indexed by this order, so the hiding and the showing call have to see the same
  // four parts in the same places.
  CTaskInfo* const parts[4] = {windows[0], trayTask, waitIconTask, choiceTask};
  if (!show) {
    // A second hide is refused because all parts are hidden by then: it would overwrite
    // savedVisible with zeros, and the next show would bring nothing back.
    if (uiHiddenByPlayer) return Refuse(LW_HERE, hr::Fail);
    TaskSetFrozen(scenarioTask, true);
    SystemTraySetEnabled(trayTask, false);
    for (u32 i = 0; i < 4; ++i) {
      // Noted before the part is hidden, since IsShown would answer false afterwards.
      savedVisible[i] = IsShown(parts[i]) ? 1 : 0;
      if (parts[i]) parts[i]->Hide();
    }
  } else {
    if (!uiHiddenByPlayer) return Refuse(LW_HERE, hr::Fail, kTraceWarning);
    // Only what was on screen when the player hid the UI comes back. If no choice was open at that
    // time, its saved entry is 0 and it is passed over. This branch restores visibility alone; it
    // changes neither the scenario's freeze nor the tray's enabled state.
    for (u32 i = 0; i < 4; ++i)
      if (savedVisible[i] && parts[i]) parts[i]->Show();
  }
  uiHiddenByPlayer = show ? 0 : 1;
  return hr::Ok;
}

HRESULT CTWork_Adventure::ShowWindows(bool motion) {
  // Without a window the call succeeds and leaves the tray as it is, because the tray is switched
  // only along with the window.
  if (!windows[0]) return hr::Ok;
  const HRESULT h = AdvWindowShow(windows[0], motion);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  SystemTraySetEnabled(trayTask, true);
  TaskShow(trayTask);
  return hr::Ok;
}

HRESULT CTWork_Adventure::HideWindows(bool motion) {
  if (!windows[0]) return hr::Ok;
  const HRESULT h = AdvWindowHide(windows[0], motion);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // The tray goes at once, while a hide with motion may still be moving the window.
  // IsWindowMotionRunning tells when that has ended, and FinishWindowMotion cuts it short.
  SystemTraySetEnabled(trayTask, false);
  TaskHide(trayTask);
  return hr::Ok;
}

bool CTWork_Adventure::IsWindowMotionRunning() { return windows[0] && AdvWindowIsMotionRunning(windows[0]); }

void CTWork_Adventure::FinishWindowMotion() {
  if (windows[0]) AdvWindowFinishMotion(windows[0]);
}

HRESULT CTWork_Adventure::Suspend(bool locked) {
  // After Suspend(true), a Suspend(false) or Resume(false) gets kHrSuspendLocked, and only a
  // locked call gets through. An unlocked suspension can be taken over by a locked one, which then
  // holds the lock.
  if (suspendLocked && !locked) return Refuse(LW_HERE, kHrSuspendLocked);
  HRESULT h = AdvObject::g_AdvObjectManager.RequestEvictAllObjectTextures();
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (IsTaskActive(windows[0])) {
    if (h = AdvWindowSuspend(windows[0]); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (IsTaskActive(trayTask)) {
    if (h = SystemTraySuspend(trayTask); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (menuTexture) menuTexture->RequestEvict();
  // Both flags are written after the last step that can fail. An early return leaves them as they
  // were, even though some textures may already have been asked to go.
  suspendLocked = locked ? 1 : 0;
  suspended = 1;
  return hr::Ok;
}

HRESULT CTWork_Adventure::Resume(bool locked) {
  if (suspendLocked && !locked) return Refuse(LW_HERE, kHrSuspendLocked);
  HRESULT h = hr::Ok;
  if (IsTaskActive(trayTask)) {
    if (h = SystemTrayResume(trayTask); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (IsTaskActive(windows[0])) {
    if (h = AdvWindowResume(windows[0]); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (menuTexture) {
    if (h = menuTexture->Restore(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (h = AdvObject::g_AdvObjectManager.RestoreAllObjectTextures(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // The flags and the lock fall only once everything is back. If a restore fails on the way, the
  // work still counts as suspended, and a locked suspension still needs a locked resume.
  suspended = 0;
  suspendLocked = 0;
  return hr::Ok;
}

// Sets the flag alone and leaves a hidden tray hidden. DisableSystemTray differs in that it also
// hides the tray at once.
void CTWork_Adventure::EnableSystemTray() { trayAllowed = 1; }

void CTWork_Adventure::DisableSystemTray() {
  trayAllowed = 0;
  TaskHide(trayTask);
}

HRESULT CTWork_Adventure::SetTrayButtons(u32 mask) {
  if (!IsTaskActive(trayTask)) return hr::Ok;
  // The mask is set in the name of the adventure's task, the same holder CreateSystemTray
  // registered with SystemTrayAddLock. Bits outside traybit::All are dropped first.
  const HRESULT h = SystemTraySetLockMask(trayTask, task, mask & traybit::All);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_Adventure::RefreshTrayButtons() {
  if (!IsTaskActive(trayTask)) return hr::Ok;
  const HRESULT h = SystemTraySetButtonMask(trayTask, AutoWaitTime());
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// ---- message window and text ----

HRESULT CTWork_Adventure::SetCurrentWindowIndex(i32 index) {
  if (index != 0) return Refuse(LW_HERE, hr::InvalidArg);
  currentWindow = 0;
  return hr::Ok;
}

CTaskInfo* CTWork_Adventure::GetCurrentWindow() const { return GetWindow(currentWindow); }

// The work has a single window, so any index but 0 gives null. Callers test the result instead of
// checking the index themselves.
CTaskInfo* CTWork_Adventure::GetWindow(i32 index) const { return index == 0 ? windows[0] : nullptr; }

HRESULT CTWork_Adventure::ResetWindowText(i32 index) {
  // Both 0 and -1 are accepted and reset the same window.
  if (index != 0 && index != -1) return Refuse(LW_HERE, hr::InvalidArg);
  if (!windows[0]) return hr::Ok;
  const HRESULT h = AdvWindowResetText(windows[0]);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_Adventure::ClearWindowText() {
  // Comes before the window test so that the stored text is emptied even when no window is up. The
  // refresh below runs only if the window accepted the clear request.
  ResetTextInfoPack(-1);
  if (!IsTaskActive(windows[0])) return hr::Ok;
  HRESULT h = AdvWindowRequestClear(windows[0]);
  if (Succeeded(h)) h = AdvWindowRefreshMessage(windows[0]);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_Adventure::ApplySkipTextMode(bool on) {
  if (!windows[0]) return hr::Ok;
  // Turning it on has an effect only when the player's setting allows simple text while skipping.
  // Turning it off is passed on regardless of the setting.
  const HRESULT h = AdvWindowSetTextMode(windows[0], on && g_SystemInf.IsSimpleTextWhileSkipping());
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_Adventure::SetTextPhase(i32 phase) {
  // Phases run from 0 to 4. Of these, 1, 3 and 4 choose an icon in ChooseWaitIconKind. The icon
  // itself changes at the next UpdateWaitIcon, not here.
  if (phase < 0 || phase >= 5) return Refuse(LW_HERE, hr::InvalidArg);
  textPhase = phase;
  return hr::Ok;
}

HRESULT CTWork_Adventure::SetTextAdvanceMode(u32 mode) {
  if (mode >= 2) return Refuse(LW_HERE, hr::InvalidArg);
  saveData.textAdvanceMode = static_cast<u8>(mode);
  return hr::Ok;
}

u32 CTWork_Adventure::GetTextCharCount() {
  CTaskInfo* w = GetCurrentWindow();
  u32 n = 0;
  // The count is set back to 0 on failure, so whatever a failed query may have written is not
  // taken for a length.
  if (w && Failed(AdvWindowGetTextState(w, &n))) n = 0;
  return n;
}

u32 CTWork_Adventure::AutoWaitTime() {
  const u32 n = GetTextCharCount();
  if (IsTaskActive(windows[0])) {
    const AdvWindowSkinParts* parts = AdvWindowGetSkinRecord(windows[0]);
    // The skin's own timing wins when an active window has a message part. Otherwise the plain
    // character count is scaled by the settings rate.
    if (parts && parts->message) return static_cast<u32>(parts->message->GetAutoWaitTime(n));
  }
  return static_cast<u32>(ScaleBySettingsRate(static_cast<i32>(n)));
}

// ---- wait icon ----

HRESULT CTWork_Adventure::ShowWaitIcon(i32 window, i32 iconKind, bool showNow) {
  if (iconKind == kWaitIconHidden) {
    TaskHide(waitIconTask);
    // Forgetting the window and kind makes the next show go through the full setup, even for the
    // icon that was up before.
    waitIconWindow = -1;
    waitIconKind = kWaitIconHidden;
    return hr::Ok;
  }
  // Window -1 passes this test, but GetWindow has nothing for it, so the call ends just below with
  // hr::False and the icon stays untouched.
  if ((window != 0 && window != -1) || iconKind < 0 || iconKind >= kWaitIconKinds)
    return Refuse(LW_HERE, hr::InvalidArg);
  CTaskInfo* w = GetWindow(window);
  if (!w || !waitIconTask) return hr::False;
  const bool shown = w->IsVisible() && AdvWindowIsVisible(w);
  AdvWindow::WaitIconRecord record;
  AdvWindow::CSkinVTextureList* textures = nullptr;
  HRESULT h = AdvWindowGetWaitIconSkin(w, &record, &textures, shown, static_cast<u32>(iconKind));
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  WaitIconAnchors anchors;
  // A rectangle that cannot be read just leaves its flag false. GetWaitIconPosition then falls
  // back to the next anchor, down to the screen, so the icon still gets a place.
  anchors.hasWindow = Succeeded(AdvWindowGetPositionAndSize(w, &anchors.windowPos, &anchors.windowSize));
  CTWork_AdvWindow* ww = nullptr;
  if (Succeeded(GetAdvWindowWork(w, &ww)) && ww->MessageText().HasText())
    anchors.hasText = Succeeded(ww->MessageText().GetLastCharRect(&anchors.lastChar));
  Point at{};
  if (h = GetWaitIconPosition(record, anchors, &at); Failed(h)) return h;
  // When the window and kind are unchanged only the position is sent, as the last character may
  // have moved. The record and its textures are handed over just on a change.
  if (window == waitIconWindow && iconKind == waitIconKind)
    h = WaitIconSetPosition(waitIconTask, at.x, at.y);
  else
    h = WaitIconSetup(waitIconTask, &record, textures, at.x, at.y);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (showNow) TaskShow(waitIconTask);
  // Remembered only after success, so a kind whose setup failed is set up in full when it is asked
  // for again.
  waitIconWindow = window;
  waitIconKind = iconKind;
  return hr::Ok;
}

HRESULT CTWork_Adventure::UpdateWaitIcon(bool autoMode, bool skipMode, bool fastForward) {
  // The three modes come from the caller, while the phase, the click wait and the movie flag are
  // the work's own. Those have to be up to date before the call.
  const i32 k = ChooseWaitIconKind(autoMode, skipMode, fastForward, textPhase, clickWait != 0, movieFlag != 0);
  return ShowWaitIcon(currentWindow, k, true);
}

// ---- permissions and others ----

HRESULT CTWork_Adventure::SetPermission(u32 bit, bool on) {
  if (bit >= kAdvPermissionBits) return Refuse(LW_HERE, hr::InvalidArg);
  saveData.SetPermission(bit, on);
  // The tray holds a computed mask, not the permission bits, so each change is followed by sending
  // it a new one.
  return RefreshTrayPermission();
}

HRESULT CTWork_Adventure::SetPadVibration(u32 motor, u32 strength, i32 timeMs) {
  if (motor >= 2) return Refuse(LW_HERE, hr::InvalidArg);
  // The strength is limited before the cast to 16 bits. 70000 becomes 65535; without the limit the
  // cast would wrap it to 4464, a weak shake in place of the strongest.
  const HRESULT h = padVibrations[0].SetMotor(motor, static_cast<u16>(std::min<u32>(strength, 0xFFFF)), timeMs);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

bool CTWork_Adventure::IsTrayAutoWaitRunning() const { return SystemTrayIsAutoWaitRunning(trayTask); }

HRESULT CTWork_Adventure::ShowSystemTray() {
  if (!trayTask) return hr::False;
  TaskShow(trayTask);
  return SystemTraySetEnabled(trayTask, true);
}

Result CTWork_Adventure::BuildUi() {
  // A failure part way leaves the parts already made in their cells, where ReleaseUi finds them.
  // The objects come last, so they are restored only when the tray, icon and window all stand.
  HRESULT h = CreateSystemTray();
  if (Succeeded(h)) h = CreateWaitIcon();
  if (Failed(h)) return h;
  if (const Result r = CreateWindows(); Failed(r)) return r;
  return RestoreObjects();
}

HRESULT CTWork_Adventure::RefreshTrayPermission() {
  if (!IsTaskActive(trayTask)) return hr::Ok;
  const HRESULT h = SystemTraySetValue(trayTask, GetSystemFunctionMask());
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

Result CTWork_Adventure::DebugScenarioJump() {
  ScenarioJumpSelection selection;
  if (!g_jumpDialog) {
    if (!g_jumpDialogTraced) TraceLog(LW_HERE, kTraceError, u"not available: %s", u"ShowScenarioJumpDialog");
    g_jumpDialogTraced = true;
    return kHrJumpCancelled;
  }
  if (!g_jumpDialog(nullptr, nullptr, &selection)) return kHrJumpCancelled;
  // Looked up before anything is changed, so a missing root thread leaves the play modes and
  // threads as they were.
  CScenarioThread* root = GetScenarioRootThread(scenarioTask);
  if (!root) return Refuse(LW_HERE, hr::Fail);
  ResetPlayModes(nullptr, nullptr);
  // The child threads go before the jump, so that only the root goes on from the new label. They
  // are not brought back if the jump then fails.
  root->DeleteChildren();
  Result r = ScenarioJumpToLabel(root, root->Record(), selection.file, selection.label);
  if (Succeeded(r)) r = ScenarioExecuteCurrent(root);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return r;
  }
  ScenarioEventMark(u"DebugScenarioJumpDialog");
  return hr::Ok;
}

}  // namespace AdvPart
