/*
 * Children of a node are held in three places at once: a move list and a draw list ordered by
 * priority, and a name map that serves lookup and removal. The first AddChild makes a hidden child
 * root whose two links, priority 0, anchor the lists; passes and messages start from the head of
 * those lists. Taking a child out therefore means erasing its map entry and unlinking it as well.
 * Release takes a node apart in a fixed order and leaves deleting the object to its caller. The
 * containers ahead of the nodes move or drop their cursors whenever an entry goes, because an
 * erased iterator may not be used again.
 */
#include "Game/drawsystem/TaskBuffer.h"

#include <algorithm>
#include <cstdarg>
#include <new>

#include "Common/SoundControl/StaticSe.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

namespace {

// Hands the code back unchanged so that a failing branch can log and return in one statement.
HRESULT TaskBufferTraced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// Must run before the erase, while `erased` can still be compared; iterators to other entries stay
// valid in these node-based maps.
template <class Map, class It>
void DropCursor(It* cursor, It erased, Map& map) {
  if (*cursor == erased) *cursor = map.end();
}

}  // namespace

// ---- priority links ----

void CPriorrityLinker::Remove() {
  if (previous) previous->next = next;
  if (next) next->previous = previous;
  next = previous = nullptr;
}

CPriorrityLinker* CPriorrityLinker::Head() {
  CPriorrityLinker* l = this;
  while (l->previous) l = l->previous;
  return l;
}

HRESULT CPriorrityLinker::InsertBefore(CPriorrityLinker* at) {
  if (!at || at == this) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  // Unlinking comes before at's neighbours are read: when this link already stands next to `at`,
  // Remove changes them.
  Remove();
  previous = at->previous;
  next = at;
  if (at->previous) at->previous->next = this;
  at->previous = this;
  return hr::Ok;
}

HRESULT CPriorrityLinker::InsertAfter(CPriorrityLinker* at) {
  if (!at || at == this) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  Remove();
  next = at->next;
  previous = at;
  if (at->next) at->next->previous = this;
  at->next = this;
  return hr::Ok;
}

HRESULT CPriorrityLinker::Insert(CPriorrityLinker* anchor) {
  if (!anchor || anchor == this) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  // Taken out first so that the scan below cannot meet this link and choose it as its own
  // neighbour.
  Remove();
  // Behind the last link whose priority is not above the new one.
  CPriorrityLinker* l = anchor->Head();
  CPriorrityLinker* after = nullptr;
  // With priorities -1, 0, 0, 5 a new 0 stops at the 5 and goes behind the second 0. A new -2
  // stops at once, leaves `after` null and becomes the new head, ahead of the anchor itself.
  for (; l; l = l->next) {
    if (l->priority > priority) break;
    after = l;
  }
  return after ? InsertAfter(after) : InsertBefore(anchor->Head());
}

// ---- name map ----

u32 CTaskNameMap::CountOf(const char16_t* name) const { return name ? static_cast<u32>(map_.count(name)) : 0; }

HRESULT CTaskNameMap::GetNames(std::unique_ptr<const char16_t*[]>* out, u32* count) const {
  if (!out || !count) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  out->reset();
  *count = 0;
  if (map_.empty()) return hr::Ok;
  out->reset(new (std::nothrow) const char16_t*[map_.size()]);
  if (!*out) return TaskBufferTraced(LW_HERE, hr::OutOfMemory);
  // The pointers lead into the map's own keys, so they hold only until the entry is erased or the
  // map cleared; the array alone belongs to the caller.
  for (const auto& [name, value] : map_) (*out)[(*count)++] = name.c_str();
  return hr::Ok;
}

HRESULT CTaskNameMap::GetValues(std::unique_ptr<void*[]>* out, u32* count) const {
  if (!out || !count) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  out->reset();
  *count = 0;
  if (map_.empty()) return hr::Ok;
  out->reset(new (std::nothrow) void*[map_.size()]);
  if (!*out) return TaskBufferTraced(LW_HERE, hr::OutOfMemory);
  for (const auto& [name, value] : map_) (*out)[(*count)++] = value;
  return hr::Ok;
}

HRESULT CTaskNameMap::Insert(const char16_t* name, void* value) {
  if (!name) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  map_.emplace(name, value);
  ++count_;
  begin_ = map_.begin();
  // With duplicate names the cursor lands on an entry of that name, not necessarily the one just
  // added.
  current_ = map_.find(name);
  return hr::Ok;
}

void CTaskNameMap::Clear() {
  map_.clear();
  count_ = 0;
  begin_ = range_ = current_ = map_.end();
  inRange_ = false;
}

// Returns the entry after the erased one. Cursors that stood on the entry are parked at the end,
// and begin_ is then set to the new first entry.
CTaskNameMap::Map::iterator CTaskNameMap::EraseAt(Map::iterator it) {
  DropCursor(&begin_, it, map_);
  DropCursor(&range_, it, map_);
  DropCursor(&current_, it, map_);
  const Map::iterator after = map_.erase(it);
  --count_;
  if (begin_ == map_.end()) begin_ = map_.begin();
  return after;
}

void* CTaskNameMap::EraseCurrent() {
  if (current_ == map_.end()) return nullptr;
  // The iterator is passed by value, so EraseAt can park current_ at the end before it is set to
  // the following entry.
  current_ = EraseAt(current_);
  return Current();
}

void CTaskNameMap::Erase(const char16_t* name) {
  if (!name) return;
  for (auto it = map_.lower_bound(name); it != map_.end() && it->first == name;) it = EraseAt(it);
}

bool CTaskNameMap::EraseValue(void* value) {
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    if (it->second != value) continue;
    // A cursor on the entry moves on to the next one, as EraseCurrent does.
    const bool atCursor = it == current_;
    const Map::iterator after = EraseAt(it);
    if (atCursor) current_ = after;
    return true;
  }
  return false;
}

void* CTaskNameMap::Find(const char16_t* name) {
  current_ = name ? map_.find(name) : map_.end();
  return Current();
}

void* CTaskNameMap::Peek(const char16_t* name) const {
  if (!name) return nullptr;
  const auto it = map_.find(name);
  return it != map_.end() ? it->second : nullptr;
}

void* CTaskNameMap::GetAt(u32 index) {
  // This relies on count_ matching the map's size; std::next then steps through `index` entries,
  // so the cost grows with the index.
  if (index >= count_) return nullptr;
  current_ = std::next(map_.begin(), index);
  return current_->second;
}

void* CTaskNameMap::Next() {
  if (current_ != map_.end()) ++current_;
  return Current();
}

void* CTaskNameMap::FindFirst(const char16_t* name) {
  inRange_ = false;
  range_ = current_ = name ? map_.find(name) : map_.end();
  if (range_ == map_.end()) return nullptr;
  rangeName_ = name;
  inRange_ = true;
  return range_->second;
}

void* CTaskNameMap::FindNth(const char16_t* name, u32 n) const {
  if (!name) return nullptr;
  // n counts down along the equal names: with two entries, 1 gives the second, while 2 runs out of
  // range and gives null.
  auto [first, last] = map_.equal_range(name);
  for (; first != last; ++first, --n) {
    if (n == 0) return first->second;
  }
  return nullptr;
}

void* CTaskNameMap::NextInRange() {
  // Erasing the entry under range_ parks it at the end, so a range walk stops here instead of
  // going on with the next equal name.
  if (!inRange_ || range_ == map_.end()) return nullptr;
  // Only range_ advances; current_ stays where FindFirst put it until the range runs out, when
  // both go to the end.
  ++range_;
  if (range_ == map_.end() || range_->first != rangeName_) {
    range_ = current_ = map_.end();
    inRange_ = false;
    return nullptr;
  }
  return range_->second;
}

const char16_t* CTaskNameMap::CurrentName() const { return current_ != map_.end() ? current_->first.c_str() : u""; }

void* CTaskNameMap::Current() const { return current_ != map_.end() ? current_->second : nullptr; }

// ---- data list ----

void CTaskDataList::Add(u32 value) {
  list_.push_back(value);
  ++count_;
  // Adding leaves current_ alone: on a fresh list it stays at the end, and GetAt has to place it
  // before Next yields anything.
  begin_ = list_.begin();
}

void CTaskDataList::Clear() {
  list_.clear();
  count_ = 0;
  begin_ = current_ = list_.end();
}

u32 CTaskDataList::EraseCurrent() {
  if (current_ == list_.end()) return 0;
  if (begin_ == current_) begin_ = list_.end();
  current_ = list_.erase(current_);
  --count_;
  if (begin_ == list_.end()) begin_ = list_.begin();
  return Current();
}

u32 CTaskDataList::GetAt(u32 index) {
  if (index >= count_) return 0;
  current_ = std::next(list_.begin(), index);
  return *current_;
}

u32 CTaskDataList::Next() {
  if (current_ != list_.end()) ++current_;
  return Current();
}

// A stored 0 reads the same as no entry, so callers that keep zeros need Count to tell them apart.
u32 CTaskDataList::Current() const { return current_ != list_.end() ? *current_ : 0; }

// ---- integer map ----

u32 CTaskIntMap::CountOf(i32 key) const { return static_cast<u32>(map_.count(key)); }

HRESULT CTaskIntMap::GetKeys(std::unique_ptr<i32[]>* out, u32* count) const {
  if (!out || !count) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  out->reset();
  *count = 0;
  if (map_.empty()) return hr::Ok;
  out->reset(new (std::nothrow) i32[map_.size()]);
  if (!*out) return TaskBufferTraced(LW_HERE, hr::OutOfMemory);
  for (const auto& [key, value] : map_) (*out)[(*count)++] = key;
  return hr::Ok;
}

HRESULT CTaskIntMap::GetValues(std::unique_ptr<u32[]>* out, u32* count) const {
  if (!out || !count) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  out->reset();
  *count = 0;
  if (map_.empty()) return hr::Ok;
  out->reset(new (std::nothrow) u32[map_.size()]);
  if (!*out) return TaskBufferTraced(LW_HERE, hr::OutOfMemory);
  for (const auto& [key, value] : map_) (*out)[(*count)++] = value;
  return hr::Ok;
}

HRESULT CTaskIntMap::Insert(i32 key, u32 value) {
  map_.emplace(key, value);
  ++count_;
  // As in the name map, duplicates are kept and the cursor may stand on an older entry with this
  // key.
  current_ = map_.find(key);
  return hr::Ok;
}

void CTaskIntMap::Clear() {
  map_.clear();
  count_ = 0;
  range_ = current_ = map_.end();
  inRange_ = false;
}

CTaskIntMap::Map::iterator CTaskIntMap::EraseAt(Map::iterator it) {
  DropCursor(&range_, it, map_);
  DropCursor(&current_, it, map_);
  --count_;
  return map_.erase(it);
}

u32 CTaskIntMap::EraseCurrent() {
  if (current_ == map_.end()) return 0;
  current_ = EraseAt(current_);
  return Current();
}

void CTaskIntMap::Erase(i32 key) {
  for (auto it = map_.lower_bound(key); it != map_.end() && it->first == key;) it = EraseAt(it);
}

u32 CTaskIntMap::Find(i32 key) {
  current_ = map_.find(key);
  return Current();
}

u32 CTaskIntMap::Peek(i32 key) const {
  const auto it = map_.find(key);
  return it != map_.end() ? it->second : 0;
}

u32 CTaskIntMap::GetAt(u32 index) {
  if (index >= count_) return 0;
  current_ = std::next(map_.begin(), index);
  return current_->second;
}

u32 CTaskIntMap::Next() {
  if (current_ != map_.end()) ++current_;
  return Current();
}

u32 CTaskIntMap::FindFirst(i32 key) {
  range_ = current_ = map_.find(key);
  // A missing key leaves the range closed, so NextInRange gives 0 without looking at rangeKey_.
  inRange_ = range_ != map_.end();
  rangeKey_ = key;
  return Current();
}

u32 CTaskIntMap::FindNth(i32 key, u32 n) const {
  auto [first, last] = map_.equal_range(key);
  for (; first != last; ++first, --n) {
    if (n == 0) return first->second;
  }
  return 0;
}

u32 CTaskIntMap::NextInRange() {
  if (!inRange_ || range_ == map_.end()) return 0;
  ++range_;
  if (range_ == map_.end() || range_->first != rangeKey_) {
    range_ = current_ = map_.end();
    inRange_ = false;
    return 0;
  }
  return range_->second;
}

u32 CTaskIntMap::Current() const { return current_ != map_.end() ? current_->second : 0; }

// ---- nodes ----

CTaskBuffer::CTaskBuffer() {
  moveLink.priority = drawLink.priority = 0;
  // The lists carry untyped owners; the passes cast them back to CTaskBuffer, so each link must
  // point at the node that contains it.
  moveLink.owner = drawLink.owner = this;
}

CTaskBuffer::~CTaskBuffer() {
  // Clears only the name entries: children are neither released nor deleted here. Run Release
  // before deleting a node that has children.
  children_.Clear();
  Unlink();
}

HRESULT CTaskBuffer::SetNameV(const char16_t* format, va_list args) {
  if (!format) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  std::u16string text(taskbuf::kFormatChars + 1, u'\0');
  const size_t n = plat::FormatV(text.data(), text.size(), format, args);
  // Longer names are cut to 64 characters plus the terminator. The parent's map copies the name at
  // AddChild, so a child renamed later is still found under its old name.
  const size_t kept = std::min<size_t>(n, taskbuf::kNameChars);
  std::copy_n(text.data(), kept, name_);
  name_[kept] = 0;
  return hr::Ok;
}

HRESULT CTaskBuffer::SetName(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const HRESULT h = SetNameV(format, args);
  va_end(args);
  return h;
}

HRESULT CTaskBuffer::Setup(i32 movePriority, i32 drawPriority, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const HRESULT h = SetNameV(format, args);
  va_end(args);
  if (Failed(h)) return h;
  // Priorities are read when a link is inserted; changing them on an attached node does not
  // reorder it.
  moveLink.priority = movePriority;
  drawLink.priority = drawPriority;
  return hr::Ok;
}

HRESULT CTaskBuffer::CopyName(char16_t* out, u32 count) const {
  if (!out || count == 0) return hr::Ok;
  // `count` includes the terminator: with 4, "panel" becomes "pan".
  const u32 n = std::min<u32>(count - 1, static_cast<u32>(std::char_traits<char16_t>::length(name_)));
  std::copy_n(name_, n, out);
  out[n] = 0;
  return hr::Ok;
}

HRESULT CTaskBuffer::AddChild(CTaskBuffer* child) {
  if (!child || child == this) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  // The child root never gets the Move or Draw flag, so a pass that reaches it among the children
  // does nothing there.
  if (!childRoot_) {
    childRoot_ = new (std::nothrow) CTaskBuffer;
    if (!childRoot_) return TaskBufferTraced(LW_HERE, hr::OutOfMemory);
    childRoot_->Setup(0, 0, u"%s : ChildTaskRoot", name_);
  }
  CTaskBuffer* const oldParent = child->parent;
  child->parent = this;
  // Linking moves both links out of whatever lists they were in; the name entry is added last,
  // once both lists hold the child.
  HRESULT h = LinkChild(child);
  if (Succeeded(h)) h = children_.Insert(child->name_, child);
  if (Failed(h)) {
    child->Unlink();
    child->parent = oldParent;
    // A child root that still holds other children stays.
    DropChildRootWhenEmpty();
    return TaskBufferTraced(LW_HERE, h);
  }
  return hr::Ok;
}

HRESULT CTaskBuffer::LinkChild(CTaskBuffer* node) {
  if (!node || !childRoot_) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  HRESULT h = node->moveLink.Insert(&childRoot_->moveLink);
  if (Succeeded(h)) h = node->drawLink.Insert(&childRoot_->drawLink);
  return Failed(h) ? TaskBufferTraced(LW_HERE, h) : hr::Ok;
}

void CTaskBuffer::Unlink() {
  moveLink.Remove();
  drawLink.Remove();
}

CTaskBuffer* CTaskBuffer::FindChild(const char16_t* name) { return name ? children_.Find(name) : nullptr; }

void CTaskBuffer::DropChildRootWhenEmpty() {
  if (!childRoot_ || children_.Count() != 0) return;
  childRoot_->Unlink();
  delete childRoot_;
  childRoot_ = nullptr;
}

// Takes children out one at a time: the entry is erased before an owned
// child is released, so its own release finds nothing left to touch here.
void CTaskBuffer::RemoveNamed(const char16_t* name, bool release) {
  for (;;) {
    // Without a name the first entry is taken again and again until the map is empty; with one, a
    // single entry goes even when several children share the name.
    CTaskBuffer* child = name ? children_.Find(name) : children_.GetAt(0);
    if (!child) break;
    children_.EraseValue(child);
    child->Unlink();
    if (release) {
      // An unowned child keeps no way back to a parent that may go.
      if (child->parent == this) child->parent = nullptr;
      if (child->flags & taskbuf::Owned) {
        // The parent pointer is already null, so Release does not come back into this map during
        // the loop.
        child->Release();
        delete child;
      }
    }
    if (name) break;
  }
  if (release) DropChildRootWhenEmpty();
}

void CTaskBuffer::RemoveChildren(const char16_t* name) { RemoveNamed(name, true); }

void CTaskBuffer::DetachChildren(const char16_t* name) {
  // Detached children keep their parent pointer and are not released, even when they are flagged
  // as owned.
  RemoveNamed(name, false);
  DropChildRootWhenEmpty();
}

void CTaskBuffer::ForgetChild(CTaskBuffer* node) {
  // Used by a child that is releasing itself: it never deletes the node, leaves its parent pointer
  // alone and keeps the child root even when this was the last child.
  if (!node || !children_.EraseValue(node)) return;
  node->Unlink();
}

void CTaskBuffer::RemoveChild(CTaskBuffer* node) {
  // The map is the test of membership, so a node that is not a child here is left untouched.
  if (!node || !children_.EraseValue(node)) return;
  node->Unlink();
  if (node->parent == this) node->parent = nullptr;
  if (node->flags & taskbuf::Owned) {
    node->Release();
    delete node;
  }
  DropChildRootWhenEmpty();
}

i32 CTaskBuffer::RunPass(bool draw) {
  // A cleared flag skips the whole subtree, whereas a node with the flag but no callback still
  // runs its children.
  if (!(flags & (draw ? taskbuf::Draw : taskbuf::Move))) return 0;
  if (const TaskBufferCallback callback = draw ? drawCallback : moveCallback) {
    i32 result = 0;
    callback(&result, this);
    if (result != 0) return result;
  }
  if (!childRoot_) return 0;
  CPriorrityLinker* l = draw ? childRoot_->drawLink.Head() : childRoot_->moveLink.Head();
  // `next` is read after the child has run, so the child must still exist when its pass returns.
  // One that unlinks itself ends the walk, since Remove clears `next`.
  for (; l; l = l->next) {
    const i32 result = static_cast<CTaskBuffer*>(l->owner)->RunPass(draw);
    if (result != 0) return result;
  }
  return 0;
}

i32 CTaskBuffer::RunMovePass() { return RunPass(false); }
i32 CTaskBuffer::RunDrawPass() { return RunPass(true); }

template <class F>
i32 CTaskBuffer::EachChild(F f) {
  if (!childRoot_) return 0;
  i32 last = 0;
  for (CPriorrityLinker* l = childRoot_->moveLink.Head(); l; l = l->next) {
    // The child root's own link sits among the children's, behind any with negative priority, and
    // must not receive messages.
    if (l == &childRoot_->moveLink) continue;
    last = f(static_cast<CTaskBuffer*>(l->owner));
    // Only negative results stop a message, unlike a pass, which stops at any nonzero one.
    // Otherwise the last child's result is returned.
    if (last < 0) return last;
  }
  return last;
}

i32 CTaskBuffer::SendToSelf(i32 message, i32 a, intptr_t b, i32 c) {
  return messageHandler ? messageHandler(this, message, a, b, c) : 0;
}

i32 CTaskBuffer::SendToChildren(i32 message, i32 a, intptr_t b, i32 c) {
  return EachChild([&](CTaskBuffer* child) { return child->SendToSelf(message, a, b, c); });
}

i32 CTaskBuffer::SendToChildrenAndGrandchildren(i32 message, i32 a, intptr_t b, i32 c) {
  return EachChild([&](CTaskBuffer* child) {
    const i32 r = child->SendToSelf(message, a, b, c);
    // A child that answers with a negative value keeps the message from its own children and from
    // the siblings after it.
    return r < 0 ? r : child->SendToChildren(message, a, b, c);
  });
}

i32 CTaskBuffer::SendToParent(i32 message, i32 a, intptr_t b, i32 c) {
  const i32 r = parent ? parent->SendToSelf(message, a, b, c) : 0;
  // Positive answers are flattened to 0, so the sender learns only of failures.
  return r < 0 ? r : 0;
}

i32 CTaskBuffer::SendToParentAndGrandparent(i32 message, i32 a, intptr_t b, i32 c) {
  if (!parent) return 0;
  const i32 r = parent->SendToSelf(message, a, b, c);
  if (r < 0) return r;
  return parent->SendToParent(message, a, b, c);
}

i32 CTaskBuffer::RunReleaseCallback() {
  const TaskBufferCallback callback = releaseCallback;
  // Cleared before the call so that the callback runs at most once, even if it or a later Release
  // gets here again.
  releaseCallback = nullptr;
  i32 result = 0;
  if (callback) callback(&result, this);
  return 0;
}

void CTaskBuffer::Release() {
  const TaskBufferCallback callback = releaseCallback;
  releaseCallback = nullptr;
  // Hit areas go first, while the children that hold some of them can still be reached through the
  // map.
  ClearHitAreas();
  if (parent) {
    CTaskBuffer* const p = parent;
    // Cleared before ForgetChild, so the release callback below sees no parent but still finds its
    // children attached.
    parent = nullptr;
    p->ForgetChild(this);
  }
  if (callback) {
    i32 result = 0;
    callback(&result, this);
  }
  Unlink();
  // Owned children are released and deleted in turn, down the tree; the others are only detached.
  RemoveChildren(nullptr);
}

// ---- hit areas ----

void CTaskBuffer::ClearHitAreas() {
  std::unique_ptr<void*[]> nodes;
  u32 count = 0;
  if (Succeeded(children_.GetValues(&nodes, &count))) {
    for (u32 i = 0; i < count; ++i) static_cast<CTaskBuffer*>(nodes[i])->ClearHitAreas();
  }
  // The button belongs to the controller and is removed by id, so the controller must outlive the
  // hit area. hitCtrl_ itself stays set afterwards.
  if (hitCtrl_ && hitItem_) hitCtrl_->RemoveButton(hitItem_->GetId());
  hitItem_ = nullptr;
  flags &= ~taskbuf::HitArea;
}

HRESULT CTaskBuffer::SetHitArea(CLUICtrl* controller, u16 id, i32 left, i32 top, i32 right, i32 bottom) {
  if (!controller) return TaskBufferTraced(LW_HERE, hr::InvalidArg);
  // This also clears the areas of all descendants, so set a parent's area before those of its
  // children.
  ClearHitAreas();
  if (!controller->RootItem()) {
    if (HRESULT h = controller->Create("CTaskBuffer : HitArea"); Failed(h)) return TaskBufferTraced(LW_HERE, h);
    // Only the node that first uses an empty controller becomes its client; later nodes sharing it
    // just add their buttons.
    controller->SetTaskBuffer(this);
    controller->SetCallback(&TaskBufferHitAreaCallback);
  }
  hitCtrl_ = controller;
  const Rect rect{left, top, right, bottom};
  const LUIImagePart images[kLUILookCount] = {};
  CLUIButton* item = nullptr;
  if (HRESULT h = controller->AddButton(id, &rect, nullptr, images, &item); Failed(h)) return TaskBufferTraced(LW_HERE, h);
  hitItem_ = item;
  flags |= taskbuf::HitArea;
  return hr::Ok;
}

void CTaskBuffer::SetHitAreaPrimary(bool on) {
  // Primary and disabled share one enable state, so the last call wins: switching either off gives
  // Normal and also lifts the other.
  if (hitItem_) hitItem_->SetEnableState(on ? luistate::Normal : luistate::Held);
}

void CTaskBuffer::SetHitAreaDisabled(bool on) {
  if (hitItem_) hitItem_->SetEnableState(on ? luistate::Disabled : luistate::Normal);
}

bool CTaskBuffer::IsHitAreaState1() const {
  if (hitItem_ && (hitItem_->GetLook() == 1 || hitItem_->GetLook() == 4)) return true;
  // The flag answers for nodes without a hit area too, and overrides the look of one that has it.
  return (flags & taskbuf::ForceState1) != 0;
}

bool CTaskBuffer::IsHitAreaState2() const {
  if (hitItem_ && (hitItem_->GetLook() == 2 || hitItem_->GetLook() == 5)) return true;
  return (flags & taskbuf::ForceState2) != 0;
}

bool CTaskBuffer::IsHitAreaMode1() const {
  if (hitItem_ && hitItem_->GetEnableState() == luistate::Held) return true;
  return (flags & taskbuf::ForceMode1) != 0;
}

bool CTaskBuffer::IsHitAreaDisabled() const { return hitItem_ && hitItem_->GetEnableState() == luistate::Disabled; }

HRESULT TaskBufferHitAreaCallback(u16, ILUIContainer*, uintptr_t, CTaskBuffer*) {
  RequestSystemSe(0);
  return hr::Ok;
}

CTaskBuffer* CreateTaskBufferChild(CTaskBuffer* parent, i32 movePriority, i32 drawPriority, const char16_t* format,
                                   ...) {
  if (!format) {
    TaskBufferTraced(LW_HERE, hr::InvalidArg);
    return nullptr;
  }
  CTaskBuffer* node = new (std::nothrow) CTaskBuffer;
  if (!node) {
    TaskBufferTraced(LW_HERE, hr::OutOfMemory);
    return nullptr;
  }
  va_list args;
  va_start(args, format);
  // The result can be ignored: a null format is the one failure, and it was turned away above.
  node->SetNameV(format, args);
  va_end(args);
  node->moveLink.priority = movePriority;
  node->drawLink.priority = drawPriority;
  // Neither Move nor Draw is set, so passes skip the node and its children until the caller adds
  // those flags.
  node->flags = taskbuf::Owned;
  if (parent) {
    if (Failed(parent->AddChild(node))) {
      // A refused node has no children or hit area yet, so it can be deleted without Release.
      delete node;
      return nullptr;
    }
  }
  return node;
}
