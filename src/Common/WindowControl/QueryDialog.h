#pragma once
// The query dialog: a band with a message, one to four buttons in a row and,
// optionally, a do-not-ask-again check box. The player picks a button with
// the mouse or the keys, or cancels (cancel key or right click) when the
// caller allows it; the caller's result word receives the button index + 1,
// or 0 for cancel. Drawn from the dialog picture of the message dialog.
//
// The game calls the front end ShowQueryDialogOx, which answers 1 without
// asking when the player has switched that confirmation off.
#include <string>

#include "Common/AnimationControl/CircularBlinkMotion.h"
#include "Common/WindowControl/MessageDialog.h"

// The blink of focused buttons and cursors: a circular blink of its own class.
class CCursorBlinkMotion : public CCircularBlinkMotion {};

namespace queryflag {
constexpr u32 CancelAllowed = 0x1;
constexpr u32 DefaultShift = 4, DefaultMask = 0xF0;
constexpr u32 NoSound = 0x100;
constexpr u32 OneSound = 0x200;
constexpr u32 CountShift = 28, CountMask = 0x30000000;
}  // namespace queryflag

struct QueryLabelStyle {
  COLORREF colour = 0xFFFFFF;
  u16 alpha = 255;
  COLORREF shadowColour = 0x202020;
  u16 shadowAlpha = 128;
};

struct QueryDialogParams {
  const PolyWindowLayout* dialogLayouts = nullptr;  // body, frame
  const PolyWindowLayout* buttonLayouts = nullptr;  // body, frame
  CTextField* messageField = nullptr;
  CTextField* labelFields[4] = {};
  u32 ownGlyphSize = 0;
  u32 anchor = 0;
  const char16_t* message = nullptr;
  const char16_t* labels[4] = {};
  u32 movePriority = 0, drawPriority = 0;
  u16 rootId = 0;
  i32* result = nullptr;
  u8* pointerFlag = nullptr;
  u32 flags = 0;
  GsUIF::LockKey lockKey = nullptr;
  const Point* returnPoint = nullptr;
  u32* checkState = nullptr;
  CVTexture* checkImage = nullptr;
  i32 checkX = 0, checkY = 0, checkWidth = 0, checkHeight = 0;
  const Point* checkSources = nullptr;
};

extern PolyWindowLayout QueryDialogLayout[2];
extern PolyWindowLayout QueryButtonLayout[2];
extern Point QueryButtonStateOffsets[8];
extern Point QueryDialogCheckSources[8];
extern Rect QueryButtonMargins;
extern QueryLabelStyle QueryLabelStyles[3];

HRESULT InitQueryDialogResources();
void ReleaseQueryDialogResources();
HRESULT InitQueryDialogParams(QueryDialogParams* params);
HRESULT InitQueryLabelStyles(QueryLabelStyle* styles);
HRESULT ShowQueryDialog(CTaskInfo** cell, CTaskInfo* parent, const QueryDialogParams* params);
const char16_t* GetDefaultButtonLabel(u32 index);
bool IsQueryDialogDecided(CTaskInfo* task);

class CTWork_QueryDialog : public ITaskWork {
 public:
  static constexpr u32 kButtonWidth = 270, kButtonHeight = 57, kCheckId = 4;
  struct Record {
    i32 width = 0;
    u32 visual = 0;
    GsUIF::CItem* item = nullptr;
  };

  CTWork_QueryDialog() = default;
  ~CTWork_QueryDialog() override;

  HRESULT Start(CTaskInfo* task, const QueryDialogParams* p);
  TaskResult Move(u32 ms);
  HRESULT Draw();
  i32 ItemEvent(const GsUIF::ItemNotice* n);

  u32 State() const { return state_; }
  bool IsDecided() const { return decided_; }
  i32 Width() const { return width_; }
  i32 Height() const { return height_; }
  u32 ButtonCount() const { return count_; }
  i32 DefaultButton() const { return default_; }
  const Record& Button(u32 i) const { return buttons_[i]; }
  const Record& Check() const { return check_; }
  bool HasCheckBox() const { return checkState_ != nullptr; }
  GsUIF::CItem* RootItem() const { return root_; }

 private:
  HRESULT Setup(const QueryDialogParams* p);
  HRESULT LayoutText(CTextField* field, const char16_t* text, u32 size, COLORREF colour, u32 flags, Rect* out);
  HRESULT CreateItems(u16 rootId);
  HRESULT SetVisual(Record* r, u32 visual);
  void Animate(u32 ms, bool opening);
  void CancelTest();
  void Answer(i32 result);

  CTaskInfo* task_ = nullptr;
  GsUIF::CControl* control_ = &GsUIF::g_UIFControl;
  GsUIF::CItem* root_ = nullptr;
  Record buttons_[4];
  Record check_;
  bool setUp_ = false, decided_ = false, locked_ = false;
  u32 flags_ = 0, count_ = 0;
  i32 default_ = -1;
  i32 anchorX_ = 0, anchorY_ = 0, offsetX_ = 0, offsetY_ = 0;
  i32 messageRight_ = 0, messageBottom_ = 0;
  u32 anchor_ = 1;
  i32 width_ = 0, height_ = 0;
  u32 elapsed_ = 0;
  float scaleX_ = 1, scaleY_ = 1;
  u8 alpha_ = 0;
  CTextFieldCharTextureBuffer ownBuffer_;
  CTextField ownFields_[5];
  CTextField* message_ = nullptr;
  CTextField* labels_[4] = {};
  COLORREF labelColour_[8] = {};
  u16 labelAlpha_[8] = {};
  u32* checkState_ = nullptr;
  CVTexture* checkImage_ = nullptr;
  i32 checkX_ = 0, checkY_ = 0, checkWidth_ = 0, checkHeight_ = 0;
  Point checkSources_[8];
  CPolyWindow body_, frame_, buttonBody_, buttonFrame_;
  i32* result_ = nullptr;
  u8* pointerFlag_ = nullptr;
  u8 keptPointer_ = 0;
  Point returnPoint_;
  GsUIF::LockKey lockKey_ = nullptr;
  u32 state_ = 0;
  CCursorBlinkMotion blink_;
};

// ---- front end ----

HRESULT ShowQueryDialogOx(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, i32* result,
                          u8* pointerFlag, const char16_t* message, const char16_t* label0, const char16_t* label1,
                          const char16_t* label2, const char16_t* label3, u32 flags, const Point* returnPoint,
                          u32 confirm, u16 rootId, GsUIF::LockKey lockKey);
bool IsQueryDialogOxDecided(CTaskInfo* task);
// Interrupts the game: a scene of its own over a still copy of the last
// frame; 0x80040200 while another scene push is pending this frame. The
// cell is not filled.
HRESULT ShowQueryDialogInter(CTaskInfo** cell, i32* result, u8* pointerFlag, const char16_t* message,
                             const char16_t* label0, const char16_t* label1, const char16_t* label2,
                             const char16_t* label3, u32 flags, u32 confirm);
