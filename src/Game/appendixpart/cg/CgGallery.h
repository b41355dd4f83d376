#pragma once
// The CG gallery: the extras screen of the unlocked event pictures. Three
// category buttons on the left, the current page's thumbnails in the
// middle, the common buttons at the top; a thumbnail shows once any of its
// pictures was seen, and choosing it opens the viewer (CgViewer.h) as a
// child task. Leaving or switching ends the gallery with a request to the
// extras task. One work, a table of 14 state handlers run once a frame.
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/appendixpart/AppendixCommon.h"
#include "Game/appendixpart/cg/CgTable.h"

namespace AppendixPart {

class CTWork_AppendixCg : public ITaskWork {
 public:
  static constexpr u32 kStates = 14;
  static constexpr u16 kFirstCategoryId = 9, kFirstThumbnailId = 12;
  static constexpr u32 kFadeFrames = 15;
  enum Look : u32 { Normal = 0, Highlighted = 1, Pressed = 2 };

  struct Category {
    GsUIF::CItem* item = nullptr;
    u32 look = Normal;
    const CgCategory* category = nullptr;
    SZPart normal, selected;
  };
  struct Thumbnail {
    GsUIF::CItem* item = nullptr;
    u32 look = Normal;
    bool unlocked = false;
    Rect source{};
  };

  CTWork_AppendixCg();
  ~CTWork_AppendixCg() override;
  CTWork_AppendixCg(const CTWork_AppendixCg&) = delete;
  CTWork_AppendixCg& operator=(const CTWork_AppendixCg&) = delete;

  Result Init(CTaskInfo* task, CAppendixCommonRes* pictures);
  HRESULT BuildCategories();
  Result OpenCategory();
  Result BuildPage();
  Result Step(u32 ms);
  HRESULT Draw();
  // The root item's events (CgItemProc).
  i32 ItemEvent(GsUIF::CItem* item, u32 kind, void* event);

  // ---- read by the viewer and the tests ----
  const CgPage* Page() const { return page_; }
  u32 State() const { return state_; }
  u32 CurrentCategory() const { return currentCategory_; }
  u32 CurrentPage() const { return currentPage_; }
  u32 ChosenThumbnail() const { return chosen_; }
  i32 NextMode() const { return nextMode_; }
  i32 Overlay() const { return overlay_; }
  CTaskInfo* ViewerTask() const { return viewer_; }
  GsUIF::CItem* RootItem() const { return root_; }
  const Thumbnail& ThumbnailAt(u32 j) const { return thumbnails_[j]; }
  const Category& CategoryAt(u32 i) const { return categories_[i]; }
  CAppendixCommonItems& CommonItems() { return common_; }
  CAppendixCommonRes* Pictures() const { return pictures_; }

 private:
  using StateProc = Result (CTWork_AppendixCg::*)(u32 ms);
  static const StateProc kStateProcs[kStates];

  Result StateIdle(u32 ms);
  Result StatePause(u32 ms);
  Result StateFadeIn(u32 ms);
  Result StateOpened(u32 ms);
  Result StateGallery(u32 ms);
  Result StateOpenCategory(u32 ms);
  Result StateBuildPage(u32 ms);
  Result StateOpenViewer(u32 ms);
  Result StateViewer(u32 ms);
  Result StateLeaving(u32 ms);
  Result StateReport(u32 ms);

  // Root item on, keyboard focus back, focus event cleared.
  void Resume();
  void RestoreFocus(u16 fallback);
  void Suspend(u32 next);
  void DecideItem(u16 id);
  void ButtonEvent(GsUIF::CItem* button, u32 type);
  void DeleteThumbnails();
  HRESULT DrawThumbnails();
  HRESULT DrawCategories();

  CTaskInfo* task_ = nullptr;
  CTaskInfo* viewer_ = nullptr;
  CAppendixCommonRes* pictures_ = nullptr;
  CAppendixCommonItems common_;
  GsUIF::CItem* root_ = nullptr;
  i32 nextMode_ = mode::Leave;
  u32 state_ = 0;
  CSZTexture gallery_;  // image 0 of ApxCg.wag, the page's sheet below it
  CSZTexture side_;     // image 0 of ApxCg.wag again, for the category buttons
  CGsSprite sprites_;
  Category categories_[kCgCategoryCount];
  u32 categoryCount_ = kCgCategoryCount;
  u32 currentCategory_ = 0, currentPage_ = 0, pageCount_ = 0;
  const CgPage* page_ = nullptr;
  u32 chosen_ = 0;
  GsUIF::CItemFocus focus_;
  CApxCursorMotion cursor_;
  CCircularBlinkMotion categoryBlink_;
  i32 overlay_ = 255;
  float frames_ = 0.0f;
  Thumbnail thumbnails_[kCgThumbnailsPerPage];
};

Result CreateCgGalleryTask(CTaskInfo** cell, CTaskInfo* parent, CAppendixCommonRes* pictures);
TaskResult CgTaskMain(CTaskInfo* task);
TaskResult CgTaskDraw(CTaskInfo* task);
i32 CgItemProc(GsUIF::CItem* item, u32 kind, void* event, void* work);

}  // namespace AppendixPart
