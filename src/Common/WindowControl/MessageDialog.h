#pragma once
// The message dialog: a modal band across the screen that shows a message
// and, optionally, a do-not-ask-again check box; it grows in, waits for a
// click or the decide or cancel key, shrinks away and ends its task. The
// band is two framed windows: a body that shows a half-size copy of the
// screen behind it through its shape, and a frame over it. The same unit
// owns the dialog picture ("dialog.wag" of "wnd.arc") that every message
// and query dialog draws from.
//
// The game calls the front ends: ShowMessageDialogOx (over the running
// scene) or ShowMessageDialogInter (a scene of its own over the frozen
// game); both answer 1 without showing anything when the player has
// switched that confirmation off.
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/TextField.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/WindowControl/PolyWindow.h"
#include "Lib/app/Result.h"

class CVTexture;
class CSTexture;

// The text colour of every dialog message.
constexpr COLORREF kDialogTextColour = 0xFFFFFF;

struct MessageDialogParams {
  const PolyWindowLayout* layouts = nullptr;  // body, frame
  CTextField* field = nullptr;
  i32 x = 0, y = 0;
  u32 anchor = 0;     // the point is the left edge (0), centre (1) or right edge (2)
  u32 alignment = 0;  // 0..4
  const char16_t* text = nullptr;
  u32 movePriority = 0, drawPriority = 0;
  u16 rootId = 0;
  u32* checkState = nullptr;
  CVTexture* checkImage = nullptr;
  i32 checkX = 0, checkY = 0;
  i32 checkWidth = 0, checkHeight = 0;
  const Point* checkSources = nullptr;  // eight
  u8* result = nullptr;                 // 1 when closed by a click
  u32 flags = 0;                        // bit 0: no opening sound
};

extern PolyWindowLayout MessageDialogLayout[2];
extern Point MessageDialogCheckSources[8];

// How far into the dialog picture the dialogs read: the check box's looks
// from x 288, as wide as the widest dialog's (223), and the query buttons'
// lit looks from y 288 + 72, 68 high. A picture that ends before that holds
// no dialogs (another set in its place); a larger one is drawn as it is.
constexpr u32 kDialogPictureRight = 288 + 223;
constexpr u32 kDialogPictureBottom = 288 + 72 + 68;

// The dialog picture ("dialog.wag" of "wnd.arc"): a failure of its entry
// names it, one of the device names no file. A picture too small for the
// dialogs is broken data of its entry.
Result InitMessageDialogResources();
Result LoadDialogImage();
HRESULT UploadMessageDialogResources();
void ReleaseMessageDialogResources();
void ReleaseMessageDialogHook();
CVTexture** GetDialogTexture();
HRESULT InitMessageDialogParams(MessageDialogParams* params);
HRESULT ShowMessageDialog(CTaskInfo** cell, CTaskInfo* parent, const MessageDialogParams* params);

// The band's grow-and-fade curve: scale y over the opening (0..1 of the time).
float DialogScaleY(u32 elapsed, u32 duration, bool opening);

class CTWork_MessageDialog : public ITaskWork {
 public:
  CTWork_MessageDialog() = default;
  ~CTWork_MessageDialog() override;

  HRESULT Setup(CTaskInfo* task, const MessageDialogParams* p);
  TaskResult Move(u32 ms);
  HRESULT Draw();
  i32 ItemEvent(GsUIF::CItem* item, u32 message, void* param);

  u32 State() const { return state_; }
  i32 Width() const { return width_; }
  i32 Height() const { return height_; }
  i32 MessageWidth() const { return messageWidth_; }
  i32 MessageHeight() const { return messageHeight_; }
  u8 Alpha() const { return alpha_; }
  bool HasCheckBox() const { return checkState_ != nullptr; }
  GsUIF::CItem* RootItem() const { return root_; }
  GsUIF::CItem* CheckItem() const { return checkItem_; }

 private:
  HRESULT LayoutMessage(const char16_t* text);
  HRESULT CreateItems(u16 rootId);
  void Animate(u32 ms, bool opening);
  void Input();

  CTaskInfo* task_ = nullptr;
  GsUIF::CControl* control_ = &GsUIF::g_UIFControl;
  GsUIF::CItem* root_ = nullptr;
  GsUIF::CItem* checkItem_ = nullptr;
  u32 checkVisual_ = 0;
  bool locked_ = false, layoutsSet_ = false, clickSeen_ = false;
  i32 anchorX_ = 0, anchorY_ = 0, offsetX_ = 0, offsetY_ = 0;
  i32 messageWidth_ = 0, messageHeight_ = 0;
  u32 anchor_ = 1, alignment_ = 0;
  i32 width_ = 0, height_ = 0;
  u32 elapsed_ = 0;
  float scaleX_ = 1, scaleY_ = 1;
  u8 alpha_ = 0;
  CTextField* field_ = nullptr;
  u32* checkState_ = nullptr;
  CVTexture* checkImage_ = nullptr;
  i32 checkX_ = 0, checkY_ = 0, checkWidth_ = 0, checkHeight_ = 0;
  Point checkSources_[8];
  u8* result_ = nullptr;
  i32 focused_ = -1;
  // Where the band copies the screen under it (outlives the windows that draw from it).
  DialogScreenCopy screenCopy_;
  CPolyWindow body_, frame_;
  u32 state_ = 0;
};

// ---- front ends ----

// Confirmation indices (CSystemInf::IsConfirmEnabled): 0..20 the settings'
// switches, shown with a check box; 22 never asked; 23 always asked.
HRESULT ShowMessageDialogOx(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, u8* clicked,
                            const char16_t* message, u32 confirm, u32 alignment, u32 flags);
HRESULT ShowMessageDialogInter(CTaskInfo** cell, u8* clicked, const char16_t* message, u32 confirm, u32 alignment);
