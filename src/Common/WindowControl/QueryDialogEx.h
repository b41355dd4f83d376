#pragma once
// The extended query dialog: the query dialog with richer content. The
// message and each of the one to four buttons is a content slot holding
// either a text with three looks (normal, focused, pressed) or three
// pictures; the caller gives the buttons' shape and label margins, and the
// band has a minimum width. Answers, keys, the check box and the opening
// and closing are those of the query dialog.
//
// The game reaches it through two front ends: ShowQueryDialogExs (over the
// running scene) and ShowQueryDialogExInter (a scene of its own over the
// frozen game); both answer 1 without asking when the player has switched
// that confirmation off.
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/WindowControl/QueryDialog.h"

namespace queryslot {
constexpr u32 Text = 0, Image = 1;
}  // namespace queryslot

// One picture of an image slot, drawn unscaled from its source rectangle at
// the slot's place plus its offset.
struct QueryDialogSlotImage {
  CVTexture* texture = nullptr;
  i32 x = 0, y = 0;
  i32 srcX = 0, srcY = 0, width = 0, height = 0;
  COLORREF colour = 0;
  u16 alpha = 0;
  u32 variant = 0;  // the blend slot it is drawn with
};

// A content slot: a text (kind 0) or three pictures (kind 1), one per visual
// state (0 normal, 1 focused, 2 pressed).
struct QueryDialogSlot {
  u32 kind = queryslot::Text;
  // text slot
  const char16_t* text = nullptr;
  QueryLabelStyle styles[3];
  CTextField* field = nullptr;  // null: the dialog's own field for this slot
  // image slot
  QueryDialogSlotImage images[3];
  i32 width = 0;  // the label width of an image button
};

struct QueryDialogExParams {
  i32 minWidth = 0;
  const PolyWindowLayout* dialogLayouts = nullptr;  // body, frame
  const PolyWindowLayout* buttonLayouts = nullptr;  // body, frame of every button
  const Rect* buttonMargins = nullptr;              // around a button's label
  u32 ownGlyphSize = 0;  // non-zero: text slots without a field use the dialog's own fields
  u32 anchor = 0;        // the screen centre is the band's left edge (0), centre (1) or right edge (2)
  const QueryDialogSlot* message = nullptr;
  const QueryDialogSlot* buttons = nullptr;  // as many as the flags say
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

// Button layout kinds of GetQueryButtonLayout.
namespace querybuttons {
constexpr u32 Highlighted = 0, Plain = 1;
}  // namespace querybuttons

HRESULT InitQueryDialogTextSlot(QueryDialogSlot* slot, const char16_t* text, CTextField* field);
HRESULT InitQueryDialogImageSlotColours(QueryDialogSlot* slot);
HRESULT InitQueryDialogExParams(QueryDialogExParams* params);
// E_INVALIDARG for a slot the dialog cannot show: another kind, a text slot
// without text, an image slot without the pictures it draws.
HRESULT CheckQueryDialogSlot(const QueryDialogSlot* slot, bool button);
// Copies the two button layouts of a kind (1: without the highlight shift,
// else the query dialog's own) and their margins.
HRESULT GetQueryButtonLayout(PolyWindowLayout* layouts, Rect* margins, u32 kind);
HRESULT ShowQueryDialogEx(CTaskInfo** cell, CTaskInfo* parent, const QueryDialogExParams* params);

class CTWork_QueryDialogEx : public CQueryDialogBase {
 public:
  static constexpr u32 kSlots = 5;  // the message, then buttons 0 to 3

  CTWork_QueryDialogEx() = default;
  ~CTWork_QueryDialogEx() override;

  HRESULT Start(CTaskInfo* task, const QueryDialogExParams* p);
  HRESULT Draw() override;

  i32 MinWidth() const { return minWidth_; }
  const Rect& Margins() const { return margins_; }
  const QueryDialogSlot& Slot(u32 i) const { return slots_[i]; }
  bool HasOwnGlyphs() const { return ownGlyphs_; }

 private:
  HRESULT Setup(const QueryDialogExParams* p);
  HRESULT LayoutSlot(u32 i, Rect* extent);
  HRESULT SetVisual(Record* r, u32 visual) override;
  void Waiting() override;
  HRESULT DrawSlot(u32 slot, u32 visual, i32 x, i32 y);

  QueryDialogSlot slots_[kSlots];
  CTextField* fields_[kSlots] = {};
  CTextFieldCharTextureBuffer ownBuffer_;
  CTextField ownFields_[kSlots];
  bool ownGlyphs_ = false;
  Rect margins_;
  i32 minWidth_ = 0;
  CGsSprite screenCopy_;
};

// ---- front ends ----

// Slots that are null take defaults: the message an empty text, button i the
// default label of its index; null layouts take the highlighted set, null
// margins its margins. The texts are copied; fields and pictures are
// borrowed and must outlive the dialog.
HRESULT ShowQueryDialogExs(CTaskInfo** cell, CTaskInfo* parent, u32 movePriority, u32 drawPriority, i32* result,
                           u8* pointerFlag, const QueryDialogSlot* message, const QueryDialogSlot* button0,
                           const QueryDialogSlot* button1, const QueryDialogSlot* button2,
                           const QueryDialogSlot* button3, u32 flags, const Point* returnPoint, u32 confirm,
                           u16 rootId, GsUIF::LockKey lockKey, const PolyWindowLayout* buttonLayouts,
                           const Rect* buttonMargins);
// Interrupts the game: 0x80040200 while another scene push is pending this
// frame. The cell is not filled.
HRESULT ShowQueryDialogExInter(CTaskInfo** cell, i32* result, u8* pointerFlag, const QueryDialogSlot* message,
                               const QueryDialogSlot* button0, const QueryDialogSlot* button1,
                               const QueryDialogSlot* button2, const QueryDialogSlot* button3, u32 flags, u32 confirm,
                               const PolyWindowLayout* buttonLayouts, const Rect* buttonMargins);
