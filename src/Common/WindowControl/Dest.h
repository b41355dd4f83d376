#pragma once
// The choice window: the story's question as one to ten bars stacked around
// the middle of the screen. The window loads its frame picture on the
// background worker, fades the bars in one after another, lets the player
// point at one with the mouse or walk the focus over them with keys or a pad,
// writes the position of the chosen bar among the shown bars into the
// caller's result cell, fades the bars out (the chosen one last) and ends its
// task. The caller waits for the task's end (DestIsDecided turns true at the
// decision) and reads the cell.
//
//   DestChoiceRecord r[2] = {{u"はい", destkind::Selectable}, {u"いいえ", destkind::Selectable}};
//   i32 result = -1;
//   CreateDestTask(&cell, advTask, 15, 0xFE000005, 2, r, &glyphs, &result, trayTask, nullptr, false);
//
// While the bars stand ready the window restricts the system button row
// through a lock (every button, then only auto and skip after the
// decision); left and right from a bar ask the parent task with message 16
// (a SystemTrayRequest {window task, command 0, direction bit}) for an item
// to move the focus to, so the focus can leave the bars for the row.
#include "Common/AnimationControl/CircularBlinkMotion.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/TextField.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/WindowControl/DestImage.h"
#include "Common/WindowControl/PolyWindow.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/Result.h"

class CSurface;

// Kinds of a choice record.
namespace destkind {
constexpr i32 Selectable = 0;
constexpr i32 Shown = 1;    // shown greyed, not selectable
constexpr i32 Omitted = 2;  // no bar is made for it
}  // namespace destkind

constexpr u32 kDestMaxChoices = 10;
constexpr u32 kDestTextUnits = 61;  // 60 characters and the terminator

// One choice as the caller fills it.
struct DestChoiceRecord {
  char16_t text[kDestTextUnits] = {};
  i32 kind = destkind::Selectable;
};

// Geometry of the bars.
namespace destlayout {
constexpr i32 kBarX = 278, kBarWidth = 724, kBarHeight = 67, kBarPitch = 87;
constexpr i32 kTextOffsetX = 96, kTextOffsetY = 10, kTextSize = 32;
constexpr i32 kCentreY = 360;
constexpr u16 kRootId = 110;
// The top of the first bar for n bars: the stack is centred on the screen.
constexpr i32 FirstTop(i32 n) { return kCentreY - (kBarPitch * n - 20) / 2; }
}  // namespace destlayout

// Bits of the window's flag word.
namespace destflag {
constexpr u32 InputPhase = 0x1, Instant = 0x10, AcceptInput = 0x20, InstantOpen = 0x40;
}

// The work of the window's task.
class CTWork_Dest : public ITaskWork {
 public:
  static constexpr u32 kNoDestJob = 0xFFFFFFFFu;

  struct Entry {
    char16_t text[kDestTextUnits] = {};
    CTextField field;
    i32 kind = 0;
    u32 status = 0;  // 0 normal, 1 pointed at or focused, 2 pressed or chosen, 3 not selectable
    i32 delay = 0, duration = 0, elapsed = 0;
    u32 mode = 0;  // 0 appear, 1 vanish, 2 vanish of the chosen entry
    float pivotX = 0, pivotY = 0, scaleX = 1, scaleY = 1;
    i32 alpha = 0;  // 0..256
    COLORREF colour = 0xFFFFFF;
    u8 chosen = 0;
    GsUIF::CItem* item = nullptr;
  };

  CTWork_Dest();
  ~CTWork_Dest() override;

  HRESULT Setup(CTaskInfo* task, u32 count, const DestChoiceRecord* records, CTextFieldCharTextureBuffer* glyphs,
                i32* result, CSurface* thumbnail, bool instantOpen);
  // Locks the system button row when it is active (1 and no link otherwise).
  HRESULT LinkTray(CTaskInfo* tray);
  void Release();
  // One frame: the blink, then the current state's step. A picture that
  // cannot be read fails naming its entry ("wnd.arc (Dest.wag)").
  Result Move(u32 ms);
  HRESULT Draw();
  int Message(u32 message, uintptr_t parameter);
  i32 RootEvent(GsUIF::CItem* item, u32 message, void* param);
  HRESULT SetAcceptInput(bool on);
  GsUIF::CItem* ChoiceItem(bool fromFirst) const;
  // Enabled exactly in the input phase with input accepted and the task shown and active.
  void UpdateEnabled();

  u32 State() const { return state_; }
  u32 Flags() const { return flags_; }
  u32 Count() const { return count_; }
  i32 Selected() const { return selected_; }
  const Entry& EntryAt(u32 i) const { return entries_[i]; }
  GsUIF::CItem* RootItem() const { return root_; }
  CTaskInfo* Tray() const { return tray_; }
  u32 JobId() const { return jobId_; }
  CVTexture* VideoTexture() const { return video_; }
  const CCursorBlinkMotion& Blink() const { return blink_; }

  using Step = Result (CTWork_Dest::*)(u32 ms);
  static const Step kSteps[17];

 private:
  Result StepNone(u32 ms);
  Result StepOpen(u32 ms);
  Result StepWaitJob(u32 ms);
  Result StepUpload(u32 ms);
  Result StepText(u32 ms);
  Result StepLayout(u32 ms);
  Result StepAppear(u32 ms);
  Result StepAppearing(u32 ms);
  Result StepThumbnail(u32 ms);
  Result StepReady(u32 ms);
  Result StepDecided(u32 ms);
  Result StepInstantCheck(u32 ms);
  Result StepVanish(u32 ms);
  Result StepVanishing(u32 ms);
  Result StepPause(u32 ms);
  Result StepEnd(u32 ms);

  bool InstantCondition();
  // Steps every entry's motion; whether all are done.
  bool StepMotions(u32 ms, bool instant);
  HRESULT DrawEntry(CGraphics* g, Entry& e, u32 cursor);
  i32 Notice(const GsUIF::ItemNotice* n);
  // Message 16 to the parent for a direction the bars have no target for.
  void AskParent(GsUIF::NavTargetParam* p);
  // Unlinks from the row and forgets it.
  void ForgetTray();

  u32 state_ = 0;
  u32 flags_ = 0;
  i32 selected_ = -1;
  Entry entries_[kDestMaxChoices];
  u32 count_ = 0;
  GsUIF::CControl* control_ = nullptr;
  GsUIF::CItem* root_ = nullptr;
  CTaskInfo* task_ = nullptr;
  CTaskInfo* tray_ = nullptr;
  i32* result_ = nullptr;
  CSurface* thumbnail_ = nullptr;
  CTextFieldCharTextureBuffer* glyphs_ = nullptr;
  CPolyWindow frame_, decoration_, highlightFrame_, highlightDecoration_;
  PolyWindowLayout layouts_[4];
  Point frameOffsets_[8] = {};
  Point highlightOffsets_[8] = {};
  CSTexture system_;
  CVTexture* video_ = nullptr;
  u32 size_[2] = {};
  u32 jobId_ = kNoDestJob;
  u32 textCount_ = 0;
  bool pendingFocus_ = false;
  CCursorBlinkMotion blink_;
};

// ---- entry points ----
HRESULT CreateDestTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, u32 count,
                       const DestChoiceRecord* records, CTextFieldCharTextureBuffer* glyphs, i32* result,
                       CTaskInfo* tray, CSurface* thumbnail, bool instantOpen);
bool DestIsDecided(CTaskInfo* task);
HRESULT DestSetCursorVisible(CTaskInfo* task, bool visible);
GsUIF::CItem* DestGetChoiceItem(CTaskInfo* task, bool fromFirst);

// E_INVALIDARG for a null task, 0x80040203 for a task without work,
// 0x80040204 for a work of another class.
HRESULT GetDestWork(CTaskInfo* task, CTWork_Dest** out);
// The same, but a task without work answers success and a null work.
HRESULT GetDestWorkOrNull(CTaskInfo* task, CTWork_Dest** out);

// ---- procedures ----
TaskResult DestMoveProc(CTaskInfo* task);
TaskResult DestDrawProc(CTaskInfo* task);
int DestMessageProc(CTaskInfo* task, u32 message, uintptr_t parameter);
i32 DestItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
