/*
 * Owns the item tree and decides which item receives the pointer, the wheel and the keys.
 * CreateItem links new items under the root or a given parent, and SetFocus asks the items
 * concerned before it moves the focus. ProcessInput runs once per call in a fixed order: pointer,
 * wheel, then actions, so a click reaches the item that took the focus in the same call. Lock
 * counters and an optional key limit which focus groups may take part. Initialize must have made
 * the root before items can be attached.
 */
#include "Common/UserInterface/UIFControl.h"

#include <new>
#include <vector>

#include "Common/UserInterface/UIFButton.h"
#include "Common/UserInterface/UIFEdit.h"
#include "Common/UserInterface/UIFRadio.h"
#include "Common/UserInterface/UIFScrollBar.h"
#include "Common/MainWindow.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"


namespace GsUIF {

CControl g_UIFControl;
u8 g_MouseModeFlag = 0;
u8 g_CancelBlockFlag = 0;

namespace {

constexpr ItemClass kClasses[] = {
    {u"root", &RootItemProc},           {u"Item", &DefaultItemProc},   {u"Button", &ButtonItemProc},
    {u"ScrollBar", &ScrollBarItemProc}, {u"Radio", &RadioItemProc},    {u"Edit", &EditItemProc},
};

bool SameName(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  // True only when both names end together: "Item" against "Items" stops at the end of the first
  // and compares 0 with 's'.
  return *a == *b;
}

}  // namespace

const ItemClass* FindItemClass(const char16_t* name) {
  if (!name) return nullptr;
  for (const ItemClass& c : kClasses)
    if (SameName(c.name, name)) return &c;
  return nullptr;
}

CControl::~CControl() { Release(); }

void CControl::DeleteTree() {
  CItem* root = root_;
  // The members are emptied before the delete, so code that calls back into the control while
  // items die finds no root, focus or held items.
  root_ = nullptr;
  focus_ = nullptr;
  capture_ = 0;
  heldFocus_.clear();
  delete root;
}

bool CControl::Initialize() {
  DeleteTree();
  delete lockKey_;
  lockKey_ = nullptr;
  auto* root = new (std::nothrow) CItem();
  if (!root) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  root->layout_.width = kScreenWidth;
  root->layout_.height = kScreenHeight;
  root->layout_.owner11 = reinterpret_cast<uintptr_t>(this);
  root->class_ = FindItemClass(u"root");
  root->proc_ = root->class_->proc;
  root->control_ = this;
  // Group -1 passes IsFocusGroupActive at every lock count.
  root->focusGroup_ = -1;
  root_ = root;
  return true;
}

void CControl::Release() {
  DeleteTree();
  delete lockKey_;
  lockKey_ = nullptr;
}

// ---- items ----------------------------------------------------------------------------

HRESULT CControl::CreateItem(CItem** out, CItem* parent, const char16_t* className, const ItemLayout* layout,
                             void* data) {
  if (!out || !layout) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const ItemClass* cls = FindItemClass(className);
  if (!cls) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNotFound;
  }
  auto* item = new (std::nothrow) CItem();
  if (!item) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  item->layout_ = *layout;
  item->class_ = cls;
  // A child shares its parent's group; an item without a parent joins the current general lock
  // level. Made while generalLock_ is 1, it gets group 1 and goes inactive when the count returns
  // to 0.
  item->focusGroup_ = parent ? parent->focusGroup_ : generalLock_;
  item->proc_ = cls->proc;
  const HRESULT linked = AttachItem(parent, item);
  if (Failed(linked)) {
    LogHResultError(LW_HERE, linked);
    delete item;
    return linked;
  }
  // The item is already linked when it gets its create event, so its procedure can reach parent
  // and control. An answer of 0 rejects the creation, and *out stays unwritten.
  if (item->SendEvent(kMsgCreate, data) == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    delete item;
    return hr::Fail;
  }
  *out = item;
  return hr::Ok;
}

HRESULT CControl::AttachItem(CItem* parent, CItem* item) {
  if (!item || !item->class_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!parent) parent = root_;
  // A parent from another control is refused, as is any attach while there is no root.
  if (!parent || parent->control_ != this) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const HRESULT added = parent->AddChild(item);
  if (Failed(added)) return added;
  // Set only after the parent has accepted the child, so a refused item carries no links to this
  // control.
  item->parent_ = parent;
  item->control_ = this;
  return hr::Ok;
}

bool CControl::IsItemOfControl(const CItem* item) const {
  if (!item || !root_) return false;
  if (item == root_) return true;
  // A walk of the whole tree: the item's own links are not trusted.
  std::vector<const CItem*> stack{root_};
  // Only addresses are compared and the item itself is never read, so a pointer to an item already
  // gone can be asked about. The price is a walk over every item.
  while (!stack.empty()) {
    const CItem* c = stack.back();
    stack.pop_back();
    for (const auto& [id, child] : c->children_) {
      if (child == item) return true;
      stack.push_back(child);
    }
  }
  return false;
}

bool CControl::DestroyItem(CItem* item) {
  if (!item) return false;
  if (!IsItemOfControl(item)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The root goes through DeleteTree so that root_, the focus and the held list are cleared with
  // it.
  if (item == root_) {
    DeleteTree();
    return true;
  }
  delete item;
  return true;
}

void CControl::DestroyAllItems() {
  if (root_) root_->DestroyChildren();
}

// ---- focus ----------------------------------------------------------------------------

bool CControl::SetFocus(CItem* item, bool byPointer) {
  if (item && item->control_ != this) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // An item that cannot be operated counts as no item: the call then clears the focus instead of
  // failing.
  if (item && !item->IsOperable()) item = nullptr;
  // Setting the same focus again sends no events and leaves the capture alone.
  if (item == focus_) return true;
  // Dropped before anyone is asked, so a refused change still ends the capture.
  capture_ = 0;
  CItem* old = focus_;
  if (old) {
    // The old item's parent is asked first, then the old item. A nonzero answer from either
    // refuses the change, and the focus stays where it was.
    if (old->parent_) {
      ItemNotice n;
      n.code = notice::FocusLeaving;
      n.item = old;
      n.word[0] = reinterpret_cast<uintptr_t>(item);
      if (old->parent_->SendEvent(kMsgNotice, &n) != 0) return false;
    }
    if (old->SendEvent(kMsgFocusLost, item) != 0) return false;
  }
  if (item) {
    if (item->parent_) {
      ItemNotice n;
      n.code = notice::FocusEntering;
      n.item = item;
      n.word[0] = reinterpret_cast<uintptr_t>(old);
      n.word[1] = byPointer ? 1 : 0;
      // The old item has already been told of its loss, so a refusal from here on leaves nobody
      // with the focus instead of going back.
      if (item->parent_->SendEvent(kMsgNotice, &n) != 0) {
        focus_ = nullptr;
        return false;
      }
    }
    FocusGotParam got;
    got.previous = old;
    got.byPointer = byPointer ? 1 : 0;
    if (item->SendEvent(kMsgFocusGot, &got) != 0) {
      focus_ = nullptr;
      return false;
    }
  }
  // Written last: while the events above run, focus_ still names the old item, and a CaptureInput
  // from the new one would be refused.
  focus_ = item;
  return true;
}

bool CControl::CaptureInput(CItem* item) {
  // Only the focus holder can capture, since the capture is a mere flag that refers to focus_.
  if (!item || item != focus_) return false;
  capture_ = 1;
  return true;
}

bool CControl::ReleaseCapture(CItem* item) {
  if (!item || item != focus_) return false;
  capture_ = 0;
  return true;
}

// ---- locks ----------------------------------------------------------------------------

bool CControl::IsFocusGroupActive(i32 group, bool keyed) const {
  // While a key exists only keyed items can be active, otherwise only unkeyed ones. With
  // generalLock_ at 1 and no key, unkeyed group 0 is shut out while groups 1 and -1 pass.
  if (lockKey_) return keyed && (group == keyedLock_ || group == -1);
  return !keyed && (group == generalLock_ || group == -1);
}

void CControl::DropFocusOutsideGroups() {
  if (focus_ && !focus_->IsInFocusGroup()) focus_->ClearFocus();
}

// Keeps GiveBackHeldFocus from following a pointer to an item that is gone.
void CControl::ForgetItem(const CItem* item) { std::erase(heldFocus_, item); }

void CControl::GiveBackHeldFocus() {
  // Works from the newest entry back and stops at the first whose group is still shut out. Entries
  // that pass are removed even when another item already has the focus, so at most the newest
  // operable one gets it.
  while (!heldFocus_.empty() && heldFocus_.back()->IsInFocusGroup()) {
    CItem* item = heldFocus_.back();
    heldFocus_.pop_back();
    if (!focus_ && item->IsOperable()) SetFocus(item, false);
  }
}

bool CControl::LockInput(LockKey key) {
  if (key && key != lockKey_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // A null key works on the general count, the valid key on its own count.
  i32& counter = key ? keyedLock_ : generalLock_;
  if (counter == -1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Raising the count makes the next group the active one: going from 0 to 1 shuts out group 0,
  // and a focus held there is dropped.
  ++counter;
  CItem* had = focus_;
  DropFocusOutsideGroups();
  // Only a keyed lock remembers who lost the focus; a general lock drops it for good.
  if (key && had && !focus_) heldFocus_.push_back(had);
  return true;
}

bool CControl::UnlockInput(LockKey key) {
  if (key && key != lockKey_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  i32& counter = key ? keyedLock_ : generalLock_;
  // Refusing at 0 keeps the count from reaching -1, the group number that is always active.
  if (counter == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  --counter;
  // The focus of the closing level goes first, because held focus is given back only while nobody
  // has it.
  DropFocusOutsideGroups();
  GiveBackHeldFocus();
  return true;
}

void CControl::SetLockCount(i32 value, bool keyed) {
  if (keyed) return;
  // Sets the general level outright, dropping a focus that no longer fits but giving no held focus
  // back.
  generalLock_ = value;
  DropFocusOutsideGroups();
}

HRESULT CControl::CreateLockKey(LockKey* out) {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // One key at a time: a second request fails until the first key is released.
  if (lockKey_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrPending;
  }
  // The address is the key. It is compared with lockKey_ and stays owned by the control.
  lockKey_ = new (std::nothrow) u32(0);
  if (!lockKey_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  *out = lockKey_;
  return hr::Ok;
}

HRESULT CControl::ReleaseLockKey(LockKey key) {
  if (!key) return hr::False;
  if (key != lockKey_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  delete lockKey_;
  lockKey_ = nullptr;
  // Must follow the clearing of lockKey_, since unkeyed groups count as active only without a key.
  GiveBackHeldFocus();
  // Makes the next ProcessInput look under the pointer even if the mouse has not moved.
  pointerRecheck_ = 1;
  return hr::Ok;
}

// ---- the frame ------------------------------------------------------------------------

CItem* CControl::FindItemAt(CItem* start, i32 x, i32 y, u32 depth) {
  if (!start) return nullptr;
  HitPoint p{x, y};
  // An item that misses the point hides its whole subtree from the search.
  if (start->SendEvent(kMsgHitTest, &p) == 0) return nullptr;
  // The outermost focusable item along the hit path takes the pointer.
  auto takes = [](CItem* c) { return !c->IsDisabled() && c->IsInFocusGroup() && (c->layout_.flags & ItemFocusable); };
  for (auto& [id, child] : start->children_) {
    // Each child gets a fresh point, as the event takes it by writable pointer.
    HitPoint q{x, y};
    if (child->SendEvent(kMsgHitTest, &q) == 0) continue;
    CItem* found = FindItemAt(child, x, y, depth + 1);
    // A child that takes the pointer wins over what was found inside it: a focusable panel around
    // a focusable button returns the panel. A child that is hit but yields nothing lets the search
    // go on to its siblings.
    if (found) return takes(child) ? child : found;
  }
  return takes(start) ? start : nullptr;
}

bool CControl::ProcessInput(const CInputPlus* input, const i32* wheelNotches, u32, bool cursorMoving) {
  if (!input || !wheelNotches) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  InputWords words;
  words.held = static_cast<u32>(input->HeldActions());
  words.pressed = static_cast<u32>(input->PressedActions());
  words.repeat = static_cast<u32>(input->TriggerActions());
  words.released = static_cast<u32>(input->ReleasedActions());
  const bool reevaluate = reevaluate_ != 0;
  // Cleared before any event is sent, so a request raised by a handler during this call survives
  // to the next.
  reevaluate_ = 0;
  const bool recheck = pointerRecheck_ != 0;
  pointerRecheck_ = 0;
  const bool pointerActed = (words.held & action::MouseButtons) != 0 || input->IdleTime() == 0 || reevaluate;

  if ((pointerActed || recheck) && !cursorMoving) {
    const i32 x = input->MouseX(), y = input->MouseY();
    u8 inside = 1;
    // Without a capture the focus follows the pointer. With one the focus stays put, and only
    // whether the pointer is still inside is worked out.
    if (!capture_) {
      if (root_) {
        CItem* t = FindItemAt(root_, x, y, 0);
        // A mere recheck can move the focus to an item but not clear it, so an idle mouse over
        // empty space does not take away a focus set by keys.
        if (t != focus_ && (t || pointerActed)) SetFocus(t, true);
      }
    } else if (focus_) {
      HitPoint p{x, y};
      inside = focus_->SendEvent(kMsgHitTest, &p) != 0 ? 1 : 0;
    }
    if (focus_) {
      PointerParam pp{x, y, inside};
      focus_->SendEvent(kMsgPointer, &pp);
    }
  }
  if (*wheelNotches != 0) {
    // Without a focus the root receives the wheel, and below also the actions.
    CItem* target = focus_ ? focus_ : root_;
    if (target) {
      WheelParam w{*wheelNotches, static_cast<i32>(GetWheelScrollLines())};
      target->SendEvent(kMsgWheel, &w);
    }
  }
  if (words.Any()) {
    CItem* target = focus_ ? focus_ : root_;
    if (target && !target->IsDisabled() && target->IsInFocusGroup()) target->SendEvent(kMsgInput, &words);
  }
  return true;
}

bool CControl::SetHook(ControlHookProc hook, uintptr_t hookWord) {
  hook_ = hook;
  // A null hook switches the calls off.
  hookWord_ = hookWord;
  return true;
}

void CControl::CallHook(CItem* item, u32 message, void* param) {
  if (hook_) hook_(item, message, param, hookWord_);
}

// ---- plain items ----------------------------------------------------------------------

HRESULT CreatePlainItem(CItem** out, CControl* control, CItem* parent, u16 id, uintptr_t owner10, uintptr_t owner11,
                        ItemProc proc, void* userData, u32 flags) {
  if (!out || !control) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  ItemLayout l;
  l.id = id;
  l.flags = flags;
  l.width = kScreenWidth;
  l.height = kScreenHeight;
  l.navUp = kNavPrevSibling;
  l.navDown = kNavNextSibling;
  l.navLeft = kNavPrevSibling;
  l.navRight = kNavNextSibling;
  l.owner10 = owner10;
  l.owner11 = owner11;
  CItem* item = nullptr;
  const HRESULT h = control->CreateItem(&item, parent, u"Item", &l, nullptr);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Set after creation, so the create event goes to the procedure of class "Item" and the caller's
  // never sees it.
  if (proc) item->SetEventProc(proc);
  item->SetUserData(userData);
  // Replaces the inherited group, so locks of the item's own kind do not shut it out; items later
  // made under it start with -1 as well.
  item->SetFocusGroup(-1);
  *out = item;
  return hr::Ok;
}

}  // namespace GsUIF
