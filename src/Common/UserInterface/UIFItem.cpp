/*
 * Implements the tree node of the toolkit: cached screen geometry, owned children, inherited
 * disabling, event delivery and the search for the next item to focus. Events pass the control's
 * hook and then the item's procedure, and those the default procedure does not settle climb to the
 * parent. Direction input becomes a navigation code, the search proposes a target, the parents may
 * replace it, and the control then gets it as the new focus. Positions and disabled marks are
 * stored in the children, so a change to a parent has to be pushed down the subtree.
 */
#include "Common/UserInterface/UIFItem.h"

#include <iterator>

#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UIFDebugDraw.h"
#include "Lib/app/Trace.h"

namespace GsUIF {

namespace {
// A direction chain is abandoned after this many links.
constexpr u32 kChainLimit = 65536;

// Lets a search log an error at the caller's position and answer null in one return statement.
CItem* Traced(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return nullptr;
}
}  // namespace

// The procedure pointer is never left null, so events are delivered without a check.
CItem::CItem() : proc_(&DefaultItemProc) {}

CItem::~CItem() {
  // The focus goes first, while the procedure and its user data still exist to hear about it.
  if (control_ && control_->GetFocusedItem() == this) control_->SetFocus(nullptr, false);
  if (control_) control_->ForgetItem(this);
  if (control_) control_->CallHook(this, kMsgDestroy, nullptr);
  proc_(this, kMsgDestroy, nullptr, userData_);
  // The destroy message may have freed the user data, so events that reach this item while its
  // children go must not get to the old procedure.
  proc_ = &DefaultItemProc;
  // Each child takes itself out of the set as it goes.
  while (!children_.empty()) delete children_.begin()->second;
  if (parent_) {
    // Erased by identifier, so the identifier must not change while the item is in the map.
    parent_->children_.erase(layout_.id);
    parent_ = nullptr;
  }
}

bool CItem::SetEventProc(ItemProc proc) {
  proc_ = proc ? proc : &DefaultItemProc;
  return true;
}

bool CItem::SetUserData(void* data) {
  userData_ = data;
  return true;
}

// ---- geometry -------------------------------------------------------------------------

bool CItem::SetPosition(i32 x, i32 y) {
  // The position is relative to the parent, so the cached screen positions of the whole subtree
  // are refreshed.
  layout_.x = x;
  layout_.y = y;
  return RefreshAbsolutePosition();
}

bool CItem::SetPositionFrom(const Point* p) {
  if (!p) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return SetPosition(p->x, p->y);
}

bool CItem::SetSize(i32 width, i32 height) {
  // Zero is allowed, but an item without width or height is never hit. Children are placed from
  // the top left corner, so a new size does not move them.
  if (width < 0 || height < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  layout_.width = width;
  layout_.height = height;
  return true;
}

bool CItem::SetSizeFrom(const Point* p) {
  if (!p) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return SetSize(p->x, p->y);
}

bool CItem::UpdateAbsolutePosition(i32 parentX, i32 parentY) {
  // With the parent at (100, 50), an item at (20, 10) lands on (120, 60), and its own child at (5,
  // 5) on (125, 65).
  absX_ = parentX + layout_.x;
  absY_ = parentY + layout_.y;
  for (auto& [id, child] : children_) child->UpdateAbsolutePosition(absX_, absY_);
  return true;
}

bool CItem::RefreshAbsolutePosition() {
  // Relies on the parent's cached position being current; an item without a parent is placed from
  // the screen's origin.
  return parent_ ? UpdateAbsolutePosition(parent_->absX_, parent_->absY_) : UpdateAbsolutePosition(0, 0);
}

// Right and bottom are exclusive, as in HitTest.
Rect CItem::ScreenRect() const { return Rect{absX_, absY_, absX_ + layout_.width, absY_ + layout_.height}; }

// ---- tree -----------------------------------------------------------------------------

HRESULT CItem::AddChild(CItem* child) {
  if (!control_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  // Only an item with neither a control nor a parent can be added. Neither link is set here, and
  // until parent_ is set the child's destructor will not take it out of this map.
  if (!child || child == this || child->control_ || child->parent_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (children_.count(child->layout_.id) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrDuplicateId;
  }
  if (!children_.emplace(child->layout_.id, child).second) return hr::Fail;
  // The child may come with a subtree of its own, so its mark is set first and then pushed further
  // down.
  if (IsDisabled()) {
    child->inheritedDisabled_ |= 1;
  } else {
    child->inheritedDisabled_ &= ~1u;
  }
  child->PropagateDisabled();
  child->UpdateAbsolutePosition(absX_, absY_);
  return hr::Ok;
}

CItem* CItem::FindChild(u16 id) const {
  auto it = children_.find(id);
  return it == children_.end() ? nullptr : it->second;
}

CItem* CItem::FindSibling(u16 id) const { return parent_ ? parent_->FindChild(id) : nullptr; }

CItem* CItem::GetChildAt(u16 position) const {
  // Counts places in the map, not identifiers: with children 5 and 9, position 1 is 9.
  if (position >= children_.size()) return nullptr;
  return std::next(children_.begin(), position)->second;
}

CItem* CItem::GetFirstChild() const { return children_.empty() ? nullptr : children_.begin()->second; }

CItem* CItem::GetLastChild() const { return children_.empty() ? nullptr : children_.rbegin()->second; }

// The loop ends only because each child's destructor erases it from this map through parent_.
void CItem::DestroyChildren() {
  while (!children_.empty()) delete children_.begin()->second;
}

// ---- focus ----------------------------------------------------------------------------

bool CItem::SetFocus(bool byPointer) {
  if (!control_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return control_->SetFocus(this, byPointer);
}

bool CItem::HasFocus() const { return control_ && control_->GetFocusedItem() == this; }

// False also when the item did not have the focus.
bool CItem::ClearFocus() { return HasFocus() ? control_->SetFocus(nullptr, false) : false; }

bool CItem::CaptureInput() {
  if (!control_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return control_->CaptureInput(this);
}

bool CItem::ReleaseCapture() {
  if (!control_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return control_->ReleaseCapture(this);
}

CControl* CItem::InvalidateControl() {
  if (control_) control_->Invalidate();
  return control_;
}

// ---- events ---------------------------------------------------------------------------

i32 CItem::SendEvent(u32 message, void* param) {
  // The hook sees the event before the procedure, which may change or delete what the event is
  // about.
  if (control_) control_->CallHook(this, message, param);
  return proc_(this, message, param, userData_);
}

// Without a parent the answer is 0, which senders of notices read as not taken.
i32 CItem::SendToParent(u32 message, void* param) { return parent_ ? parent_->SendEvent(message, param) : 0; }

i32 CItem::SendQuery(u16* answer) { return SendEvent(kMsgQuery, answer) != 0 ? 1 : 0; }

i32 CItem::SendDebugDraw(DebugCanvas* canvas) { return SendEvent(kMsgDebugDraw, canvas) != 0 ? 1 : 0; }

i32 SendNotice(CItem* item, u32 code, uintptr_t w0, uintptr_t w1, uintptr_t w2, uintptr_t w3) {
  // The record lives on the stack for the length of the call, so a receiver must copy what it
  // wants to keep.
  ItemNotice n;
  n.code = code;
  n.item = item;
  n.word[0] = w0;
  n.word[1] = w1;
  n.word[2] = w2;
  n.word[3] = w3;
  return item->SendToParent(kMsgNotice, &n);
}

// ---- state ----------------------------------------------------------------------------

bool CItem::Enable(bool enable) {
  if (enable) {
    // Clears only the item's own flag; a mark inherited from a disabled parent still counts.
    layout_.flags &= ~ItemDisabled;
  } else {
    layout_.flags |= ItemDisabled;
    if (HasFocus()) ClearFocus();
  }
  PropagateDisabled();
  return true;
}

void CItem::PropagateDisabled() {
  // An item with its own-enable bit stops the spread: if A is disabled and its child B has the
  // bit, B carries the mark but is not disabled, so B's children have theirs cleared.
  const bool disabled = IsDisabled();
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    CItem* child = it->second;
    if (disabled) {
      child->inheritedDisabled_ |= 1;
      // Whatever its own-enable bit says: a disabled container gives up the focus.
      if (child->control_ && child->control_->GetFocusedItem() == child) child->control_->SetFocus(nullptr, false);
    } else {
      child->inheritedDisabled_ &= ~1u;
    }
    child->PropagateDisabled();
  }
}

bool CItem::IsDisabled() const {
  // The item's own flag wins over the own-enable bit, which only shields it from the inherited
  // mark.
  if (layout_.flags & ItemDisabled) return true;
  return (layout_.flags & ItemOwnEnable) == 0 && (inheritedDisabled_ & 1) != 0;
}

bool CItem::IsInFocusGroup() const {
  return control_ && control_->IsFocusGroupActive(focusGroup_, layout_.keyed != 0);
}

bool CItem::IsOperable() const {
  // All four must hold: a control, the focusable flag, not disabled, and an active focus group.
  return control_ && (layout_.flags & ItemFocusable) && !IsDisabled() && IsInFocusGroup();
}

bool CItem::SetHidden(bool on) {
  // Answers the previous state, so a caller can restore it. HitTest and IsOperable do not look at
  // this mark.
  const bool was = (layout_.flags & ItemHiddenMark) != 0;
  layout_.flags = on ? layout_.flags | ItemHiddenMark : layout_.flags & ~ItemHiddenMark;
  return was;
}

bool CItem::SetHighlight(bool on) {
  const bool was = (layout_.flags & ItemHighlightMark) != 0;
  layout_.flags = on ? layout_.flags | ItemHighlightMark : layout_.flags & ~ItemHighlightMark;
  return was;
}

bool CItem::SetFocusGroup(i32 group) {
  focusGroup_ = group;
  return true;
}

bool CItem::HitTest(i32 x, i32 y) {
  // Half-open ranges: at x 120 with width 40, columns 120 to 159 are inside. The item's own test
  // runs only for points in the rectangle, so it can narrow the area but not widen it.
  if (x < absX_ || x >= absX_ + layout_.width || y < absY_ || y >= absY_ + layout_.height) return false;
  return hitTest_ ? hitTest_(this, x, y) : true;
}

const char16_t* CItem::GetClassName() const { return class_ ? class_->name : u"no class data"; }

// ---- navigation -----------------------------------------------------------------------

bool CItem::PassesFilter(u32 filter) const {
  // Each bit adds a condition, so a filter of 0 passes everything.
  if ((filter & navfilter::Operable) && !IsOperable()) return false;
  if ((filter & navfilter::NotDisabled) && IsDisabled()) return false;
  if ((filter & navfilter::NotSkipped) && (layout_.flags & ItemNavSkip)) return false;
  return true;
}

u32 CItem::NavWord(u32 direction) const {
  switch (direction) {
    case 0:
      return layout_.navUp;
    case 1:
      return layout_.navDown;
    case 2:
      return layout_.navLeft;
    default:
      return layout_.navRight;
  }
}

CItem* CItem::FindNavigationTarget(u32 code) {
  // The searches use parent_ unchecked, so an item without one is turned away here.
  if (!parent_) return nullptr;
  // Bits 8 to 11 choose the search and the low four bits the filter, so 0x205 follows the left
  // word with filter 5. The navdir codes already sit in the search field.
  const u32 search = (code >> 8) & 0xF;
  const u32 filter = code & 0xF;
  switch (search) {
    case 0:
    case 1:
    case 2:
    case 3:
      return FindByWord(search, filter);
    case 4:
      return FindSiblingSearch(true, filter);
    case 5:
      return FindSiblingSearch(false, filter);
    case 6:
      return FindNextInTree(filter);
    case 7:
      return FindPrevInTree(filter);
    default:
      return nullptr;
  }
}

CItem* CItem::FindByWord(u32 direction, u32 filter) {
  u32 word = NavWord(direction);
  // The high half says how to read the word. With 0 the low half is a sibling's identifier, so
  // 0x00000007 means item 7; with 2 it picks a search, so 0x00020004 walks forward through the
  // tree; 3 stays here.
  const u32 high = word >> 16;
  if (high == 3) return this;
  if (high == 1) return Traced(LW_HERE);
  if (high == 2) {
    switch (word & 0xFFFF) {
      case 0:
        return FindSiblingSearch(true, filter);
      case 1:
        return FindSiblingSearch(false, filter);
      case 4:
        return FindNextInTree(filter);
      case 5:
        return FindPrevInTree(filter);
      default:
        return Traced(LW_HERE);
    }
  }
  if (high != 0) return nullptr;
  CItem* t = parent_->FindChild(static_cast<u16>(word));
  // An item that fails the filter passes the search on through its own word: if 1 points down to a
  // disabled 2 and 2 to 3, the answer can be 3.
  for (u32 step = 0; t; ++step) {
    // Ends a ring that never comes back to the starting item, such as 2 to 3 to 2.
    if (step >= kChainLimit) return Traced(LW_HERE);
    if (t->PassesFilter(filter)) return t;
    if (t == this) return this;
    word = t->NavWord(direction);
    // Only plain identifiers continue a chain; a search or stay word further along is not carried
    // out.
    if ((word >> 16) != 0) return (filter & navfilter::NoFallback) ? nullptr : this;
    t = parent_->FindChild(static_cast<u16>(word));
  }
  return nullptr;
}

CItem* CItem::FindSiblingSearch(bool forward, u32 filter) {
  const ChildMap& s = parent_->children_;
  // The item must be in its parent's map, since the result is used without a check.
  auto self = s.find(layout_.id);
  if (forward) {
    for (auto it = std::next(self); it != s.end(); ++it)
      if (it->second->PassesFilter(filter)) return it->second;
    if (filter & navfilter::NoFallback) return nullptr;
    // Wraps to the front: from 3 among 1, 2 and 3, the order is 1, then 2, then 3 itself, which is
    // answered without a filter test.
    for (auto it = s.begin(); it != self; ++it)
      if (it->second->PassesFilter(filter)) return it->second;
    return this;
  }
  // A reverse iterator made from self points at the item before it, so self is not tested first.
  for (auto it = std::make_reverse_iterator(self); it != s.rend(); ++it)
    if (it->second->PassesFilter(filter)) return it->second;
  if (filter & navfilter::NoFallback) return nullptr;
  // This stretch ends with self, which is the answer whether or not it passes.
  for (auto it = s.rbegin(); it != std::make_reverse_iterator(self); ++it)
    if (it->second->PassesFilter(filter)) return it->second;
  return this;
}

// A pre-order walk that enters containers. A group stop counts when it begins
// its container or follows a leaf passed on the way.
CItem* CItem::FindNextInTree(u32 filter) {
  CItem* c;
  ChildMap::iterator pos;
  // A container starts with its own children, a leaf with whatever follows it.
  if (!children_.empty()) {
    c = this;
    pos = children_.begin();
  } else {
    c = parent_;
    pos = std::next(c->children_.find(layout_.id));
  }
  bool passedLeaf = false;
  for (;;) {
    if (pos == c->children_.end()) {
      CItem* up = c->parent_;
      if (!up) return nullptr;
      // Resumes behind the finished container, so it is not entered again. At the root the walk
      // ends without wrapping.
      pos = std::next(up->children_.find(c->layout_.id));
      c = up;
      passedLeaf = false;
      continue;
    }
    CItem* i = pos->second;
    const u32 f = i->layout_.flags;
    // After leaving a container, passedLeaf is false, so a group stop right behind that container
    // does not count.
    const bool stop = (f & ItemNavStop) || ((f & ItemGroupStop) && (passedLeaf || pos == c->children_.begin()));
    if (stop && i->PassesFilter(filter)) return i;
    // A container that was not answered is still entered, even if it failed the filter itself.
    if (!i->children_.empty()) {
      c = i;
      pos = i->children_.begin();
      passedLeaf = false;
    } else {
      passedLeaf = true;
      ++pos;
    }
  }
}

// A backward walk in which a container is met after its children. An item
// that passes the filter without being a stop is remembered and answered
// when the next stop fails the filter.
CItem* CItem::FindPrevInTree(u32 filter) {
  CItem* c = parent_;
  ChildMap::iterator pos;
  bool cameUp;
  auto climb = [&]() -> bool {
    CItem* up = c->parent_;
    if (!up) return false;
    pos = up->children_.find(c->layout_.id);
    c = up;
    // Marks the container as already walked; without it the loop would enter the same children
    // again.
    cameUp = true;
    return true;
  };
  if (c->children_.begin()->second == this) {
    if (!climb()) return nullptr;
  } else {
    pos = std::prev(c->children_.find(layout_.id));
    cameUp = false;
  }
  CItem* remembered = nullptr;
  for (;;) {
    CItem* i = pos->second;
    if (!i->children_.empty() && !cameUp) {
      c = i;
      // Containers are entered at their last child because the walk runs backward.
      pos = std::prev(i->children_.end());
      continue;
    }
    const u32 f = i->layout_.flags;
    const bool stop = (f & ItemNavStop) || ((f & ItemGroupStop) && pos == c->children_.begin());
    if (stop) {
      if (i->PassesFilter(filter)) return i;
      // With 1 a disabled group stop and 2 and 3 plain items that pass, walking back remembers 3,
      // then 2, and answers 2 on meeting 1.
      if (remembered) return remembered;
    } else if (i->PassesFilter(filter)) {
      remembered = i;
    }
    if (pos == c->children_.begin()) {
      if (!climb()) return nullptr;
    } else {
      --pos;
      cameUp = false;
    }
  }
}

void NotifyNavigation(CItem* item, CItem** target, u32 direction) {
  NavTargetParam p;
  p.direction = direction;
  p.target = *target;
  p.source = item;
  // Parents may write another target into the record, and the caller's pointer takes it over
  // afterwards.
  item->SendToParent(kMsgNavTarget, &p);
  *target = p.target;
}

// ---- procedures -----------------------------------------------------------------------

i32 DefaultItemProc(CItem* item, u32 message, void* param, void*) {
  switch (message) {
    case kMsgCreate:
      return 1;
    case kMsgInput: {
      const auto* in = static_cast<const InputWords*>(param);
      if (!in) return 0;
      // A nonzero answer means a parent has used the input, so no navigation follows.
      if (SendNotice(item, notice::Input, in->held, in->pressed, in->repeat, in->released) != 0) return 0;
      u32 direction;
      // Reads the repeat word and takes one direction per input; Up wins over Down, Left and
      // Right.
      if (in->repeat & action::Up) {
        direction = navdir::Up;
      } else if (in->repeat & action::Down) {
        direction = navdir::Down;
      } else if (in->repeat & action::Left) {
        direction = navdir::Left;
      } else if (in->repeat & action::Right) {
        direction = navdir::Right;
      } else {
        return 0;
      }
      CItem* target = item->FindNavigationTarget(direction | navfilter::Usual);
      NotifyNavigation(item, &target, direction);
      if (CControl* c = item->GetControl()) c->SetFocus(target, false);
      return 0;
    }
    case kMsgHitTest: {
      const auto* p = static_cast<const HitPoint*>(param);
      return p && item->HitTest(p->x, p->y) ? 1 : 0;
    }
    case kMsgNotice:
    case kMsgFocusEnter:
    case kMsgNavTarget:
      // The same record climbs until a procedure answers it, and RootItemProc ends the climb with
      // 0.
      return item->SendToParent(message, param);
    case kMsgQuery:
      if (param) *static_cast<u16*>(param) = 0;
      return 1;
    default:
      return 0;
  }
}

i32 RootItemProc(CItem* item, u32 message, void* param, void*) {
  switch (message) {
    case kMsgCreate:
    // The root accepts creation and any point without looking at its geometry.
    case kMsgHitTest:
      return 1;
    case kMsgInput: {
      const auto* in = static_cast<const InputWords*>(param);
      CItem* first = item->GetFirstChild();
      if (!in || !first) return 0;
      // Takes the first child if it can be operated, otherwise the next stop in the tree that
      // passes the filter.
      auto usable = [](CItem* c) { return c->IsOperable() ? c : c->FindNavigationTarget(0x600 | navfilter::Usual); };
      FocusEnterParam enter;
      CItem* target;
      // The pressed word picks the direction here, and Down or Right wins if Up or Left is pressed
      // too.
      if (in->pressed & (action::Down | action::Right)) {
        target = usable(first);
        enter.repeat = (in->repeat & action::Down) ? 1 : 0;
      } else if (in->pressed & (action::Up | action::Left)) {
        target = usable(first);
        // Steps back among the siblings of the first usable item; where the filter allows
        // wrapping, 1 of 1, 2 and 3 leads to 3.
        if (target) target = target->FindNavigationTarget(0x500 | navfilter::Usual);
        enter.fromEnd = 1;
        enter.repeat = (in->repeat & action::Up) ? 1 : 0;
      } else {
        return 0;
      }
      if (target) {
        enter.target = target;
        target->SendEvent(kMsgFocusEnter, &enter);
        // The entered item or its parents may have redirected the focus through the record, so the
        // target is read back.
        target = enter.target;
      }
      if (CControl* c = item->GetControl()) c->SetFocus(target, false);
      return 0;
    }
    case kMsgQuery:
      if (param) *static_cast<u16*>(param) = 0;
      return 1;
    default:
      return 0;
  }
}

}  // namespace GsUIF
