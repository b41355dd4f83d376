#pragma once
// The save and load window's task work: 28 items (mode button, ten slots,
// twelve page tabs, quit, title, close, previous and next page) under one
// form item, twelve pages over 120 slot records gathered by background
// jobs, ten slot panels, the help line, two framed windows, a cursor, and a
// state machine of 29 states that opens and closes the window, takes input
// and runs the save, load, title and quit flows. The entry task of
// SaveDataWindow.h creates it as its child.
#include <memory>
#include <string>
#include <vector>

#include "Common/SaveControl/SaveDataWindow.h"
#include "Common/SaveControl/SaveDataWindowParts.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/user/ValueTween.h"

// Task message 16 from the window to its parent: kind 0 closing with a
// fade to black, 1 a load was chosen.
struct SaveDataWindowNotice {
  CTaskInfo* task = nullptr;
  u32 kind = 0;
};

class CTWork_SaveDataWindow : public ITaskWork {
 public:
  static constexpr u32 kStateCount = 29;
  static constexpr u32 kFadeMs = 200;
  static constexpr u32 kCursorMs = 450;
  static constexpr u32 kAnswerYes = 1, kAnswerNo = 2;

  struct ItemRecord {
    GsUIF::CItem* item = nullptr;
    CTWork_SaveDataWindow* work = nullptr;
    u16 id = 0;
    bool disabled = false;
    GsUIF::ItemProc classProc = nullptr;
    void* classData = nullptr;
    CFocusAnimation focus;
    CSaveDataButtonB looks;
  };

  CTWork_SaveDataWindow();
  ~CTWork_SaveDataWindow() override;

  Result Setup(CTaskInfo* task, SaveDataWindowRequest* request);
  // One frame: jobs, animations, then the state handlers.
  HRESULT Move(u32 ms);
  HRESULT Draw();
  // Refuses 29 and above with E_INVALIDARG (a seam for the states no input
  // reaches: the deletion question and deletion act on the selected slot).
  HRESULT SetState(u32 state);
  void SelectSlot(u32 slot) { slot_ = slot < savewin::kSlots ? slot : slot_; }

  // Item notices and item input (the item procedures call these).
  void OnItemNotice(const GsUIF::ItemNotice* n);
  bool OnSlotInput(u16 id, const GsUIF::InputWords* in);

  // ---- what tests look at ----
  u32 StateIndex() const { return state_; }
  u32 Mode() const { return mode_; }
  u32 Page() const { return page_; }
  u32 SelectedSlot() const { return slot_; }
  u8 MouseFlag() const { return mouse_; }
  u8 Alpha() const { return alpha_; }
  u32 ModeButtonTarget() const { return modeTarget_; }
  bool HasModeButton() const { return modeButtons_ > 0; }
  const std::u16string& HelpLine() const { return help_; }
  const ItemRecord& Item(u16 id) const { return items_[id]; }
  GsUIF::CItem* FormItem() const { return root_; }
  const CSaveDataInfo2& SlotRecord(u32 slot) const;
  // Load mode dims a slot the caller's filter refused, once its job is done.
  bool SlotDimmed(u32 slot) const;
  CSaveDataContent& Panel(u32 slot) { return panels_[slot]; }
  u32 PendingJobs() const;
  std::vector<u32> JobIds() const;
  const CSaveDataWindowMotion& FrameMotion(u32 i) const { return motions_[i]; }
  i32 CurrentItem() const { return current_; }
  CTaskInfo* DialogTask() const { return dialog_; }
  // Where the cursor frame was last drawn.
  PolyWindowRectF CursorBounds() const {
    PolyWindowRectF b{};
    cursor_.GetBounds(&b);
    return b;
  }
  // The text of the last question or notice the window showed.
  const std::u16string& LastQuestion() const { return question_; }

 private:
  using StateProc = HRESULT (CTWork_SaveDataWindow::*)(u32 ms);
  static const StateProc kStates[kStateCount];
  HRESULT StateClosed(u32);
  HRESULT StateOpen(u32);
  HRESULT StateFadeIn(u32 ms);
  HRESULT StateShown(u32);
  HRESULT StateReady(u32);
  HRESULT StateClose(u32);
  HRESULT StateFadeOut(u32 ms);
  HRESULT StateFadedOut(u32);
  HRESULT StateHide(u32);
  HRESULT StateCloseToBlack(u32);
  HRESULT StateWaitBlack(u32);
  HRESULT StateInput(u32 ms);
  HRESULT StateResume(u32);
  HRESULT StateModeSwitchStart(u32);
  HRESULT StateModeSwitch(u32);
  HRESULT StatePageChange(u32);
  HRESULT StateSpare(u32);
  HRESULT StateSpareEnd(u32);
  HRESULT StateSaveQuestion(u32);
  HRESULT StateSaveWait(u32);
  HRESULT StateSave(u32);
  HRESULT StateLoadQuestion(u32);
  HRESULT StateLoadWait(u32);
  HRESULT StateLoad(u32);
  HRESULT StateDeleteQuestion(u32);
  HRESULT StateDelete(u32);
  HRESULT StateQuit(u32);
  HRESULT StateTitleQuestion(u32);
  HRESULT StateTitleWait(u32);

  // set-up
  // The window's picture ("SaveDataWindow.wag" of "wnd.arc"): a failure of
  // its entry names it, one of the device names no file.
  Result LoadResources();
  HRESULT CreateItems();
  HRESULT SetupFrames();
  HRESULT ResetRecords();
  void BuildModeButtons();
  void ApplyDisabledFlags();
  HRESULT BuildSlotSkins();
  // pages and jobs
  HRESULT BuildPage();
  HRESULT ShowSlot(u32 slot);
  HRESULT StartJobs();
  HRESULT PollJobs();
  void CancelJobs();
  HRESULT ChangePage();
  void RefreshNavigation();
  CSaveDataInfo2& Record(u32 page, u32 slot) { return records_[savewin::RecordIndex(page, slot)]; }
  u32 SlotFileIndex(u32 slot) const;
  // input and actions
  bool MotionsJump() const;
  void TurnPage(i32 delta, bool byWheel);
  HRESULT Act(u16 id);
  void FocusGained(ItemRecord& r);
  void ShowHelp(i32 id);
  void MoveCursor(u16 id);
  HRESULT AdvanceCursor(u32 ms);
  // flows
  HRESULT AskOx(const char16_t* message, u32 confirm, u32 flags);
  u32 QuestionFlags(u32 base) const;
  HRESULT ShowNotice(const std::u16string& text);
  HRESULT SaveSlot();
  void Notify(u32 kind);
  HRESULT DrawItems();

  CTaskInfo* task_ = nullptr;
  SaveDataWindowRequest* request_ = nullptr;
  GsUIF::CControl* control_ = &GsUIF::g_UIFControl;
  u32 mode_ = savewin::ModeSave;
  u32 modeTarget_ = savewin::ModeLoad;  // the mode button's target
  u32 modeButtons_ = 0;
  u32 targetMode_ = savewin::ModeSave;
  u32 page_ = 0, targetPage_ = 0;
  u32 slot_ = 0;
  i32 answer_ = kAnswerNo;
  u8 mouse_ = 0;
  CSaveDataInfo2 records_[savewin::kRecords];
  CSaveDataContent panels_[savewin::kSlots];
  CSaveDataButton slotSkins_[savewin::kSlots];
  ItemRecord items_[savewin::kItems];
  GsUIF::CItem* root_ = nullptr;
  u32 visibleJobs_[savewin::kSlots];
  u32 backgroundJobs_[savewin::kNumberedRecords];
  std::unique_ptr<CSTexture> imageSource_;
  CVTexture* image_ = nullptr;
  CTextFieldCharTextureBuffer helpGlyphs_;
  CTextField helpField_;
  bool helpAttached_ = false;
  std::u16string help_;
  std::u16string question_;
  CPolyWindow frames_[2];
  CSaveDataWindowMotion motions_[2];
  CPolyWindow cursor_;
  CCursorBlinkMotion blink_;
  ValueTween cursorX_, cursorY_;
  u32 cursorColourMs_ = 0, cursorStep_ = 0;
  i32 cursorItem_ = -1;
  i32 current_ = -1;
  bool restoringFocus_ = false;
  CTaskInfo* dialog_ = nullptr;
  CTaskInfo* prompt_ = nullptr;
  CTaskInfo* fade_ = nullptr;
  u32 state_ = 0;
  u32 progress_ = 0;
  u8 alpha_ = 0;
};

HRESULT GetSaveDataWindowWork(CTaskInfo* task, CTWork_SaveDataWindow** out);
TaskResult SaveDataWindowMainProc(CTaskInfo* task);
TaskResult SaveDataWindowDrawProc(CTaskInfo* task);
i32 SaveDataWindowRootItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
i32 SaveDataWindowItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);

// The save comment dialog (template 163), run modally on the current dialog
// host over the frozen frame: 0 with the entered comment (at most 64 units)
// and the do-not-ask-again tick, 0x800704C7 when cancelled, E_FAIL for any
// other end. `comment` holds the pre-filled text on entry.
HRESULT ShowSaveCommentDialog(u32 slotOnPage, const char16_t* title, std::u16string* comment, bool* dontAskAgain);
