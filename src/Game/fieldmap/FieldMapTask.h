#pragma once
// The field map: the movement map on which the player picks where the story
// goes next. The task shows the map's background with one panel per visible
// place that has events, each a row of face buttons; the player picks a
// face, the map fades out, auto-saves when the place asks for it, empties
// the state's event lists and reports the event to its parent (message 16,
// code 0 with heading, file and label), then ends. From the map the player
// can also open the save, load, quick-save, quick-load, backlog and
// settings screens; a load (code 1) or a return to the title (code 2) taken
// there is passed on.
//
//   StartFieldMap(&cell, adventureTask, &openedByKey, 0);
//   ... IsFieldMapFinished(cell) once it has opened;
//   SetFieldMapInputEnabled(cell, true) when the script hands control over.
//
// The map takes no input until the adventure hands control to it; its root
// item takes input while both that and the map's own states allow it.
#include <array>
#include <memory>
#include <vector>

#include "Common/AnimationControl/CircularBlinkMotion.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UIFItem.h"
#include "Common/Utilitys/WagReadAhead.h"
#include "Game/KZTSceneUtil/CKZTYUTexture.h"
#include "Game/fieldmap/FaceSheet.h"
#include "Game/fieldmap/FieldMapDefData.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "Game/fieldmap/PlacePanel.h"
#include "Lib/app/File.h"
#include "Lib/user/ValueTween.h"

class CTaskDrawStringBuffer;

namespace fieldmap {
constexpr u32 kStates = 26;
constexpr u32 kMaxEventsPerPlace = 9;
constexpr u16 kFirstButtonId = 128, kLastButtonId = 208;
constexpr u16 kRootItemId = 2100;
constexpr u32 kFadeMs = 500;
constexpr u32 kMovePriority = 100, kDrawPriority = 0;
// Start flags: no saving (no save screen, no auto-save), no quick save.
constexpr u32 NoSave = 0x1, NoQuickSave = 0x2;
// Codes of the report to the parent.
constexpr u32 ReportEvent = 0, ReportLoad = 1, ReportTitle = 2;
constexpr char16_t kArchive[] = u"fm.arc";
constexpr char16_t kImageSet[] = u"image.wag";
constexpr char16_t kFaceSet[] = u"face.wag";
constexpr char16_t kPrompt[] = u"キャラクタを選択してください。";
}  // namespace fieldmap

class CTWrok_FieldMap : public ITaskWork {
 public:
  // One event shown on the map: a copy of the state's record (scripts may
  // change the lists while the map runs) and its face cell.
  struct EventNode {
    FieldMapEvent event;
    i32 faceX = 0, faceY = 0;
  };

  CTWrok_FieldMap();
  ~CTWrok_FieldMap() override;
  CTWrok_FieldMap(const CTWrok_FieldMap&) = delete;
  CTWrok_FieldMap& operator=(const CTWrok_FieldMap&) = delete;

  // The start's steps: the sheet, the save title, the events and faces, the
  // batch and the prompt, the root item; state 1.
  // A picture that cannot be read fails it naming the file.
  Result Start(CTaskInfo* task, u8* mouseModeCell, u32 flags, GsUIF::CControl* control);
  // One frame: the tweens, the state, the panels, the prompt and the blink.
  Result Move(u32 elapsedMs);
  HRESULT Draw();
  int OnMessage(u32 message, uintptr_t parameter);
  i32 ItemEvent(GsUIF::CItem* item, u32 kind, void* event);
  // The root item takes input only while the adventure and the state allow it.
  void UpdateRootEnabled();

  // ---- the work's fields ----
  CTaskInfo* task = nullptr;
  CTaskInfo* fadeCell = nullptr;
  CTaskInfo* systemCell = nullptr;
  CFieldMapDefData* defData = nullptr;
  u32 flags = 0;
  CFieldMapSaveData* state = nullptr;
  std::vector<std::unique_ptr<EventNode>> eventNodes;
  std::array<std::vector<EventNode*>, kFieldMapPlaceMax> placeEvents;
  std::array<i32, kFieldMapPlaceMax> directCount{};
  CSTexture backgroundSystem;
  CVTexture* background = nullptr;
  CKZTTextureSet chips;
  ValueTween chipScale, chipAlpha, dim;
  u32 bounceArmed = 0;
  CFieldMapFaceSheet sheet;  // image 0 of "image.wag" with the faces, in bands
  GsUIF::CControl* control = nullptr;
  GsUIF::CItem* rootItem = nullptr;  // the map's full-screen item
  i32 focusIndex = -1;
  std::array<CFieldMapPlaceInfoDraw, kFieldMapPlaceMax> panels;
  std::array<u8, kFieldMapPlaceMax> panelBuilt{};
  u32 stateIndex = 0;
  u8 mouseMode = 0;
  u8* mouseModeCell = nullptr;
  u8 busy = 0;
  u8 ready = 0;
  u8 inputEnabled = 0;  // the adventure lets the player use the map
  u8 listEnabled = 0;   // the map's state lets the player choose
  u8 placeOpen = 0;
  i32 chosenPlace = -1;
  i32 chosenEvent = -1;
  CSSurface thumbnails;
  CGsSprite sprite;
  CTaskDrawStringBuffer* prompt = nullptr;
  i32 slideOffset = 20;
  u16 slideAlpha = 0;
  u32 progress = 0;
  u8 drawOn = 0;
  u8 quietFocus = 0;
  CCircularBlinkMotion blink;
  // Faces loaded so far (slots 0..29).
  u32 faceCount = 0;

 private:
  using StateProc = Result (CTWrok_FieldMap::*)(u32 ms);
  static const StateProc kStateProcs[fieldmap::kStates];

  Result LoadSheet();
  void SetSaveTitle();
  Result DistributeEvents();
  Result LoadFace(EventNode* node);
  HRESULT CreateRootItem();
  HRESULT BuildPanels();
  void StepTweens(u32 ms);
  void PopUpChip();
  void FadeChip();
  void Undim();
  HRESULT OpenSystemScreen(u32 kind, u8 mouseModeAfter);
  HRESULT CheckInput();
  HRESULT Report(u32 code, i32 value, const FieldMapEvent* event);
  void Decide(GsUIF::CItem* item);
  i32 FaceNotice(const GsUIF::ItemNotice* n);
  bool FadeDone();
  void FocusFirstOperable();
  HRESULT DrawPlaces(CGraphics& g);
  HRESULT DrawBar(CGraphics& g);

  Result StateIdle(u32 ms);
  Result StateScene(u32 ms);
  Result StateNext(u32 ms);
  Result StateBusy(u32 ms);
  Result StateBgChoice(u32 ms);
  Result StateLoadBg(u32 ms);
  Result StateShow(u32 ms);
  Result StateChipChoice(u32 ms);
  Result StateLoadChips(u32 ms);
  Result StateOpeningFade(u32 ms);
  Result StateThumbnails(u32 ms);
  Result StateSlideStart(u32 ms);
  Result StateSlideIn(u32 ms);
  Result StateListOn(u32 ms);
  Result StateInput(u32 ms);
  Result StateSlideOutStart(u32 ms);
  Result StateSlideOut(u32 ms);
  Result StatePlaceList(u32 ms);
  Result StatePlaceCancel(u32 ms);
  Result StateDecided(u32 ms);
  Result StateFadeOut(u32 ms);
  Result StateFinish(u32 ms);
  Result StateRedraw(u32 ms);
  Result StateRedrawStay(u32 ms);

  GsUIF::CItemFocus focus_;
  u32 nextButtonId_ = fieldmap::kFirstButtonId;
  CPartialFile faceSet_;  // "face.wag", open while the faces load
  bool faceSetOpen_ = false;
  // The background decoded on the worker between its choice and its load.
  CWagReadAhead backgroundRead_;
};

// Creates the map's task in `cell` under `parent`, hidden until it shows
// itself; `mouseModeCell` is the caller's mouse-mode byte. E_FAIL when the
// task or its work cannot be made, else the start's failure, with the file
// it could not read (nothing left).
Result StartFieldMap(CTaskInfo** cell, CTaskInfo* parent, u8* mouseModeCell, u32 flags);
// Whether the map has finished opening; false (traced) for a task that runs
// no map.
bool IsFieldMapFinished(CTaskInfo* task);
// Stores whether the map takes input; the root item is enabled only while
// both the adventure and the map's own state allow it. E_INVALIDARG for a
// null task, 0x80040203 without a work, 0x80040204 for another work.
HRESULT SetFieldMapInputEnabled(CTaskInfo* task, bool enabled);

// The map's sheet (image 0 of "image.wag") read on the background worker
// ahead of the start, which then takes it decoded: started once (again
// after a start has taken it), and whether the read has ended. A read that
// cannot start is left to the start, which reads and fails as it would.
void StartReadingFieldMapSheet();
bool FieldMapSheetRead();
// Cancels a read still running and drops what it read (the program's end,
// or a worker about to stop).
void CancelFieldMapSheetReading();

TaskResult FieldMapMoveProc(CTaskInfo* task);
TaskResult FieldMapDrawProc(CTaskInfo* task);
int FieldMapMessageProc(CTaskInfo* task, u32 message, uintptr_t parameter);
i32 FieldMapItemProc(GsUIF::CItem* item, u32 kind, void* event, void* userData);

// Fills the adventure's field-map entries (on) or empties them (off).
void InstallFieldMap(bool on);

// The effect selections scripts ask of the running map. The map has no
// cameras, lights, fogs or bloom of its own: each accepts the index, changes
// nothing and answers 0; without a map the cast errors above.
HRESULT SelectFieldMapCamera(CTaskInfo* task, i32 index);
HRESULT SelectFieldMapLight(CTaskInfo* task, i32 index);
HRESULT SelectFieldMapFog(CTaskInfo* task, i32 index);
HRESULT SelectFieldMapBloom(CTaskInfo* task, i32 index);
