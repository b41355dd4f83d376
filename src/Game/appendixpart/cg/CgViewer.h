#pragma once
// The CG viewer: the gallery's child task that shows one thumbnail's
// pictures full screen. It fades in over a dimmed screen, steps through the
// thumbnail's seen entries, scrolls a tall picture once down and back up,
// may play the thumbnail's CG voice, and fades out on cancel. Viewing an
// entry sets the viewed marks of its pictures. One work, 18 state handlers.
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/appendixpart/cg/CgTable.h"
#include "Game/appendixpart/util/SZTexture.h"

namespace AppendixPart {

class CTWork_AppendixCg;

class CTWork_AppendixCgViewer : public ITaskWork {
 public:
  static constexpr u32 kStates = 18;
  static constexpr u32 kPictureSize = 2048;
  static constexpr u32 kFadeMs = 500;
  static constexpr u32 kVoiceFadeMs = 200;
  static constexpr u32 kScrollPixelsPerSecond = 100;

  CTWork_AppendixCgViewer() = default;
  ~CTWork_AppendixCgViewer() override = default;
  CTWork_AppendixCgViewer(const CTWork_AppendixCgViewer&) = delete;
  CTWork_AppendixCgViewer& operator=(const CTWork_AppendixCgViewer&) = delete;

  Result Init(CTaskInfo* task, CTWork_AppendixCg* gallery, u32 thumbnail);
  Result LoadEntry();
  Result LoadEntryRest();
  u32 NextSeenEntry() const;
  u32 PreviousSeenEntry() const;
  Result Step(u32 ms);
  HRESULT Draw();

  // ---- read by the tests ----
  u32 State() const { return state_; }
  u32 Entry() const { return entry_; }
  u32 EntryCount() const { return entryCount_; }
  u16 Level() const { return level_; }
  float ScrollY() const { return scrollY_; }
  i32 LowestY() const { return lowestY_; }
  bool VoiceOn() const { return voiceOn_; }
  Point TotalSize() const { return total_; }

 private:
  using StateProc = Result (CTWork_AppendixCgViewer::*)(u32 ms);
  static const StateProc kStateProcs[kStates];

  Result StateIdle(u32 ms);
  Result StateOpen(u32 ms);
  Result StateFadeIn(u32 ms);
  Result StateShown(u32 ms);
  Result StatePicture(u32 ms);
  Result StateScrollStart(u32 ms);
  Result StateScrollDown(u32 ms);
  Result StateScrollUp(u32 ms);
  Result StateScrollEnd(u32 ms);
  Result StateClick(u32 ms);
  Result StateDrag(u32 ms);
  Result StateNext(u32 ms);
  Result StatePrevious(u32 ms);
  Result StatePause(u32 ms);
  Result StateLoad(u32 ms);
  Result StateClose(u32 ms);
  Result StateFadeOut(u32 ms);
  Result StateEnd(u32 ms);

  bool SkipInput() const;
  Result LoadPicture(u32 slot, u32 cg);
  // Tells a picture whose file could not be read and closes; any other
  // failure is handed on.
  Result CloseAfterFault(const Result& r);

  CTaskInfo* task_ = nullptr;
  CTWork_AppendixCg* gallery_ = nullptr;
  u32 state_ = 0;
  u32 thumbnailIndex_ = 0;
  const CgThumbnail* thumbnail_ = nullptr;
  u32 entry_ = 0;
  u32 pictureCount_ = 1;
  CSZTexture pictures_[2];
  Point sizes_[2] = {};
  Point total_ = {};
  float scrollX_ = 0.0f, scrollY_ = 0.0f;
  i32 lowestX_ = 0, lowestY_ = 0;
  u16 level_ = 0;
  u32 elapsed_ = 0;
  bool voiceOn_ = false;
  bool clickPending_ = false;
  Point pressAt_ = {}, scrollAtPress_ = {};
  u32 entryCount_ = 0;
  bool severalSeen_ = false;
};

Result CreateCgViewerTask(CTaskInfo** cell, CTaskInfo* parent, CTWork_AppendixCg* gallery, u32 thumbnail);
TaskResult ViewerTaskMain(CTaskInfo* task);
TaskResult ViewerTaskDraw(CTaskInfo* task);

}  // namespace AppendixPart
