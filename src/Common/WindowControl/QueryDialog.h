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
// The same button shape without the highlight shift (every state offset 0).
extern PolyWindowLayout QueryButtonPlainLayout[2];
extern Point QueryButtonStateOffsets[8];
extern Point QueryDialogCheckSources[8];
extern Rect QueryButtonMargins;
extern QueryLabelStyle QueryLabelStyles[3];

Result InitQueryDialogResources();
void ReleaseQueryDialogResources();
HRESULT InitQueryDialogParams(QueryDialogParams* params);
HRESULT InitQueryLabelStyles(QueryLabelStyle* styles);
HRESULT ShowQueryDialog(CTaskInfo** cell, CTaskInfo* parent, const QueryDialogParams* params);
const char16_t* GetDefaultButtonLabel(u32 index);
bool IsQueryDialogDecided(CTaskInfo* task);

// What the plain and the extended query dialog share: the band's items (the
// root, one to four buttons in a row, the check box), the grow-and-fade
// states, the cancel test, the answer and the pointer's glide back. The two
// differ in their content and in how they draw it.
class CQueryDialogBase : public ITaskWork {
 public:
  static constexpr u32 kButtonWidth = 270, kCheckId = 4;
  struct Record {
    i32 width = 0;
    u32 visual = 0;
    GsUIF::CItem* item = nullptr;
  };

  ~CQueryDialogBase() override;

  virtual TaskResult Move(u32 ms);
  virtual HRESULT Draw() = 0;
  i32 ItemEvent(const GsUIF::ItemNotice* n);

  u32 State() const { return state_; }
  bool IsDecided() const { return decided_; }
  i32 Width() const { return width_; }
  i32 Height() const { return height_; }
  i32 ButtonHeight() const { return buttonHeight_; }
  u32 ButtonCount() const { return count_; }
  i32 DefaultButton() const { return default_; }
  const Record& Button(u32 i) const { return buttons_[i]; }
  const Record& Check() const { return check_; }
  bool HasCheckBox() const { return checkState_ != nullptr; }
  GsUIF::CItem* RootItem() const { return root_; }

 protected:
  struct Frame {
    const PolyWindowLayout* dialogLayouts;
    const PolyWindowLayout* buttonLayouts;
    CVTexture* checkImage;
    i32 checkX, checkY, checkWidth, checkHeight;
    const Point* checkSources;
    u32 anchor;
  };
  // The windows, the check box picture and the anchor at the screen centre.
  HRESULT TakeFrame(const Frame& f);
  // The common head of setup: refusals, the button count and the input lock.
  HRESULT BeginSetup(bool hasTask, bool hasContent, i32* result, u32 flags, GsUIF::LockKey lockKey,
                     bool lockRequired);
  // After the size is known: items, the pointer's glide, state 1.
  HRESULT FinishSetup(u16 rootId, const Point* returnPoint, i32* result);
  // The check box exists with a picture and a state word, which starts at 0.
  void TakeCheckState(u32* checkState, u8* pointerFlag);
  void CancelTest(bool lockKeyPassesQuit);
  // State 4; a button's picture follows its visual state.
  virtual void Waiting() = 0;
  virtual HRESULT SetVisual(Record* r, u32 visual) = 0;
  virtual void OnFocused() {}
  // The band's body and frame windows at the dialog's size, alpha and scale.
  HRESULT DrawBandWindows(CGraphics* g, u8 bodyAlpha);
  // The check box; `tickedShift` is added to the variant when ticked.
  void DrawCheckBox(CGraphics* g, u32 tickedShift);
  i32 Left() const { return anchorX_ + offsetX_; }
  i32 Top() const { return anchorY_ + offsetY_; }
  u8 BodyAlpha() const;
  i32 LabelIndex(const Record* r) const;
  // The quit question stands over this one: this one is not drawn then, so
  // that none of it shows around or through the question's band (which
  // shows the screen under it), and comes back whole once it is answered.
  bool UnderTheQuitQuestion() const;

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
  i32 width_ = 0, height_ = 0, buttonHeight_ = 57;
  u32 elapsed_ = 0;
  float scaleX_ = 1, scaleY_ = 1;
  u8 alpha_ = 0;
  u32* checkState_ = nullptr;
  CVTexture* checkImage_ = nullptr;
  i32 checkX_ = 0, checkY_ = 0, checkWidth_ = 0, checkHeight_ = 0;
  Point checkSources_[8];
  // Where the band copies the screen under it (outlives the windows that draw from it).
  DialogScreenCopy screenCopy_;
  CPolyWindow body_, frame_, buttonBody_, buttonFrame_;
  i32* result_ = nullptr;
  u8* pointerFlag_ = nullptr;
  u8 keptPointer_ = 0;
  Point returnPoint_;
  GsUIF::LockKey lockKey_ = nullptr;
  u32 state_ = 0;

 private:
  HRESULT CreateItems(u16 rootId);
  void Animate(u32 ms, bool opening);
  void Answer(i32 result);
};

// The task of a query dialog: created in the cell, its procedures set, under
// the parent. Null (traced, the task deleted) when either cannot be made.
CTaskInfo* CreateQueryDialogTask(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority,
                                 ITaskWorkAlloc& alloc);

// A query dialog of work W started from its parameter record P; a start
// that fails ends the new task (released at the end of the frame).
template <class W, class P>
HRESULT StartQueryDialogTask(CTaskInfo** cell, CTaskInfo* parent, const P* p) {
  CTaskWorkAlloc<W> alloc;
  CTaskInfo* task = CreateQueryDialogTask(cell, parent, p->movePriority, p->drawPriority, alloc);
  if (!task) return hr::Fail;
  if (HRESULT h = static_cast<W*>(task->Work())->Start(task, p); Failed(h)) {
    task->End();
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

// One dialog text record laid out in a 1280 by 720 field: font 0, the
// settings' decoration and antialiasing, a shadow (offset `shadow`) and an
// outline of one pixel in the shadow colour; `out` is the layout rectangle.
struct DialogTextLook {
  u32 size;
  COLORREF colour;
  COLORREF shadowColour;
  u16 shadowAlpha;
  i16 shadow;
  u32 flags;
};
HRESULT LayoutDialogText(CTextField* field, const char16_t* text, const DialogTextLook& look, Rect* out);

class CTWork_QueryDialog : public CQueryDialogBase {
 public:
  static constexpr u32 kButtonHeight = 57;

  CTWork_QueryDialog() = default;
  ~CTWork_QueryDialog() override;

  HRESULT Start(CTaskInfo* task, const QueryDialogParams* p);
  TaskResult Move(u32 ms) override;
  HRESULT Draw() override;

 private:
  HRESULT Setup(const QueryDialogParams* p);
  HRESULT SetVisual(Record* r, u32 visual) override;
  void OnFocused() override;
  void Waiting() override;

  CTextFieldCharTextureBuffer ownBuffer_;
  CTextField ownFields_[5];
  CTextField* message_ = nullptr;
  CTextField* labels_[4] = {};
  COLORREF labelColour_[8] = {};
  u16 labelAlpha_[8] = {};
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
