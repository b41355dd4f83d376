#pragma once
// The scene replay: the extras screen that shows the replayable scenes as a
// grid of thumbnails (unlocked by the global save's replay flags) and plays
// a chosen one from its label in an adventure task of its own, after the
// game state was reset as for a new start; when the scene ends the grid
// comes back. A named replay plays one label of "rm" at once and leaves.
// One work, 14 state handlers.
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/TaskSystem/ChildNotice.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Game/appendixpart/AppendixCommon.h"
#include "Game/appendixpart/rm/ReplayTable.h"

namespace AppendixPart {

struct ReplayGridItem {
  GsUIF::CItem* item = nullptr;
  u32 state = 0;  // 0 normal, 1 focused, 2 pressed
  u8 isNew = 0;   // unlocked and not yet played from the extras
  u8 unlocked = 0;
  Rect source{};
  const ReplaySceneEntry* entry = nullptr;
};

class CTWork_AppendixRm : public ITaskWork {
 public:
  static constexpr u32 kStates = 14;
  static constexpr u16 kFirstSceneId = 9;
  static constexpr u32 kFadeFrames = 15;
  static constexpr u32 kSceneFadeMs = 1000;
  static constexpr u32 kAdventureMovePriority = 100;
  static constexpr u16 kAdventureItemId = 900;

  CTWork_AppendixRm();
  ~CTWork_AppendixRm() override;
  CTWork_AppendixRm(const CTWork_AppendixRm&) = delete;
  CTWork_AppendixRm& operator=(const CTWork_AppendixRm&) = delete;

  Result Start(CTaskInfo* task, CAppendixCommonRes* pictures, const char16_t* namedLabel);
  Result Step(u32 ms);
  HRESULT Draw();
  i32 ItemEvent(GsUIF::CItem* item, u32 kind, void* event);
  int Message(u32 message, uintptr_t parameter);

  // ---- read by the tests ----
  u32 State() const { return state_; }
  i32 Outcome() const { return result_; }
  i32 Overlay() const { return overlay_; }
  u32 SceneCount() const { return list_ ? list_->count : 0; }
  const ReplayGridItem& Item(u32 i) const { return items_[i]; }
  CTaskInfo* AdventureTask() const { return adventure_; }
  CTaskInfo* FadeTask() const { return fade_; }
  GsUIF::CItem* RootItem() const { return root_; }
  CAppendixCommonItems& CommonItems() { return common_; }
  const ReplaySceneEntry* ChosenScene() const { return chosen_; }
  const CLocalSceneParamList& Scenes() const { return scenes_; }
  const std::u16string& NamedLabel() const { return namedLabel_; }
  const CSZTexture& Sheet() const { return sheet_; }

 private:
  using StateProc = Result (CTWork_AppendixRm::*)(u32 ms);
  static const StateProc kStateProcs[kStates];

  Result StateIdle(u32 ms);
  Result StatePause(u32 ms);
  Result StateFadeIn(u32 ms);
  Result StateOpened(u32 ms);
  Result StateGrid(u32 ms);
  Result StateLeaveGrid(u32 ms);
  Result StateStartScene(u32 ms);
  Result StatePlaying(u32 ms);
  Result StateSceneEnded(u32 ms);
  Result StateBackToGrid(u32 ms);
  Result StateLeaving(u32 ms);
  Result StateReport(u32 ms);

  // The grid's pictures, its own sheet and the extras' common ones, which
  // only the grid shows: given back while a scene plays and taken again
  // when it ends.
  Result LoadPictures();
  void ReleasePictures();
  HRESULT BuildGrid();
  void RefreshFlags();
  void EndAdventure();
  void EnableRoot(bool on);
  HRESULT DrawGrid();

  CTaskInfo* task_ = nullptr;
  CTaskInfo* adventure_ = nullptr;
  CTaskInfo* fade_ = nullptr;
  CAppendixCommonRes* pictures_ = nullptr;
  CAppendixCommonItems common_;
  GsUIF::CItem* root_ = nullptr;
  i32 result_ = mode::Leave;
  std::u16string namedLabel_;
  u32 state_ = 0;
  CSZTexture sheet_;
  ReplayGridItem items_[kReplayGridPlaces];
  const ReplaySceneListBody* list_ = nullptr;
  const ReplaySceneEntry* chosen_ = nullptr;
  CGsSprite sprites_;
  CApxCursorMotion focus_;
  CCircularBlinkMotion newBlink_;
  CLocalSceneParamList scenes_;
  CAdvSaveData adventureChunk_;
  // The black cover over the screen (drawn through the sheet, which it does
  // not read).
  i32 overlay_ = 255;
  float steps_ = 0.0f;
};

Result CreateSceneReplayTask(CTaskInfo** cell, CTaskInfo* parent, CAppendixCommonRes* pictures,
                              const char16_t* namedLabel);
TaskResult SceneReplayMain(CTaskInfo* task);
TaskResult SceneReplayDraw(CTaskInfo* task);
int SceneReplayMessage(CTaskInfo* task, u32 message, uintptr_t parameter);
i32 SceneReplayItemProc(GsUIF::CItem* item, u32 kind, void* event, void* work);

}  // namespace AppendixPart
