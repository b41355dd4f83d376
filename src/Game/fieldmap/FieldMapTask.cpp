/*
 * Runs the field map as a task: it opens the picture, lets the player pick an event's face button
 * and reports the pick to the parent task. Starting it loads the face sheet and sorts the saved
 * events by place, so the map definition must be loaded before. After that each frame's move runs
 * one procedure from a state table, and stateIndex is what links them; item notices and messages
 * from child screens steer the map by setting that index too. Drawing only reads what the states
 * and tweens have left. Most failures climb to the move or draw procedure, which reports them as
 * fatal.
 */
#include "Game/fieldmap/FieldMapTask.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NumberSprite.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ExitError.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/ChildNotice.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/SystemCommonFunctions.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Common/WindowControl/AutoSaveNotify.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/PartTask.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Game/drawsystem/DrawStringTask.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

namespace {

using namespace fieldmap;
using namespace GsUIF;

constexpr Rect kScreen{0, 0, 1280, 720};
constexpr u32 kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
constexpr FieldMapPoint kOpenedCentre{400, 250};
constexpr FieldMapPoint kCell{fmsheet::kCellWidth, fmsheet::kCellHeight};
constexpr u32 kSprites = 1000;
constexpr u32 kBlinkPeriodMs = 1000;
constexpr u32 kSaveTitleUnits = 35;
constexpr u32 kSlideOffset = 20;
// The prompt line.
constexpr i32 kPromptX = 640, kPromptY = 682;
constexpr u32 kPromptTexture = 256, kPromptSize = 28, kPromptWeight = 400;
// The bottom bar: three parts of the sheet, stretched over the screen's width.
constexpr i32 kBarY = 676;
constexpr SpriteGlyph kBarParts[3] = {
    {0, 0, 1, 1, 10, 44, 10}, {0, 0, 11, 1, 8, 44, 8}, {0, 0, 30, 1, 16, 44, 16}};
// Chip pop-up, fade and veil.
constexpr i32 kChipMs = 140, kSettleMs = 50;
constexpr float kChipPopScale = 1.025f, kChipFadeScale = 0.85f;
constexpr u16 kVeilAlpha = 64;
// Input bits of the system screens.
constexpr u32 kRightClick = 0x2, kCancel2 = 0x200, kCancelInputs = 0x102;
constexpr u32 kQuickSaveKey = 0x400000, kQuickLoadKey = 0x800000, kSaveKey = 0x100000, kLoadKey = 0x200000;
constexpr u32 kBacklogKey = 0x8000, kSettingsKey = 0x80000;
// The system sounds.
constexpr u32 kSeCursor = 0, kSeDecide = 1, kSeCancel = 2;

// Logs a failure that came from a called function and hands it back, so that a caller can return
// it in one expression. Refused does the same for errors raised here.
HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

HRESULT Refused(const SourcePos* where, HRESULT h) { return TraceLogHr(h, where, kTraceError, u"error"); }

// A null text gives an empty string. The copy stops at the limit or at N - 1 units, whichever
// comes first, so the result is terminated in either case.
template <size_t N>
void CopyText(char16_t (&out)[N], const char16_t* text, size_t limit = N - 1) {
  size_t i = 0;
  for (; text && text[i] && i < limit && i + 1 < N; ++i) out[i] = text[i];
  out[i] = 0;
}

bool SameName(const char16_t* a, const char16_t* b) { return std::u16string_view(a) == std::u16string_view(b); }

}  // namespace

// The index of each entry is the number the states assign to stateIndex, so the order must not
// change. With a background the opening runs 4, 5, 7, 8, 6, 9 and on to 14, where input is read;
// without one it goes from 4 straight to 6. A chosen event runs 19, 20, 21 and then 0. State 22
// idles while a system screen is open.
const CTWrok_FieldMap::StateProc CTWrok_FieldMap::kStateProcs[kStates] = {
    &CTWrok_FieldMap::StateIdle,          &CTWrok_FieldMap::StateScene,       &CTWrok_FieldMap::StateNext,
    &CTWrok_FieldMap::StateBusy,          &CTWrok_FieldMap::StateBgChoice,    &CTWrok_FieldMap::StateLoadBg,
    &CTWrok_FieldMap::StateShow,          &CTWrok_FieldMap::StateChipChoice,  &CTWrok_FieldMap::StateLoadChips,
    &CTWrok_FieldMap::StateOpeningFade,   &CTWrok_FieldMap::StateThumbnails,  &CTWrok_FieldMap::StateSlideStart,
    &CTWrok_FieldMap::StateSlideIn,       &CTWrok_FieldMap::StateListOn,      &CTWrok_FieldMap::StateInput,
    &CTWrok_FieldMap::StateSlideOutStart, &CTWrok_FieldMap::StateSlideOut,    &CTWrok_FieldMap::StatePlaceList,
    &CTWrok_FieldMap::StatePlaceCancel,   &CTWrok_FieldMap::StateDecided,     &CTWrok_FieldMap::StateFadeOut,
    &CTWrok_FieldMap::StateFinish,        &CTWrok_FieldMap::StateIdle,        &CTWrok_FieldMap::StateRedraw,
    &CTWrok_FieldMap::StateRedrawStay,    &CTWrok_FieldMap::StateIdle,
};

// The tweens start at rest with the chip at full size but fully transparent and the veil off, so
// neither shows before the first focus.
CTWrok_FieldMap::CTWrok_FieldMap() {
  chipScale.Start(0, 1.0f, 1.0f, 0);
  chipAlpha.Start(0, 0.0f, 0.0f, 0);
  dim.Start(0, 0.0f, 0.0f, 0);
  blink.SetPeriod(kBlinkPeriodMs);
}

CTWrok_FieldMap::~CTWrok_FieldMap() {
  // A read still running ends before its texture goes.
  backgroundRead_.Cancel();
  if (background) TheGraphics().ReleaseVideoTexture(background);
  background = nullptr;
  backgroundSystem.Release();
  sheet.Release();
  chips.ReleaseAll();
  // The panels were set up with the root item, so they are reset while it still exists.
  for (CFieldMapPlaceInfoDraw& p : panels) p.Reset();
  if (rootItem && control) control->DestroyItem(rootItem);
  rootItem = nullptr;
  TaskReset(fadeCell);
  TaskReset(systemCell);
  if (prompt) {
    prompt->Release();
    delete prompt;
  }
  prompt = nullptr;
  if (faceSetOpen_) faceSet_.Close();
  sprite.Release();
  thumbnails.Release();
}

// ---- the start ----

Result CTWrok_FieldMap::Start(CTaskInfo* t, u8* cell, u32 startFlags, GsUIF::CControl* c) {
  if (!t) return Refused(LW_HERE, hr::InvalidArg);
  task = t;
  flags = startFlags;
  mouseModeCell = cell;
  // The map works on its own copy of the caller's mouse mode; StateDecided writes it back once an
  // event has been chosen.
  mouseMode = cell ? *cell : 0;
  control = c;
  defData = &TheFieldMapDefData();
  state = GetFieldMapSaveData();
  if (!state) return Refused(LW_HERE, hr::NotReady);
  task->SetMainProc(&FieldMapMoveProc, nullptr);
  task->SetDrawProc(&FieldMapDrawProc, nullptr);
  task->SetMessageProc(&FieldMapMessageProc);
  // Input starts switched off and stays off until SetFieldMapInputEnabled turns it on.
  inputEnabled = listEnabled = ready = drawOn = quietFocus = 0;
  // The order matters: the faces that DistributeEvents loads are put into this sheet, and
  // EndLoading may follow only after the last of them. The face archive is opened on demand in
  // LoadFace and closed again below.
  if (Result r = LoadSheet(); Failed(r)) return r;
  SetSaveTitle();
  if (Result r = DistributeEvents(); Failed(r)) return r;
  if (faceSetOpen_) faceSet_.Close();
  faceSetOpen_ = false;
  sheet.EndLoading();
  if (HRESULT h = sprite.Create(kSprites); Failed(h)) return Traced(LW_HERE, h);
  prompt = CreateDrawStringTask(nullptr, u"", 0, 0, kPrompt, kPromptTexture, kPromptSize, kPromptWeight, kPromptX,
                                kPromptY, 1.0f, 1.0f, 0.0f, kWhite);
  if (!prompt) return Refused(LW_HERE, hr::Fail);
  prompt->flags = (prompt->flags | taskbuf::CentreX) & ~taskbuf::AlignRight;
  if (HRESULT h = CreateRootItem(); Failed(h)) return h;
  // The first Move then begins the opening with StateScene.
  stateIndex = 1;
  return hr::Ok;
}

namespace {
CFieldMapSheetReading& TheSheetReading() {
  // Never destroyed: a read may still be running on the worker as the program ends.
  static CFieldMapSheetReading& reading = *new CFieldMapSheetReading;
  return reading;
}
}  // namespace

// EntryPrepare calls this on every poll. A read that is running, or has finished without being
// lost, makes it return at once, so polling does not start a second one.
void StartReadingFieldMapSheet() {
  CFieldMapSheetReading& reading = TheSheetReading();
  // A read under way stays; a lost one starts again.
  if (reading.Started() && (!reading.Done() || !reading.Lost())) return;
  CPartialFile file;
  if (const Result r = OpenArchiveEntry(&file, kArchive, kImageSet, nullptr); Failed(r)) {
    // Left for the start, which opens the sheet itself and fails naming it.
    LogResultError(LW_HERE, r);
    return;
  }
  reading.Start(file, kImageSet);
  file.Close();
}

// Tells only that the read has ended, not that it succeeded; a failure comes out when LoadSheet
// takes the result.
bool FieldMapSheetRead() { return TheSheetReading().Done(); }

void CancelFieldMapSheetReading() { TheSheetReading().Cancel(); }

// Prefers the picture decoded ahead of time and falls back to reading it here, on the calling
// thread.
Result CTWrok_FieldMap::LoadSheet() {
  // The picture read on the worker before the map opened, when it was.
  if (CFieldMapSheetReading& reading = TheSheetReading(); reading.Started()) {
    std::unique_ptr<CSSurface> image;
    u32 size[2] = {};
    std::u16string shownAs;
    const Result taken = reading.Take(&image, size, &shownAs);
    if (Failed(taken)) return LogResultError(LW_HERE, taken);
    // Any other success code means there was no picture to take, and control falls through to the
    // direct load below. A failed read does not fall back; it ends the start.
    if (taken == hr::Ok) {
      if (HRESULT h = sheet.Load(std::move(image), size, shownAs); Failed(h)) return Traced(LW_HERE, h);
      return hr::Ok;
    }
  }
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, kArchive, kImageSet, nullptr); Failed(r)) return LogResultError(LW_HERE, r);
  const Result r = sheet.Load(file, kImageSet);
  file.Close();
  if (Failed(r)) return LogResultError(LW_HERE, r);
  return hr::Ok;
}

// Gives the map's caption to the save data as the title. A state of another type is passed over
// and a failure is only logged, so the map opens either way.
void CTWrok_FieldMap::SetSaveTitle() {
  auto* game = dynamic_cast<CLocalSavePrivateData*>(GetCurrentLocalSaveState());
  if (!game) return;
  char16_t title[kSaveTitleUnits + 1] = {};
  CopyText(title, state->caption, kSaveTitleUnits);
  const i32 length = static_cast<i32>(std::u16string_view(title).size());
  if (HRESULT h = game->SceneParams().Main()->SetSaveTitle(title, length); Failed(h)) LogHResultError(LW_HERE, h);
}

// Sorts the events into one list per place, with aliases followed to their target. eventNodes owns
// the nodes and placeEvents only points at them; the pointers stay valid while eventNodes grows,
// because each node is a separate heap object. Events at unknown places are reported and skipped.
Result CTWrok_FieldMap::DistributeEvents() {
  const auto undefined = [this](const FieldMapEvent& e) {
    LogMessageBox(LW_HERE, nullptr, 0, nullptr,
                  u"イベント \"%s\" で指定されている場所 \"%s\" はマップ \"%s\" に存在していません。", e.heading,
                  e.place, state->GetMapName());
  };
  // Added events: at most nine per place, each with its face.
  for (u32 i = 0; i < state->GetEventCount(); ++i) {
    const FieldMapEvent& e = *state->GetEvent(i);
    const FieldMapPlace* place = defData->FindPlace(e.place, true);
    if (!place) {
      undefined(e);
      continue;
    }
    // Tested before a face is loaded, so an event left out here uses up no slot of the sheet.
    if (placeEvents[place->index].size() >= kMaxEventsPerPlace) continue;
    // The sheet holds 30 faces: later events are left off the map.
    if (faceCount >= fmsheet::kMaxFaces) {
      TraceLog(LW_HERE, kTraceWarning, u"field map : no face slot left for event \"%s\"", e.heading);
      continue;
    }
    auto node = std::make_unique<EventNode>();
    node->event = e;
    // The node is listed only after its face has loaded. A face that cannot be loaded fails the
    // whole start.
    if (Result r = LoadFace(node.get()); Failed(r)) return r;
    placeEvents[place->index].push_back(node.get());
    eventNodes.push_back(std::move(node));
    // Counts only events that give the place's own name. If "Docks" is an alias of "Harbour", an
    // added event at "Docks" joins Harbour's list but leaves this at 0, so set events still appear
    // there; one at "Harbour" shuts them out, whichever of the two names they use.
    if (SameName(e.place, place->name)) ++directCount[place->index];
  }
  // Set events: only at places that no added event names directly.
  for (u32 i = 0; i < state->GetSetEventCount(); ++i) {
    const FieldMapEvent& e = *state->GetSetEvent(i);
    const FieldMapPlace* place = defData->FindPlace(e.place, true);
    if (!place) {
      undefined(e);
      continue;
    }
    if (directCount[place->index] != 0) continue;
    // Set events get no face of their own: LoadFace is not called, so the node keeps its initial
    // face position.
    auto node = std::make_unique<EventNode>();
    node->event = e;
    placeEvents[place->index].push_back(node.get());
    eventNodes.push_back(std::move(node));
  }
  return hr::Ok;
}

// Faces fill the sheet's slots in loading order, and faceCount is the next free one. It moves on
// only after success, so the caller must check it against kMaxFaces first.
Result CTWrok_FieldMap::LoadFace(EventNode* node) {
  const u32 slot = faceCount;
  if (!faceSetOpen_) {
    if (Result r = OpenArchiveEntry(&faceSet_, kArchive, kFaceSet, nullptr); Failed(r)) return LogResultError(LW_HERE, r);
    faceSetOpen_ = true;
  }
  // An event's face is -1 by default; that and any other negative value use image 0.
  const u32 image = static_cast<u32>(std::max(node->event.face, 0));
  if (Result r = sheet.PutFace(slot, faceSet_, kFaceSet, image); Failed(r)) return LogResultError(LW_HERE, r);
  const FieldMapPoint at = CFieldMapFaceSheet::SlotPosition(slot);
  node->faceX = at.x;
  node->faceY = at.y;
  ++faceCount;
  return hr::Ok;
}

HRESULT CTWrok_FieldMap::CreateRootItem() {
  if (!control) return Refused(LW_HERE, hr::InvalidArg);
  // The item gets this object as its user data, which is how FieldMapItemProc finds the map again.
  // The destructor destroys the item through the same control.
  if (HRESULT h = CreatePlainItem(&rootItem, control, nullptr, kRootItemId, 0, 0, &FieldMapItemProc, this, 0);
      Failed(h)) {
    rootItem = nullptr;
    return Traced(LW_HERE, h);
  }
  rootItem->SetFocusGroup(control->GetLockCount(false));
  return hr::Ok;
}

// ---- the panels ----

HRESULT CTWrok_FieldMap::BuildPanels() {
  CFieldMapSaveData* st = state;
  for (u32 i = 0; i < defData->GetPlaceCount(); ++i) {
    const FieldMapPlace* place = defData->GetPlace(i);
    // Places without events and hidden places get no panel. panelBuilt stays 0 for them, and loops
    // over panels must test it before using one.
    if (placeEvents[i].empty() || !st->IsPlaceVisible(place->name)) continue;
    CFieldMapPlaceInfoDraw& panel = panels[i];
    const FieldMapPoint at{place->positionX, place->positionY};
    if (HRESULT h = panel.Setup(&sheet, &at, &kOpenedCentre, &kCell, control, rootItem); Failed(h)) {
      return Traced(LW_HERE, h);
    }
    panel.placeIndex = static_cast<u16>(i);
    panelBuilt[i] = 1;
    for (EventNode* node : placeEvents[i]) {
      // 81 buttons fit the ids the map answers to.
      if (nextButtonId_ > kLastButtonId) {
        TraceLog(LW_HERE, kTraceWarning, u"field map : no button id left for event \"%s\"", node->event.heading);
        continue;
      }
      const FieldMapPoint face{node->faceX, node->faceY};
      if (HRESULT h = panel.AddButton(&node->event, &face, nextButtonId_++); Failed(h)) return Traced(LW_HERE, h);
    }
  }
  // The buttons exist now but stay disabled until StateListOn, after the fade and the slide.
  listEnabled = 0;
  UpdateRootEnabled();
  return hr::Ok;
}

// The root needs both permissions: inputEnabled comes from the map's owner, listEnabled from the
// current state. Call this after changing either one, or the item keeps its old setting.
void CTWrok_FieldMap::UpdateRootEnabled() {
  if (rootItem) rootItem->Enable(inputEnabled && listEnabled);
}

// ---- per frame ----

void CTWrok_FieldMap::StepTweens(u32 ms) {
  chipScale.StepMs(ms);
  chipAlpha.StepMs(ms);
  dim.StepMs(ms);
  // Once a pop-up to 1.025 has ended, the chip settles back to 1.0 in 50 ms, and bounceArmed at 1
  // keeps that from starting again every frame. A fade that has come to rest at 0.85 sets the flag
  // back to 0, so the next pop-up settles too. The exact comparison relies on a finished tween
  // giving its end value unchanged.
  if (bounceArmed == 0 && !chipScale.IsRunning()) {
    bounceArmed = 1;
    chipScale.StartMs(kSettleMs, chipScale.GetValue(), 1.0f, -1);
  } else if (bounceArmed == 1 && !chipScale.IsRunning() && chipScale.GetValue() == kChipFadeScale) {
    bounceArmed = 0;
  }
}

// Each tween starts from its present value, so a pop-up that interrupts a fade continues from
// there without a jump.
void CTWrok_FieldMap::PopUpChip() {
  chipScale.StartMs(kChipMs, chipScale.GetValue(), kChipPopScale, 0);
  chipAlpha.StartMs(kChipMs, chipAlpha.GetValue(), 1.0f, 0);
  dim.StartMs(kChipMs, dim.GetValue(), 1.0f, 0);
}

// Leaves the veil as it is; losing focus calls Undim as well.
void CTWrok_FieldMap::FadeChip() {
  chipScale.StartMs(kChipMs, chipScale.GetValue(), kChipFadeScale, 0);
  chipAlpha.StartMs(kChipMs, chipAlpha.GetValue(), 0.0f, 0);
}

void CTWrok_FieldMap::Undim() { dim.StartMs(kChipMs, dim.GetValue(), 0.0f, 0); }

// Tweens step first, so the state sees this frame's values, and the panels update after the state
// that may have built them. The first failure ends the frame.
Result CTWrok_FieldMap::Move(u32 ms) {
  StepTweens(ms);
  if (stateIndex >= kStates) return Refused(LW_HERE, hr::Fail);
  // One procedure runs per call. A state that sets stateIndex therefore takes effect on the next
  // frame, and every step of the opening costs at least one frame.
  const StateProc proc = kStateProcs[stateIndex];
  if (Result r = (this->*proc)(ms); Failed(r)) return LogResultError(LW_HERE, r);
  for (u32 i = 0; i < kFieldMapPlaceMax; ++i) {
    if (!panelBuilt[i]) continue;
    if (HRESULT h = panels[i].Update(ms); Failed(h)) return Traced(LW_HERE, h);
  }
  if (prompt) {
    if (const i32 r = prompt->RunMovePass(); r != 0) return Refused(LW_HERE, hr::Fail);
  }
  blink.Advance(ms);
  return hr::Ok;
}

bool CTWrok_FieldMap::FadeDone() {
  // A skip request, or window motion being switched off, ends the fade early instead of waiting
  // for its time to run out.
  if (IsSkipRequested() || !g_SystemInf.IsWindowMotionEnabled()) TaskKill(fadeCell);
  if (IsFadeRunning(fadeCell)) return false;
  TaskKill(fadeCell);
  return true;
}

// ---- states ----

Result CTWrok_FieldMap::StateIdle(u32) { return hr::Ok; }

// A definition that names a scene goes through states 2 and 3 first, otherwise the background
// comes next.
Result CTWrok_FieldMap::StateScene(u32) {
  if (defData->Scene().empty()) {
    stateIndex = 4;
    return hr::Ok;
  }
  busy = 0;
  stateIndex = 2;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateNext(u32) {
  stateIndex = 3;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateBusy(u32) {
  busy = 1;
  // With the scene flag set the map goes to 23 and then 24, which asks for a full redraw every
  // frame and sets no other state itself.
  stateIndex = state->sceneFlag ? 23 : 4;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateBgChoice(u32) {
  if (defData->Bg().empty()) {
    stateIndex = 6;
    return hr::Ok;
  }
  // The background is decoded on the worker from here, so that no frame of
  // the opening spends its time in the decoder; the next state takes it.
  backgroundSystem.Release();
  backgroundRead_.Start(&backgroundSystem, kArchive, defData->Bg().c_str(), 0);
  stateIndex = 5;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateLoadBg(u32) {
  // The map stays hidden and waits while the worker decodes.
  if (backgroundRead_.Started() && !backgroundRead_.Done()) return hr::Ok;
  u32 size[2] = {};
  // A read that was not started is given the same result as a lost one, so both take the direct
  // load below.
  const Result taken = backgroundRead_.Started() ? backgroundRead_.Take(size) : Result(hr::False);
  if (Failed(taken)) return LogResultError(LW_HERE, taken);
  if (taken == hr::False) {
    // No read on the worker (or a lost one): the background is loaded here.
    CPartialFile file;
    const char16_t* bg = defData->Bg().c_str();
    if (Result o = OpenArchiveEntry(&file, kArchive, bg, nullptr); Failed(o)) return LogResultError(LW_HERE, o);
    const Result loaded = LoadWagToTexture(&backgroundSystem, size, file, 0, true, 0, 0, 0, bg, nullptr, 0);
    file.Close();
    if (Failed(loaded)) return LogResultError(LW_HERE, loaded);
  }
  // The video texture belongs to this object from here on and is released in the destructor. On
  // failure the pointer is cleared so that nothing is released there.
  if (HRESULT h = TheGraphics().CreateVideoTextureFor(&background, &backgroundSystem, 1, false, u"fieldmap bg", true);
      Failed(h)) {
    background = nullptr;
    return Traced(LW_HERE, h);
  }
  stateIndex = 7;
  return hr::Ok;
}

// The first state in which the map can be seen: StartFieldMap hid the task, and drawOn is set only
// once the panels exist. The fade is given a draw priority one above the map's own.
Result CTWrok_FieldMap::StateShow(u32) {
  busy = 1;
  task->Show();
  if (HRESULT h = BuildPanels(); Failed(h)) return h;
  drawOn = 1;
  for (u32 i = 0; i < kFieldMapPlaceMax; ++i) {
    if (panelBuilt[i]) {
      if (HRESULT h = panels[i].Show(fmpanel::kLookNormal); Failed(h)) return Traced(LW_HERE, h);
    }
  }
  chosenPlace = -1;
  if (HRESULT h = CreateFadeTask(&fadeCell, task, kFadeMs, 0, true, 0, 0, task->DrawPriority() + 1); Failed(h)) {
    return Traced(LW_HERE, h);
  }
  FullRedrawRequest = 1;
  stateIndex = 9;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateChipChoice(u32) {
  stateIndex = defData->Bg().empty() ? 6 : 8;
  return hr::Ok;
}

// Registers the names first, then reads them all from the background's container in one go, and
// makes the textures last.
Result CTWrok_FieldMap::StateLoadChips(u32) {
  chips.ReleaseAll();
  for (u32 i = 0; i < defData->GetPlaceCount(); ++i) {
    const char16_t* name = defData->GetPlace(i)->chipName;
    // Places may share a picture: two places with the chip name "harbour" add it once. Places
    // without a chip name are passed over.
    if (*name && !chips.Find(name)) {
      if (HRESULT h = chips.Add(name, true); Failed(h)) return Traced(LW_HERE, h);
    }
  }
  if (Result r = chips.LoadAll(kArchive, defData->Bg().c_str()); Failed(r)) return LogResultError(LW_HERE, r);
  if (HRESULT h = chips.UpdateAll(); Failed(h)) return Traced(LW_HERE, h);
  stateIndex = 6;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateOpeningFade(u32) {
  if (!FadeDone()) return hr::Ok;
  if (HRESULT h = CreateThumbnailSurface(&thumbnails); Failed(h)) return Traced(LW_HERE, h);
  // Captured only after the fade is over, so that the save thumbnails made in the next state do
  // not show a half-faded map.
  if (HRESULT h = CaptureSaveScreen(); Failed(h)) return Traced(LW_HERE, h);
  stateIndex = 10;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateThumbnails(u32) {
  if (HRESULT h = MakeSaveThumbnails(&thumbnails, IsGameMovieFlagSet()); Failed(h)) return Traced(LW_HERE, h);
  // From here IsFieldMapFinished answers true.
  ready = 1;
  stateIndex = 11;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateSlideStart(u32) {
  progress = 0;
  stateIndex = 12;
  return hr::Ok;
}

// The progress is elapsed milliseconds, so the slide lasts 100 ms. After 50 ms the offset is 20 -
// 10 = 10 and the alpha 127; at the end they are 0 and 255. Capping at 100 keeps the unsigned
// subtraction from going below zero.
Result CTWrok_FieldMap::StateSlideIn(u32 ms) {
  progress += ms;
  if (progress > 99) progress = 100;
  slideOffset = static_cast<i32>(kSlideOffset - progress * kSlideOffset / 100);
  slideAlpha = static_cast<u16>(progress * 255 / 100);
  if (progress == 100) stateIndex = 13;
  return hr::Ok;
}

void CTWrok_FieldMap::FocusFirstOperable() {
  if (focusIndex >= 0 && rootItem) {
    if (CItem* item = rootItem->FindChild(static_cast<u16>(focusIndex)); item && item->IsOperable()) {
      item->SetFocus(false);
      return;
    }
  }
  // Place-list items (ids below 128) would come next; the map makes none.
}

// Reached at the end of each slide-in and again when a system screen closes, so it has to restore
// everything needed for input. focusIndex serves once and is then cleared.
Result CTWrok_FieldMap::StateListOn(u32) {
  listEnabled = 1;
  UpdateRootEnabled();
  if (mouseMode == 0 && g_SystemInf.IsAlwaysTrue()) {
    FocusFirstOperable();
  } else {
    g_MouseModeFlag = 1;
  }
  focusIndex = -1;
  stateIndex = 14;
  return hr::Ok;
}

// Of the map's flags only NoSave is handed on. The screen also gets the address of mouseMode, so
// the value must be set before the task is created.
HRESULT CTWrok_FieldMap::OpenSystemScreen(u32 kind, u8 mouseModeAfter) {
  RequestSystemSe(kSeDecide);
  mouseMode = mouseModeAfter;
  const u32 screenFlags = (flags & NoSave) | sysfn::Capture;
  if (HRESULT h = CreateSystemCommonFunctionsTask(&systemCell, task, kind, screenFlags, 0, task->DrawPriority() + 1,
                                                  &mouseMode, control);
      Failed(h)) {
    return Traced(LW_HERE, h);
  }
  // The idle state keeps the keys from being read while the screen is open; OnMessage leaves it
  // when the screen reports.
  stateIndex = 22;
  return hr::Ok;
}

// The first rule that matches opens its screen and ends the check, so at most one opens per frame.
// A key whose rule is barred, such as saving under NoSave, falls through to the rules below it.
HRESULT CTWrok_FieldMap::CheckInput() {
  if (TaskIsModalActive() || !inputEnabled) return hr::Ok;
  const auto pressed = [](u32 bits) { return g_InputPlus.IsActionPressed(bits, 0); };
  const bool saving = !(flags & NoSave);
  if (pressed(kRightClick | kCancel2) && saving) return OpenSystemScreen(sysfn::SaveWindow, 0);
  if (pressed(kQuickSaveKey) && !(flags & NoQuickSave)) return OpenSystemScreen(sysfn::QuickSave, 0);
  // Quick load with an empty ring lets the rules below it be tried.
  if (pressed(kQuickLoadKey) && GetQuickSaveRing().GetUsedCount() > 0) return OpenSystemScreen(sysfn::QuickLoad, 0);
  if (pressed(kSaveKey) && saving) return OpenSystemScreen(sysfn::SaveWindow, 0);
  if (pressed(kLoadKey)) return OpenSystemScreen(sysfn::LoadWindow, 0);
  if (pressed(kBacklogKey)) return OpenSystemScreen(sysfn::BackLog, 0);
  // The wheel is the one input here that leaves the map in mouse mode after the screen closes; the
  // others pass 0.
  if (GetWheelNotches() > 0 && g_SystemInf.IsWheelOpensBacklog()) return OpenSystemScreen(sysfn::BackLog, 1);
  if (pressed(kSettingsKey)) return OpenSystemScreen(sysfn::Settings, 0);
  return hr::Ok;
}

Result CTWrok_FieldMap::StateInput(u32) { return CheckInput(); }

Result CTWrok_FieldMap::StateSlideOutStart(u32) {
  progress = 0;
  stateIndex = 16;
  return hr::Ok;
}

// The reverse of the slide-in, also over 100 ms: after 25 ms the offset is 5 and the alpha 255 -
// 63 = 192.
Result CTWrok_FieldMap::StateSlideOut(u32 ms) {
  progress += ms;
  if (progress > 99) progress = 100;
  slideOffset = static_cast<i32>(progress * kSlideOffset / 100);
  slideAlpha = static_cast<u16>(255 - progress * 255 / 100);
  if (progress == 100) stateIndex = 17;
  return hr::Ok;
}

Result CTWrok_FieldMap::StatePlaceList(u32) {
  listEnabled = 1;
  UpdateRootEnabled();
  if (mouseMode == 0) {
    // chosenPlace is -1 while no place is chosen, so the range is tested before it is used as an
    // index.
    if (chosenPlace >= 0 && chosenPlace < static_cast<i32>(kFieldMapPlaceMax)) panels[chosenPlace].FocusButton(0);
  } else {
    g_MouseModeFlag = 1;
  }
  stateIndex = 18;
  return hr::Ok;
}

// Closes the opened place and returns to the slide-in. The place just left keeps the focused look,
// and every panel gets its buttons back, since Decide had disabled those of the others.
Result CTWrok_FieldMap::StatePlaceCancel(u32) {
  if (TaskIsModalActive() || !g_InputPlus.IsActionPressed(kCancelInputs, 0) || g_CancelBlockFlag) return hr::Ok;
  mouseMode = g_InputPlus.IsActionPressed(kRightClick, 0) ? 1 : 0;
  RequestSystemSe(kSeCancel);
  placeOpen = 0;
  listEnabled = 0;
  UpdateRootEnabled();
  for (u32 i = 0; i < kFieldMapPlaceMax; ++i) {
    if (!panelBuilt[i]) continue;
    panels[i].SetLook(static_cast<i32>(i) == chosenPlace ? fmpanel::kLookFocused : fmpanel::kLookNormal);
    panels[i].EnableButtons(true);
  }
  stateIndex = 11;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateDecided(u32) {
  // Focus notices that arrive while the root is being disabled would set the panels' looks anew;
  // this flag makes FaceNotice leave them alone.
  quietFocus = 1;
  listEnabled = 0;
  UpdateRootEnabled();
  quietFocus = 0;
  if (mouseModeCell) *mouseModeCell = mouseMode;
  stateIndex = 20;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateFadeOut(u32) {
  if (HRESULT h = CreateFadeTask(&fadeCell, task, kFadeMs, 0, false, 0, 0, task->DrawPriority() + 1); Failed(h)) {
    return Traced(LW_HERE, h);
  }
  stateIndex = 21;
  return hr::Ok;
}

// The notice lives on this stack frame, so the parent must take what it needs before it returns. A
// negative answer is treated as an error code and passed on.
HRESULT CTWrok_FieldMap::Report(u32 code, i32 value, const FieldMapEvent* event) {
  ChildNotice n;
  n.task = task;
  n.code = code;
  n.value = value;
  if (event) {
    n.valueText = event->heading;
    n.text = event->file;
    n.label = event->label;
  }
  const int answer = task->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n));
  if (answer < 0) return Refused(LW_HERE, static_cast<HRESULT>(answer));
  return hr::Ok;
}

// The choice takes effect here, after the fade-out: the automatic save comes first, then the
// report to the parent, then the end of the task.
Result CTWrok_FieldMap::StateFinish(u32) {
  if (!FadeDone()) return hr::Ok;
  if (chosenPlace < 0 || chosenPlace >= static_cast<i32>(kFieldMapPlaceMax) || !panelBuilt[chosenPlace]) {
    return Refused(LW_HERE, hr::InvalidArg);
  }
  const FieldMapFaceButton* button = panels[chosenPlace].Button(static_cast<u32>(chosenEvent));
  const FieldMapPlace* place = defData->GetPlace(static_cast<u32>(chosenPlace));
  if (!button || !place) return Refused(LW_HERE, hr::Fail);
  // Both the map's flags and the place's own setting must allow the save; a place without an entry
  // allows it.
  if (!(flags & NoSave) && state->IsPlaceAutoSave(place->name)) {
    // A failed save has been shown to the player; the story still goes on.
    if (HRESULT h = AutoSave(&thumbnails); Failed(h)) {
      TraceLogHr(h, LW_HERE, kTraceWarning, u"field map : auto-save failed : hr=0x%08x", static_cast<u32>(h));
    } else if (HRESULT n = ShowAutoSaveNotify(); Failed(n)) {
      LogHResultError(LW_HERE, n);
    }
  }
  if (HRESULT h = Report(ReportEvent, 0, &button->event); Failed(h)) return h;
  // Cleared only after the parent has accepted the event; a refused report returns earlier with
  // both lists intact. The button's event is not affected, because the nodes hold copies.
  state->ClearEvents();
  state->ClearSetEvents();
  stateIndex = 0;
  TaskEnd(task);
  return hr::Ok;
}

Result CTWrok_FieldMap::StateRedraw(u32) {
  FullRedrawRequest = 1;
  stateIndex = 24;
  return hr::Ok;
}

Result CTWrok_FieldMap::StateRedrawStay(u32) {
  FullRedrawRequest = 1;
  return hr::Ok;
}

// ---- messages ----

int CTWrok_FieldMap::OnMessage(u32 message, uintptr_t parameter) {
  // Only results from the system screen that this map opened are handled; other messages and other
  // children's notices are ignored.
  if (message != TASK_MSG_CHILD_RESULT || !parameter) return 0;
  const auto* n = reinterpret_cast<const SystemFunctionsNotice*>(parameter);
  if (!systemCell || n->task != systemCell) return 0;
  // The screens' task is still in its own frame when it reports: it is
  // ended here and released at the frame's end, never deleted under it.
  switch (n->code) {
    case sysfn::Over:
      TaskKill(systemCell);
      // Back through StateListOn, so that focus and mouse mode are set up again before keys are
      // read.
      stateIndex = 13;
      break;
    case sysfn::LoadFile:
    case sysfn::FadedToTitle: {
      const bool load = n->code == sysfn::LoadFile;
      // The parent must accept the load or the return to the title first. If it refuses, the
      // screen is not ended here and the map stays in its idle state.
      if (HRESULT h = Report(load ? ReportLoad : ReportTitle, load ? n->fileIndex : 0, nullptr); Failed(h)) return 0;
      TaskKill(systemCell);
      stateIndex = 0;
      break;
    }
    default:
      break;
  }
  return 0;
}

// ---- the items ----

void CTWrok_FieldMap::Decide(CItem* item) {
  // Both branches keep the panels' looks from being changed by focus notices until the root has
  // been disabled at the end.
  quietFocus = 1;
  const u16 id = item->GetId();
  // An id below the first button id is the place's index itself, while a button id has to be
  // looked up in the panels.
  if (id < kFirstButtonId) {
    RequestSystemSe(kSeDecide);
    chosenPlace = id;
    stateIndex = 15;
    for (u32 i = 0; i < kFieldMapPlaceMax; ++i) {
      if (!panelBuilt[i]) continue;
      const bool chosen = static_cast<i32>(i) == chosenPlace;
      panels[i].SetLook(chosen ? fmpanel::kLookOpened : fmpanel::kLookHidden);
      panels[i].EnableButtons(chosen);
    }
    placeOpen = 1;
  } else if (id <= kLastButtonId) {
    RequestSystemSe(kSeDecide);
    for (u32 i = 0; i < kFieldMapPlaceMax; ++i) {
      u32 at = 0;
      if (panelBuilt[i] && panels[i].FindButton(id, &at)) {
        // The button's position within its panel, not its id; StateFinish passes it to Button to
        // get the event back.
        chosenEvent = static_cast<i32>(at);
        chosenPlace = static_cast<i32>(i);
        break;
      }
    }
    stateIndex = 19;
  }
  // Stops a second choice while the following states run; StatePlaceList or StateListOn enables
  // the root again.
  if (rootItem) rootItem->Enable(false);
  quietFocus = 0;
}

// Keeps the button's state at 0 for rest, 1 for focus and 2 while pressed, and moves the chip, the
// veil and the panels' looks along with it.
i32 CTWrok_FieldMap::FaceNotice(const ItemNotice* n) {
  auto* button = reinterpret_cast<FieldMapFaceButton*>(n->item->Layout().owner10);
  if (!button) return 0;
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
      mouseMode = 0;
      button->state = 1;
      PopUpChip();
      // While a place is open its panels keep the opened and hidden looks that Decide gave them,
      // so focus may not change them.
      if (!placeOpen && !quietFocus) {
        for (u32 i = 0; i < kFieldMapPlaceMax; ++i) {
          if (panelBuilt[i]) panels[i].SetLook(&panels[i] == button->panel ? fmpanel::kLookFocused : fmpanel::kLookNormal);
        }
      }
      // Gives each newly focused button the same starting point in the blink.
      blink.SetPhase(0.5f);
      RequestSystemSe(kSeCursor);
      break;
    case notice::Pressed:
      button->state = 2;
      break;
    case notice::PressedLeft:
      button->state = 0;
      break;
    case notice::FocusLost:
      button->state = 0;
      Undim();
      FadeChip();
      if (!placeOpen && !quietFocus) {
        for (u32 i = 0; i < kFieldMapPlaceMax; ++i) {
          if (panelBuilt[i]) panels[i].SetLook(fmpanel::kLookNormal);
        }
      }
      break;
    case notice::Clicked:
    case notice::Decided:
      // A click with the pointer leaves the map in mouse mode and a decision by key does not; the
      // value later reaches the caller through StateDecided.
      mouseMode = n->code == notice::Clicked ? 1 : 0;
      button->state = 1;
      Decide(n->item);
      break;
    default:
      break;
  }
  return 0;
}

// Button notices arrive here through the root item and go to FaceNotice. Other kinds of event get
// the default handling, after a pop-up if focus has entered.
i32 CTWrok_FieldMap::ItemEvent(CItem* item, u32 kind, void* event) {
  if (kind == kMsgNotice) {
    const auto* n = static_cast<const ItemNotice*>(event);
    if (!n || !n->item) return 0;
    const u16 id = n->item->GetId();
    if (id >= kFirstButtonId && id <= kLastButtonId) return FaceNotice(n);
    return 0;  // place-list items (below 128) are never made; ids past 208 are not the map's
  }
  if (kind == kMsgFocusEnter) PopUpChip();
  return DefaultItemProc(item, kind, event, this);
}

// ---- drawing ----

HRESULT CTWrok_FieldMap::DrawPlaces(CGraphics& g) {
  // Panels are drawn in three layers: the ordinary ones, the veil over them, and then the first
  // focused or opened panel with its chip. The held panel is skipped in the loop so that the veil
  // does not darken it.
  const CFieldMapPlaceInfoDraw* held = nullptr;
  const FieldMapPlace* heldPlace = nullptr;
  for (u32 i = 0; i < defData->GetPlaceCount(); ++i) {
    if (placeEvents[i].empty() || !panelBuilt[i]) continue;
    CFieldMapPlaceInfoDraw& panel = panels[i];
    if (!held && (panel.Look() == fmpanel::kLookFocused || panel.Look() == fmpanel::kLookOpened)) {
      held = &panel;
      heldPlace = defData->GetPlace(i);
      continue;
    }
    panel.Draw(blink.GetValue());
  }
  // The veil's alpha follows the dim tween: 0.5 gives 32 and full dimming gives 64, so the map
  // stays visible beneath it.
  const u16 veil = static_cast<u16>(dim.GetValue() * kVeilAlpha);
  if (HRESULT h = DrawRectSprite(&g, &kScreen, 0, 0, 1.0f, 1.0f, 0.0f, kBlack, veil, blendslot::Normal); Failed(h)) {
    return Traced(LW_HERE, h);
  }
  if (!held) return hr::Ok;
  // The held panel stays on screen above the veil even when its chip is missing.
  const_cast<CFieldMapPlaceInfoDraw*>(held)->Draw(static_cast<u16>(blink.GetValue() / 2));
  CKZTYUTexture* chip = *heldPlace->chipName ? chips.Find(heldPlace->chipName) : nullptr;
  CVTexture* chipTexture = chip ? chip->VideoTexture() : nullptr;
  if (!chipTexture) return hr::Ok;
  const float s = chipScale.GetValue();
  const i32 w = heldPlace->chipWidth, h = heldPlace->chipHeight;
  // Keeps the chip centred while it is scaled. With a width of 64 at 0.85 the drawn width is 54,
  // so x moves right by (64 - 54) / 2 = 5. At 1.025 the width is 65 and the halved -1 rounds to 0.
  const i32 x = (w - static_cast<i32>(static_cast<float>(w) * s)) / 2 + heldPlace->chipX;
  const i32 y = (h - static_cast<i32>(static_cast<float>(h) * s)) / 2 + heldPlace->chipY;
  const Rect src{0, 0, w, h};
  const u16 alpha = static_cast<u16>(chipAlpha.GetValue() * 255.0f);
  if (HRESULT r = DrawTextureSprite(&g, nullptr, x, y, chipTexture, &src, 0, 0, s, s, 0, kWhite, alpha,
                                    blendslot::Normal, 0);
      Failed(r)) {
    return Traced(LW_HERE, r);
  }
  return hr::Ok;
}

// Without the sheet's first band there is no bar, and that is not an error. The sprite batch is
// kept between frames, so it must be emptied before the parts are added.
HRESULT CTWrok_FieldMap::DrawBar(CGraphics& g) {
  CVTexture* band0 = sheet.Band(0);
  if (!band0) return hr::Ok;
  sprite.Clear();
  sprite.SetTexture(band0);
  if (HRESULT h = sprite.SetBlendMode(blendslot::Normal); Failed(h)) return Traced(LW_HERE, h);
  if (HRESULT h = AddHBarSprites(&sprite, 0, kBarY, 1280, kWhite, 255, kBarParts); Failed(h)) return Traced(LW_HERE, h);
  if (HRESULT h = sprite.Draw(&g, &kScreen); Failed(h)) return Traced(LW_HERE, h);
  return hr::Ok;
}

// Layers from back to front: background, places, bar, prompt. The background is skipped until its
// texture exists, and the places until StateShow sets drawOn.
HRESULT CTWrok_FieldMap::Draw() {
  CGraphics& g = TheGraphics();
  if (!defData->Bg().empty() && background) {
    const Rect src = kScreen;
    if (HRESULT h = DrawTextureSprite(&g, nullptr, 0, 0, background, &src, 0, 0, 1.0f, 1.0f, 0, kWhite, 255,
                                      blendslot::Normal, 0);
        Failed(h)) {
      return Traced(LW_HERE, h);
    }
  }
  if (drawOn) {
    if (HRESULT h = DrawPlaces(g); Failed(h)) return h;
  }
  if (HRESULT h = DrawBar(g); Failed(h)) return h;
  if (prompt) {
    if (const i32 r = prompt->RunDrawPass(); r != 0) return Refused(LW_HERE, hr::Fail);
  }
  return hr::Ok;
}

// ---- the task ----

Result StartFieldMap(CTaskInfo** cell, CTaskInfo* parent, u8* mouseModeCell, u32 flags) {
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWrok_FieldMap> alloc;
  auto* work = task ? static_cast<CTWrok_FieldMap*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  if (Result r = work->Start(task, mouseModeCell, flags, &g_UIFControl); Failed(r)) {
    TraceLogHr(r.Code(), LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return r;
  }
  // Stays hidden until StateShow, so the loading states draw nothing.
  task->Hide();
  task->SetMovePriority(kMovePriority);
  task->SetDrawPriority(kDrawPriority);
  TaskAttach(parent, task);
  return hr::Ok;
}

// True once the opening has run and the thumbnails are made, not when the player has chosen; the
// choice reaches the parent through Report.
bool IsFieldMapFinished(CTaskInfo* task) {
  CTWrok_FieldMap* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  return work->ready != 0;
}

// The owner's half of the permission to take input. CheckInput tests it for the keys, and the root
// item is updated at once for the buttons.
HRESULT SetFieldMapInputEnabled(CTaskInfo* task, bool enabled) {
  CTWrok_FieldMap* work = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &work);
  if (Failed(h)) return h;
  work->inputEnabled = enabled ? 1 : 0;
  work->UpdateRootEnabled();
  return hr::Ok;
}

// The end of the line for errors from the states: they are logged, reported as fatal and returned
// as TASK_ERROR.
TaskResult FieldMapMoveProc(CTaskInfo* task) {
  CTWrok_FieldMap* work = nullptr;
  Result r = TaskGetWorkAs(task, &work);
  if (Succeeded(r)) r = work->Move(FrameElapsedMs());
  if (Failed(r)) {
    LogResultError(LW_HERE, r);
    ReportFatalError(LW_HERE, r);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

TaskResult FieldMapDrawProc(CTaskInfo* task) {
  HRESULT begin = hr::Ok;
  const HRESULT h = DrawScreenWork<CTWrok_FieldMap>(task, &begin);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

int FieldMapMessageProc(CTaskInfo* task, u32 message, uintptr_t parameter) {
  CTWrok_FieldMap* work = nullptr;
  if (Failed(TaskGetWorkAs(task, &work))) return 0;
  return work->OnMessage(message, parameter);
}

i32 FieldMapItemProc(CItem* item, u32 kind, void* event, void* userData) {
  auto* work = static_cast<CTWrok_FieldMap*>(userData);
  return work ? work->ItemEvent(item, kind, event) : DefaultItemProc(item, kind, event, userData);
}

// ---- the adventure's entries ----

namespace {

// Passes no flags, so neither saving nor quick saving is barred when the adventure opens the map.
Result EntryStart(CTaskInfo** cell, CTaskInfo* parent, u8* openedByKey) {
  return StartFieldMap(cell, parent, openedByKey, 0);
}

HRESULT EntryFinished(CTaskInfo* task, bool* finished) {
  CTWrok_FieldMap* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return Traced(LW_HERE, h);
  *finished = work->ready != 0;
  return hr::Ok;
}

// Must have succeeded before EntryStart, because the map's start looks up the events' places in
// this same definition.
Result EntryLoad() { return LoadFieldMapDefinition(&TheFieldMapDefData()); }

// Meant to be polled: the first call starts the read on the worker, and later calls report whether
// it has ended.
HRESULT EntryPrepare(bool* ready) {
  if (!ready) return Refused(LW_HERE, hr::InvalidArg);
  StartReadingFieldMapSheet();
  *ready = FieldMapSheetRead();
  return hr::Ok;
}

}  // namespace

void InstallFieldMap(bool on) {
  // Static, because the adventure is given the table's address and may use it after this function
  // has returned.
  static const AdvPart::FieldMapEntries entries{&EntryStart, &EntryFinished, &EntryLoad, &EntryPrepare};
  AdvPart::SetFieldMapEntries(on ? &entries : nullptr);
  // The entries are withdrawn first, so no EntryPrepare call through them can start another read
  // after the cancel.
  if (!on) CancelFieldMapSheetReading();
}
