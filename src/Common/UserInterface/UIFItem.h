#pragma once
// One rectangle of the item toolkit: a node of the control's item tree with
// an identifier (unique among its siblings), state bits, a position relative
// to its parent, a size, four navigation words, an event procedure with its
// user data and a focus group. Items are made by CControl::CreateItem; the
// behaviour beyond this file comes from the event procedure (the class
// default or one the owner installs that passes what it does not handle to
// DefaultItemProc). Main thread only.
#include <map>

#include "Common/UserInterface/UIFEvent.h"
#include "platform/base/Types.h"

namespace GsUIF {

struct ItemClass;
struct DebugCanvas;

using ItemProc = i32 (*)(CItem* item, u32 message, void* param, void* userData);
using ItemHitTestProc = bool (*)(CItem* item, i32 x, i32 y);

// State bits of the flag word.
constexpr u32 ItemFocusable = 0x1;
constexpr u32 ItemNavStop = 0x2;
constexpr u32 ItemGroupStop = 0x4;
constexpr u32 ItemNavSkip = 0x8;
constexpr u32 ItemOwnEnable = 0x10;
constexpr u32 ItemDisabled = 0x10000;
constexpr u32 ItemHiddenMark = 0x100000;
constexpr u32 ItemHighlightMark = 0x200000;

// Navigation words: high half 0 names a sibling, 1 is an error, 2 runs a
// search (low half 0 next sibling, 1 previous, 4 next in tree, 5 previous in
// tree), 3 stays on the item, anything above gives nothing.
constexpr u32 kNavNextSibling = 0x20000;
constexpr u32 kNavPrevSibling = 0x20001;
constexpr u32 kNavNextInTree = 0x20004;
constexpr u32 kNavPrevInTree = 0x20005;
constexpr u32 kNavStay = 0x30000;
constexpr u32 kNavNone = 0xFFFFFFFFu;

// Navigation codes: bits 8-11 the search, bits 0-3 the filter.
namespace navsearch {
constexpr u32 Up = 0x000, Down = 0x100, Left = 0x200, Right = 0x300, NextSibling = 0x400, PrevSibling = 0x500,
              NextInTree = 0x600, PrevInTree = 0x700;
}
namespace navfilter {
constexpr u32 Operable = 0x1, NotDisabled = 0x2, NotSkipped = 0x4, NoFallback = 0x8;
constexpr u32 Usual = Operable | NotDisabled | NotSkipped;
}  // namespace navfilter

// The record an item is created from.
struct ItemLayout {
  u16 id = 0;
  u32 flags = 0;
  i32 x = 0, y = 0;
  i32 width = 0, height = 0;
  u32 navUp = 0, navDown = 0, navLeft = 0, navRight = 0;
  uintptr_t owner10 = 0;  // for the owner (as a rule its record of the item)
  uintptr_t owner11 = 0;  // for the owner; the root's holds its control
  u32 keyed = 0;          // nonzero: the item belongs to the keyed lock layer
};

class CItem {
 public:
  CItem();
  virtual ~CItem();
  CItem(const CItem&) = delete;
  CItem& operator=(const CItem&) = delete;

  // ---- procedure and user data ----
  bool SetEventProc(ItemProc proc);
  ItemProc GetEventProc() const { return proc_; }
  bool SetUserData(void* data);
  void* GetUserData() const { return userData_; }

  // ---- geometry ----
  bool SetPosition(i32 x, i32 y);
  bool SetPositionFrom(const Point* p);
  bool SetSize(i32 width, i32 height);
  bool SetSizeFrom(const Point* p);
  bool UpdateAbsolutePosition(i32 parentX, i32 parentY);
  bool RefreshAbsolutePosition();
  i32 AbsoluteX() const { return absX_; }
  i32 AbsoluteY() const { return absY_; }
  // {absolute x, absolute y, + width, + height}.
  Rect ScreenRect() const;

  // ---- the tree ----
  CControl* GetControl() const { return control_; }
  CItem* GetParent() const { return parent_; }
  HRESULT AddChild(CItem* child);
  CItem* FindChild(u16 id) const;
  CItem* FindSibling(u16 id) const;
  CItem* GetChildAt(u16 position) const;
  CItem* GetFirstChild() const;
  CItem* GetLastChild() const;
  size_t ChildCount() const { return children_.size(); }
  void DestroyChildren();

  // ---- focus ----
  bool SetFocus(bool byPointer);
  bool HasFocus() const;
  bool ClearFocus();
  bool CaptureInput();
  bool ReleaseCapture();
  CControl* InvalidateControl();

  // ---- events ----
  i32 SendEvent(u32 message, void* param);
  i32 SendToParent(u32 message, void* param);
  i32 SendQuery(u16* answer);
  i32 SendDebugDraw(DebugCanvas* canvas);

  // ---- state ----
  bool Enable(bool enable);
  bool IsDisabled() const;
  bool IsOperable() const;
  bool IsInFocusGroup() const;
  bool SetHidden(bool on);
  bool SetHighlight(bool on);
  bool SetFocusGroup(i32 group);
  i32 GetFocusGroup() const { return focusGroup_; }
  void SetLayoutParam0(u32 word) { layout_.navUp = word; }
  void SetLayoutParam1(u32 word) { layout_.navDown = word; }
  void SetLayoutParam2(u32 word) { layout_.navLeft = word; }
  void SetLayoutParam3(u32 word) { layout_.navRight = word; }
  void SetHitTestProc(ItemHitTestProc proc) { hitTest_ = proc; }
  bool HitTest(i32 x, i32 y);

  const ItemLayout& Layout() const { return layout_; }
  u16 GetId() const { return layout_.id; }
  u32 GetFlags() const { return layout_.flags; }
  bool IsInheritedDisabled() const { return (inheritedDisabled_ & 1) != 0; }

  // ---- navigation ----
  CItem* FindNavigationTarget(u32 code);
  bool PassesFilter(u32 filter) const;

  const char16_t* GetClassName() const;
  const ItemClass* GetClass() const { return class_; }
  bool DebugDraw(DebugCanvas* canvas, bool focused);

 private:
  friend class CControl;
  using ChildMap = std::map<u16, CItem*>;

  void PropagateDisabled();
  u32 NavWord(u32 direction) const;
  CItem* FindByWord(u32 direction, u32 filter);
  CItem* FindSiblingSearch(bool forward, u32 filter);
  CItem* FindNextInTree(u32 filter);
  CItem* FindPrevInTree(u32 filter);

  CControl* control_ = nullptr;
  CItem* parent_ = nullptr;
  const ItemClass* class_ = nullptr;
  ItemLayout layout_;
  u32 inheritedDisabled_ = 0;
  i32 absX_ = 0, absY_ = 0;
  ItemProc proc_;
  void* userData_ = nullptr;
  ChildMap children_;
  i32 focusGroup_ = -1;
  ItemHitTestProc hitTest_ = nullptr;
};

// The default event procedure of "Item" and the base of every other one.
i32 DefaultItemProc(CItem* item, u32 message, void* param, void* userData);
// The procedure of the control's root item.
i32 RootItemProc(CItem* item, u32 message, void* param, void* userData);
// Message 13 {direction, *target, item} to the item's parent; the record's
// target comes back in the cell.
void NotifyNavigation(CItem* item, CItem** target, u32 direction);

// Sends notice `code` about `item` to its parent with up to four words.
i32 SendNotice(CItem* item, u32 code, uintptr_t w0 = 0, uintptr_t w1 = 0, uintptr_t w2 = 0, uintptr_t w3 = 0);

}  // namespace GsUIF
