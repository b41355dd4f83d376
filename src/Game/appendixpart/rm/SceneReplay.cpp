/*
 * Runs the replay screen as a state machine: Step calls the handler that state_ selects, while
 * button events and the adventure's end message move the work on by writing state_ from outside.
 * The grid's path is 1 to 6 for opening and waiting, 7 to 9 for starting and playing a scene, then
 * 10 and 11 back to 6. States 12 and 13 leave and report result_ to the parent. A named label
 * enters at 7 and goes from 10 straight to 13. The pictures are given up while a scene plays, so
 * they must be loaded again before the grid is drawn.
 */
#include "Game/appendixpart/rm/SceneReplay.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/StaticSe.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/Main/StartupTask.h"
#include "Game/PartTask.h"
#include "Game/appendixpart/AppendixLayout.h"
#include "Game/appendixpart/util/SZMath.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

namespace AppendixPart {

namespace {

using namespace GsUIF;
namespace al = ApxLayout;

constexpr u32 kScreenPriority = 10;
constexpr u32 kSprites = 1000;
constexpr u32 kFocusPeriodMs = 1200, kNewBlinkMs = 2400;
constexpr u32 kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr Rect kScreen{0, 0, al::kScreenWidth, al::kScreenHeight};
constexpr i32 kReplayMusic = 1;

HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

HRESULT Refused(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Fills the grid row by row: the remainder gives the column and the quotient the row, so index
// kReplayColumns starts the second row.
Point ScenePlace(u32 i) {
  const i32 k = static_cast<i32>(i);
  return {al::kReplayX0 + (k % al::kReplayColumns) * al::kReplayDx, al::kReplayY0 + (k / al::kReplayColumns) * al::kReplayDy};
}

bool Unlocked(const ReplaySceneEntry& e) { return e.always != 0 || IsReplayUnlocked(e.scene); }

}  // namespace

// The position in this table is the state number written as a plain figure throughout the work, so
// moving an entry means changing those figures too. StatePause stands at 1, 2 and 3 and so delays
// the fade at 4 by three steps.
const CTWork_AppendixRm::StateProc CTWork_AppendixRm::kStateProcs[kStates] = {
    &CTWork_AppendixRm::StateIdle,       &CTWork_AppendixRm::StatePause,      &CTWork_AppendixRm::StatePause,
    &CTWork_AppendixRm::StatePause,      &CTWork_AppendixRm::StateFadeIn,     &CTWork_AppendixRm::StateOpened,
    &CTWork_AppendixRm::StateGrid,       &CTWork_AppendixRm::StateLeaveGrid,  &CTWork_AppendixRm::StateStartScene,
    &CTWork_AppendixRm::StatePlaying,    &CTWork_AppendixRm::StateSceneEnded, &CTWork_AppendixRm::StateBackToGrid,
    &CTWork_AppendixRm::StateLeaving,    &CTWork_AppendixRm::StateReport,
};

// ---- the task ----

Result CreateSceneReplayTask(CTaskInfo** cell, CTaskInfo* parent, CAppendixCommonRes* pictures,
                              const char16_t* namedLabel) {
  CTaskWorkAlloc<CTWork_AppendixRm> alloc;
  CTaskInfo* task = nullptr;
  auto* work =
      static_cast<CTWork_AppendixRm*>(NewPartScreenTask(cell, parent, kScreenPriority, kScreenPriority, alloc, &task));
  if (!work) return hr::Fail;
  return FinishPartScreenTask(task, work->Start(task, pictures, namedLabel));
}

TaskResult SceneReplayMain(CTaskInfo* task) { return ScreenTaskMain<CTWork_AppendixRm>(task); }

TaskResult SceneReplayDraw(CTaskInfo* task) {
  // A failed BeginScene is fatal here.
  HRESULT begin = hr::Ok;
  // Only a failed begin ends the task; begin starts as Ok, so a call that leaves it alone counts
  // as success.
  DrawScreenWork<CTWork_AppendixRm>(task, &begin);
  if (Failed(begin)) {
    ReportFatalError(LW_HERE, begin);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

// The cast gives null for a missing work or one of another type, and the message is then answered
// with 0.
int SceneReplayMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  auto* work = dynamic_cast<CTWork_AppendixRm*>(task->Work());
  return work ? work->Message(message, parameter) : 0;
}

i32 SceneReplayItemProc(CItem* item, u32 kind, void* event, void* userData) {
  auto* work = static_cast<CTWork_AppendixRm*>(userData);
  return work ? work->ItemEvent(item, kind, event) : DefaultItemProc(item, kind, event, userData);
}

// ---- the work ----

CTWork_AppendixRm::CTWork_AppendixRm() {
  focus_.SetPeriod(kFocusPeriodMs);
  newBlink_.SetPeriod(kNewBlinkMs);
}

// The adventure goes first, while scenes_, which its script threads still use, is alive. The
// buttons are destroyed before the root they were created on.
CTWork_AppendixRm::~CTWork_AppendixRm() {
  EndAdventure();
  TaskKill(fade_);
  common_.Reset();
  for (ReplayGridItem& i : items_) {
    if (i.item) g_UIFControl.DestroyItem(i.item);
    i.item = nullptr;
  }
  if (root_) g_UIFControl.DestroyItem(root_);
  root_ = nullptr;
  sprites_.Release();
}

// Returns at the first failure and leaves what was already made to the destructor, which therefore
// checks the items for null.
Result CTWork_AppendixRm::Start(CTaskInfo* task, CAppendixCommonRes* pictures, const char16_t* namedLabel) {
  if (!task || !pictures) return Refused(LW_HERE, hr::InvalidArg);
  task->SetMainProc(&SceneReplayMain, nullptr);
  task->SetDrawProc(&SceneReplayDraw, nullptr);
  task->SetMessageProc(&SceneReplayMessage);
  task_ = task;
  pictures_ = pictures;
  // A null label leaves namedLabel_ empty, and an empty label is what selects the grid path
  // everywhere else.
  if (namedLabel) namedLabel_ = namedLabel;
  if (HRESULT h = CreateAppendixRootItem(&g_UIFControl, &root_, &SceneReplayItemProc, this); Failed(h)) {
    return Traced(LW_HERE, h);
  }
  // The buttons stay off until StateOpened, so nothing can be chosen during the opening fade.
  root_->Enable(false);
  // This must come before BuildGrid, which asks common_ for its page count and sets its
  // navigation.
  if (HRESULT h = common_.Init(pictures, 1, &g_UIFControl, root_); Failed(h)) return Traced(LW_HERE, h);
  if (Result r = sheet_.Load(al::kArchive, al::kRmEntry, 0, u"", this); Failed(r)) return LogResultError(LW_HERE, r);
  if (HRESULT h = BuildGrid(); Failed(h)) return Traced(LW_HERE, h);
  if (HRESULT h = sprites_.Create(kSprites); Failed(h)) return Traced(LW_HERE, h);
  // A named replay has no grid to open, so it starts at StateLeaveGrid.
  state_ = namedLabel_.empty() ? 1 : 7;
  // The cover starts fully black. Only StateFadeIn changes it later, so a named replay keeps it.
  overlay_ = 255;
  steps_ = 0.0f;
  return hr::Ok;
}

// Loads only what is gone. The background stands for the whole common set: while it is present,
// none of that set is loaded again.
Result CTWork_AppendixRm::LoadPictures() {
  if (!pictures_->background.Video()) {
    if (Result r = pictures_->Load(); Failed(r)) return LogResultError(LW_HERE, r);
  }
  if (!sheet_.Video()) {
    if (Result r = sheet_.Load(al::kArchive, al::kRmEntry, 0, u"", this); Failed(r)) return LogResultError(LW_HERE, r);
  }
  return hr::Ok;
}

// The common pictures were passed in by the creator and are released for every user of that
// object, not only for this screen.
void CTWork_AppendixRm::ReleasePictures() {
  sheet_.Release();
  pictures_->Release();
}

HRESULT CTWork_AppendixRm::BuildGrid() {
  const ReplaySceneList* list = GetReplaySceneList(0);
  // A list of exactly kReplayGridPlaces entries is refused as well: with 20 places, 19 scenes is
  // the most that passes.
  if (!list || !list->body || list->body->count >= kReplayGridPlaces) return Refused(LW_HERE, hr::InvalidArg);
  const u32 count = list->body->count;
  // Without pages the last field names the switch button in place of the previous-page button.
  const GridNav grid{count, al::kReplayColumns, al::kReplayRows, kFirstSceneId, CAppendixCommonItems::kSwitchId,
                     common_.PageCount() > 0 ? CAppendixCommonItems::kPreviousId : CAppendixCommonItems::kSwitchId};
  for (u32 i = 0; i < count; ++i) {
    ReplayGridItem& it = items_[i];
    it.entry = &list->body->entries[i];
    it.unlocked = Unlocked(*it.entry) ? 1 : 0;
    // A locked scene is not marked new, whatever its viewed flag says.
    it.isNew = it.unlocked && !IsReplayViewed(it.entry->scene) ? 1 : 0;
    it.state = 0;
    const Point p = ScenePlace(i);
    if (HRESULT h = CreateGridButton(&it.item, root_, grid, i, {p.x, p.y, p.x + al::kCellWidth, p.y + al::kCellHeight},
                                     ItemFocusable | ItemGroupStop, &it);
        Failed(h)) {
      return h;
    }
    it.source = al::SheetCell(static_cast<i32>(i));
  }
  // count + 8 is kFirstSceneId + count - 1, the id of the last scene button: 13 scenes take the
  // ids 9 to 21. The 8 must follow if kFirstSceneId changes.
  common_.SetNavigation(count + 8, kFirstSceneId);
  // Set last, so list_ stays null when a button could not be made; drawing and events take null as
  // no grid.
  list_ = list->body;
  return hr::Ok;
}

// Reads the flags again after a scene, since playing it has set its viewed flag and may have
// changed what is unlocked.
void CTWork_AppendixRm::RefreshFlags() {
  if (!list_) {
    TraceLog(LW_HERE, kTraceWarning, u"warning");
    return;
  }
  for (u32 i = 0; i < list_->count; ++i) {
    ReplayGridItem& it = items_[i];
    it.unlocked = Unlocked(*it.entry) ? 1 : 0;
    it.isNew = it.unlocked && !IsReplayViewed(it.entry->scene) ? 1 : 0;
  }
}

void CTWork_AppendixRm::EndAdventure() {
  // The adventure's script threads keep their records in this work's scene
  // list: they are released now, not at the end of the frame, when the list
  // may be gone with this work.
  AdvPart::CTWork_Adventure* adventure = nullptr;
  if (adventure_ && Succeeded(TaskGetWorkAs(adventure_, &adventure))) TaskReset(adventure->scenarioTask);
  TaskReset(adventure_);
}

void CTWork_AppendixRm::EnableRoot(bool on) {
  if (root_) root_->Enable(on);
}

// ---- states ----

Result CTWork_AppendixRm::Step(u32 ms) {
  // The bound is checked before the table is read. The motions below advance only when the handler
  // succeeded, but they do so in whichever state the work is.
  if (state_ >= kStates) return Refused(LW_HERE, hr::Fail);
  const StateProc proc = kStateProcs[state_];
  if (Result r = (this->*proc)(ms); Failed(r)) return LogResultError(LW_HERE, r);
  focus_.Advance(ms);
  newBlink_.Advance(ms);
  common_.Advance(ms);
  return hr::Ok;
}

Result CTWork_AppendixRm::StateIdle(u32) { return hr::Ok; }

Result CTWork_AppendixRm::StatePause(u32) {
  // Relies on the next number being the wanted state: 1, 2, 3, then the fade at 4.
  ++state_;
  return hr::Ok;
}

Result CTWork_AppendixRm::StateFadeIn(u32) {
  // steps_ and overlay_ carry the fade's progress from one step to the next; the state holds until
  // the helper reports the end.
  if (StepOpeningFade(task_, kFadeFrames, &steps_, &overlay_)) state_ = 5;
  return hr::Ok;
}

Result CTWork_AppendixRm::StateOpened(u32) {
  EnableRoot(true);
  RestoreExtrasFocus(pictures_, nullptr, kFirstSceneId, common_, kFirstSceneId, kReplayGridPlaces, SceneCount(),
                     [this](u32 i) { return items_[i].item; });
  state_ = 6;
  return hr::Ok;
}

// Only cancelling is polled here. A chosen scene or a change of screen arrives through ItemEvent,
// which sets state_ itself.
Result CTWork_AppendixRm::StateGrid(u32) {
  if (g_InputPlus.IsActionPressed(input::RightClick | input::Cancel, 0)) {
    EnableRoot(false);
    result_ = mode::Leave;
    RequestSystemSe(se::Cancel);
    state_ = 12;
  }
  return hr::Ok;
}

Result CTWork_AppendixRm::StateLeaveGrid(u32) {
  // With window motion off no fade task is made, and StateStartScene has no fade to wait for.
  if (g_SystemInf.IsWindowMotionEnabled()) {
    if (HRESULT h = CreateFadeTask(&fade_, task_, kSceneFadeMs, kBlack, false, 0, 0, 0); Failed(h)) {
      return Traced(LW_HERE, h);
    }
  }
  // The music fades over the same 1000 ms as the picture.
  AdvSound::StopOtherBgm(0, kSceneFadeMs);
  state_ = 8;
  return hr::Ok;
}

// Stays in this state, step after step, until the fade has finished; a skip request ends the fade
// early. Everything after the wait runs once, in a single step.
Result CTWork_AppendixRm::StateStartScene(u32) {
  if (IsSkipRequested()) TaskEnd(fade_);
  if (IsFadeRunning(fade_)) return hr::Ok;
  TaskKill(fade_);
  if (!chosen_ && namedLabel_.empty()) return Refused(LW_HERE, hr::Fail);
  if (HRESULT h = ResetGameStateForStart(); Failed(h)) return Traced(LW_HERE, h);
  ScenarioEventMark(u"RecollectStart");
  // The adventure gets a pointer to this list, so it is emptied before each start and must outlive
  // that task.
  scenes_.Reset();
  AdvPart::AdvStartParams p;
  if (!namedLabel_.empty()) {
    p.file = GetReplayScriptName();
    p.label = namedLabel_.c_str();
  } else {
    p.file = chosen_->script;
    p.label = chosen_->label;
    // The scene counts as viewed from its start, not its end: one broken off halfway loses its new
    // marker too. A named replay sets no flag.
    SetReplayViewed(chosen_->scene);
  }
  p.sceneList = &scenes_;
  p.saveData = &adventureChunk_;
  if (const ::Result r = AdvPart::CreateAdventureTask(&adventure_, task_, kAdventureMovePriority, &p, nullptr,
                                                    kAdventureItemId);
      Failed(r)) {
    // The scene's scenario file is known only here: its failure is reported
    // with it, before the screen's step answers the bare code.
    ReportFatalError(LW_HERE, r);
    return Traced(LW_HERE, r.Code());
  }
  // Hidden before the pictures are released below, because Draw uses them. StateSceneEnded shows
  // the task again on the grid path.
  TaskHide(task_);
  EnableRoot(false);
  // The scene shows none of the grid's pictures: they would stand beside
  // everything it loads.
  ReleasePictures();
  state_ = 9;
  return hr::Ok;
}

// Waits without polling; Message moves the state on when the adventure reports its end.
Result CTWork_AppendixRm::StatePlaying(u32) { return hr::Ok; }

Result CTWork_AppendixRm::StateSceneEnded(u32) {
  // The scene is torn down before the grid's pictures are loaded, so the two are not held
  // together.
  EndAdventure();
  // A named replay has no grid to return to: it skips the reloading and also state 12 with its
  // AnnounceChange.
  if (!namedLabel_.empty()) {
    state_ = 13;
    return hr::Ok;
  }
  if (Result r = LoadPictures(); Failed(r)) return LogResultError(LW_HERE, r);
  RefreshFlags();
  if (g_SystemInf.IsWindowMotionEnabled()) {
    if (HRESULT h = CreateFadeTask(&fade_, task_, kSceneFadeMs, kBlack, true, 0, 0, 0); Failed(h)) {
      return Traced(LW_HERE, h);
    }
  }
  TaskShow(task_);
  state_ = 11;
  return hr::Ok;
}

Result CTWork_AppendixRm::StateBackToGrid(u32) {
  if (IsSkipRequested()) TaskEnd(fade_);
  if (IsFadeRunning(fade_)) return hr::Ok;
  TaskKill(fade_);
  // Missing music is only logged; the grid comes back all the same.
  if (HRESULT h = AdvSound::BgmCommand(AdvSound::kSoundOpPlay, kReplayMusic, true, 0, 256); Failed(h)) {
    LogHResultError(LW_HERE, h);
  }
  // This screen switches off only its own root. The control's root is enabled as well, so the
  // buttons do not depend on how the scene left it.
  if (CItem* root = g_UIFControl.GetRootItem()) root->Enable(true);
  EnableRoot(true);
  // Goes to 6 and not 5, so the focus restoring of StateOpened runs only at the first opening.
  state_ = 6;
  return hr::Ok;
}

Result CTWork_AppendixRm::StateLeaving(u32) {
  EnableRoot(false);
  AnnounceChange(task_);
  state_ = 13;
  return hr::Ok;
}

Result CTWork_AppendixRm::StateReport(u32) {
  // Makes the report a single one: later steps find the idle handler.
  state_ = 0;
  NotifyAppendix(task_, apxnotice::Done, result_);
  return hr::Ok;
}

// ---- events ----

int CTWork_AppendixRm::Message(u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT || !parameter) return 0;
  const auto* n = reinterpret_cast<const ChildNotice*>(parameter);
  // Results of other children are ignored; only the adventure's own end counts.
  if (!adventure_ || n->task != adventure_) return 0;
  // Only the state is changed here. StateSceneEnded or the destructor ends the adventure later, so
  // it is not torn down while its own message is being handled. Other codes leave the state alone.
  if (n->code == AdvPart::ADV_END_RETURN) {
    state_ = 10;
  } else if (n->code == AdvPart::ADV_END_TITLE) {
    EnableRoot(false);
    result_ = mode::Leave;
    state_ = 12;
  }
  return 0;
}

i32 CTWork_AppendixRm::ItemEvent(CItem* item, u32 kind, void* event) {
  i32 result = 0;
  // The common buttons are asked first. A command that names another screen becomes the result and
  // leaves through 12; mode::Default means stay.
  if (common_.HandleItemEvent(item, kind, event, nullptr, &result)) {
    if (const i32 next = ModeOfCommand(common_.TakeCommand()); next != mode::Default) {
      result_ = next;
      state_ = 12;
    }
    return result;
  }
  if (kind == kMsgFocusEnter) {
    // Focus that enters from outside is sent to the first scene.
    if (auto* p = static_cast<FocusEnterParam*>(event)) p->target = items_[0].item;
    return DefaultItemProc(item, kind, event, this);
  }
  const ItemNotice* n = ButtonNotice(kind, event, item);
  if (!n) return DefaultItemProc(item, kind, event, this);
  const u16 id = n->item->GetId();
  // Without a list no id counts as a scene. With 13 scenes the ids 9 to 21 pass, and 21 gives
  // items_[12].
  const bool grid = list_ && id >= kFirstSceneId && id < kFirstSceneId + list_->count;
  ReplayGridItem* it = grid ? &items_[id - kFirstSceneId] : nullptr;
  switch (TakeButtonStep(n->code, pictures_, &focus_)) {
    case ButtonStep::Released:
    case ButtonStep::Unfocused:
      if (it) it->state = 0;
      break;
    case ButtonStep::Pressed:
      if (it) it->state = 2;
      break;
    case ButtonStep::Focused:
      if (it) {
        it->state = 1;
        RequestSystemSe(se::Cursor);
      }
      break;
    case ButtonStep::Decided:
      if (!it) break;
      // The button is released but still focused, so it returns to 1, not 0.
      it->state = 1;
      RequestSystemSe(se::Decide);
      // A locked scene gets the sound but does not start. The state check drops decisions made
      // outside the waiting grid.
      if (it->unlocked && state_ == 6) {
        chosen_ = it->entry;
        // A second decision while the scene starts would start the fade again.
        EnableRoot(false);
        state_ = 7;
      }
      break;
    case ButtonStep::None:
      break;
  }
  return 0;
}

// ---- drawing ----

HRESULT CTWork_AppendixRm::DrawGrid() {
  if (!list_) return hr::Ok;
  CGraphics& g = TheGraphics();
  // Halves the motion's swing and lifts it: a value of 0 gives 63 and 255 gives 127, so the light
  // is still visible at its lowest.
  const u16 pulse = static_cast<u16>((focus_.GetValue() / 2 + 127) / 2);
  const Rect frame = al::kThumbFrame, lit = al::kThumbHighlight, marker = al::kNewMarker;
  // A draw lets go of the batch's texture: each pass binds the sheet again,
  // or the focused scene's light would be a plain white box.
  auto pass = [this](u32 slot) {
    sprites_.Clear();
    sprites_.SetTexture(sheet_.Video());
    sprites_.SetBlendMode(slot);
  };
  // The first pass lays down the frames. A locked scene shows its frame alone, without picture or
  // marker.
  pass(blendslot::Normal);
  for (u32 i = 0; i < list_->count; ++i) {
    const Point p = ScenePlace(i);
    sprites_.AddSimple(p.x + al::kFrameDx, p.y + al::kFrameDy, &frame, 255);
    if (items_[i].unlocked) sprites_.AddSimple(p.x, p.y, &items_[i].source, 255);
    if (items_[i].isNew) sprites_.AddSimple(p.x, p.y, &marker, newBlink_.GetValue());
  }
  // The first failure is kept and the later passes still run, so one failed pass does not remove
  // the others.
  HRESULT first = sprites_.Draw(&g, &kScreen);
  pass(blendslot::Add);
  for (u32 i = 0; i < list_->count; ++i) {
    if (!items_[i].unlocked) continue;
    const Point p = ScenePlace(i);
    // Adds the focused picture onto itself to brighten it; the other unlocked ones go in with
    // strength 0 and add nothing.
    sprites_.AddSimple(p.x, p.y, &items_[i].source, items_[i].state == 1 ? pulse : 0);
  }
  if (HRESULT h = sprites_.Draw(&g, &kScreen); Succeeded(first)) first = h;
  pass(blendslot::Add);
  for (u32 i = 0; i < list_->count; ++i) {
    // The lit frame also marks a focused scene that is locked. A pressed button, state 2, gets no
    // light.
    if (items_[i].state != 1) continue;
    const Point p = ScenePlace(i);
    sprites_.AddSimple(p.x + al::kFrameDx, p.y + al::kFrameDy, &lit, pulse);
  }
  if (HRESULT h = sprites_.Draw(&g, &kScreen); Succeeded(first)) first = h;
  sprites_.Clear();
  return Failed(first) ? Traced(LW_HERE, first) : hr::Ok;
}

HRESULT CTWork_AppendixRm::Draw() {
  HRESULT first = pictures_->DrawBackground();
  // Each part is drawn even after a failure, and the first failing code is the one returned.
  auto keep = [&first](HRESULT h) {
    if (Succeeded(first)) first = h;
  };
  keep(pictures_->parts.Draw(al::kTitleX, al::kTitleY, 255, al::kReplayTitle, blendslot::Normal));
  keep(DrawGrid());
  keep(common_.Draw());
  // Drawn last so that the cover lies over everything, the common buttons included.
  keep(sheet_.FillRect(0, 0, al::kScreenWidth, al::kScreenHeight, overlay_, 1.0f, 1.0f, 0.0f, kBlack,
                       blendslot::Normal));
  return first;
}

}  // namespace AppendixPart
