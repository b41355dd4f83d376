#pragma once
// The backlog's list: 19 text fields over the text history, one button per
// text on screen, a scroll bar, three framed windows and the blur of the
// game's picture, run by a state machine of ten states (fade in, run, fade
// out). The screen task of BackLog.h creates it as its child.
#include <memory>

#include "Common/BackLogControl/BackLog.h"
#include "Common/BackLogControl/TextHistory.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UIFScrollBar.h"
#include "Common/WindowControl/PolyWindow.h"

class CTWork_Record : public ITaskWork {
 public:
  static constexpr u32 kLines = 19;
  static constexpr u16 kRootId = 1100;
  static constexpr u16 kScrollBarId = 19;
  static constexpr u32 kFadeMs = 150;
  static constexpr u32 kReplayToggleMs = 500;

  enum State : u32 {
    BackLogIdle = 0,
    BackLogStart = 1,
    BackLogFadeIn = 2,
    BackLogShown = 3,
    BackLogReady = 4,
    BackLogClose = 5,
    BackLogFadeOut = 6,
    BackLogHidden = 7,
    BackLogEnd = 8,
    BackLogRun = 9,
  };

  struct ButtonRecord {
    GsUIF::CItem* item = nullptr;
    u32 state = 0;  // 0 idle, 1 focused, 2 pressed
    CTWork_Record* work = nullptr;
    i32 firstLine = -1;
    GsUIF::ItemProc classProc = nullptr;
    void* classData = nullptr;
  };

  CTWork_Record();
  ~CTWork_Record() override;

  HRESULT Init(CTaskInfo* task, CTextRecord* history, u8 byPointer);
  HRESULT CreateItems();
  HRESULT RefreshEntries();
  HRESULT LayoutButtons();
  HRESULT Scroll(i32 delta, bool byWheel);
  HRESULT FocusUp(u32 id);
  HRESULT FocusDown(u32 id);
  i32 FirstFocusableButton() const;
  i32 LastFocusableButton() const;
  void OnButtonNotice(const GsUIF::ItemNotice* n);
  void OnScrollBarNotice(const GsUIF::ItemNotice* n);
  void RequestClose();
  HRESULT Draw();
  // Runs the current state's procedure.
  HRESULT RunState(u32 ms);

  u32 LineCount() const { return history_ ? history_->GetLineCount() : 0; }
  u32 Top() const { return top_; }
  u32 OpenTop() const { return openTop_; }
  u32 StateIndex() const { return state_; }
  u32 Fade() const { return fade_; }
  i32 FocusedLine() const { return focusedLine_; }
  i32 HoverSerial() const { return hoverSerial_; }
  i32 ReplaySerial() const { return replaySerial_; }
  bool ReplayPending() const { return pendingReplay_ >= 0; }
  u32 ReplayFrame() const { return replayFrame_; }
  const ButtonRecord& Button(u32 i) const { return buttons_[i]; }
  GsUIF::CItem* RootItem() const { return root_; }
  GsUIF::CItem* ScrollBarItem() const { return scrollItem_; }
  GsUIF::CScrollBarForm* ScrollBar() const;
  CTextField& Field(u32 slot) { return fields_[slot]; }

 private:
  using StateProc = HRESULT (CTWork_Record::*)(u32 ms);
  static const StateProc kStates[10];
  HRESULT StateIdle(u32 ms);
  HRESULT StateStart(u32 ms);
  HRESULT StateFadeIn(u32 ms);
  HRESULT StateShown(u32 ms);
  HRESULT StateReady(u32 ms);
  HRESULT StateClose(u32 ms);
  HRESULT StateFadeOut(u32 ms);
  HRESULT StateHidden(u32 ms);
  HRESULT StateEnd(u32 ms);
  HRESULT StateRun(u32 ms);
  bool Fading(u32 ms);
  HRESULT SetupWindows();
  void SetScrollValue();
  bool IsFocusable(i32 slot) const;
  HRESULT RefreshAll();
  u32 PartState(i32 part) const;
  HRESULT DrawScrollBar(u8 alpha);
  HRESULT DrawButtons(u8 alpha);

  CTaskInfo* task_ = nullptr;
  GsUIF::CControl* control_ = &GsUIF::g_UIFControl;
  CTextRecord* history_ = nullptr;
  u32 top_ = 0;
  u32 openTop_ = 0;
  CTextFieldCharTextureBuffer glyphs_[kLines];
  CTextField fields_[kLines];
  i32 cache_[kLines];
  GsUIF::CItem* root_ = nullptr;
  ButtonRecord buttons_[kLines];
  GsUIF::CItem* scrollItem_ = nullptr;
  GsUIF::ScrollBarPixelScale scale_;
  u32 scrollState_ = 0;
  i32 activePart_ = -1;
  CPolyWindow backdrop_, title_, box_;
  CSmooth blur_;
  CVTexture* image_ = nullptr;
  i32 focusedLine_ = -1;
  i32 hoverSerial_ = -1;
  i32 replaySerial_ = -1;
  i32 pendingReplay_ = -1;
  u8 byPointer_ = 0;
  u32 state_ = BackLogIdle;
  u32 fade_ = 0;
  u32 fadeTime_ = 0;
  u32 replayTimer_ = 0;
  u32 replayFrame_ = 0;
};

HRESULT GetBackLogWork(CTaskInfo* task, CTWork_Record** out);

TaskResult BackLogMainProc(CTaskInfo* task);
TaskResult BackLogDrawProc(CTaskInfo* task);
i32 BackLogRootItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
i32 BackLogButtonItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
