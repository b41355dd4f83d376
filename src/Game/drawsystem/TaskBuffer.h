#pragma once
// A small retained tree of drawable nodes run by one screen task, apart from
// the task system's own tree. Each node has a name, a flag word, a move and a
// draw callback each with a priority, a message handler, a release callback,
// its children (listed twice by priority and once by name) and at most one
// hit area on a focus controller.
//
//   CTaskBuffer* root = ...;                        // made by its owner
//   CTaskBuffer* child = CreateTaskBufferChild(root, 0, 0, u"panel %d", 3);
//   i32 r = root->RunMovePass();                    // once a frame
//   r = root->RunDrawPass();
//   root->Release();                                // children owned (0x100) go with it
//   delete root;
//
// A pass runs a node (when its flag allows), then its children in ascending
// priority, equal priorities in the order they were attached; a result other
// than 0 stops the pass and is handed back.
#include <map>
#include <memory>
#include <string>
#include <list>

#include "Common/UserInterface/LocalControlerUtil/LUIController.h"
#include "platform/base/Types.h"

class CTaskBuffer;

namespace taskbuf {
constexpr u32 Move = 0x1, Draw = 0x2, Owned = 0x100, HitArea = 0x200;
constexpr u32 ForceState1 = 0x400, ForceState2 = 0x800, ForceMode1 = 0x1000;
constexpr u32 CentreX = 0x10000, AlignRight = 0x20000, CentreY = 0x40000, AlignBottom = 0x80000;
constexpr u32 kNameChars = 64;
constexpr u32 kFormatChars = 4095;  // a formatted name before it is cut
}  // namespace taskbuf

// One link of a priority list: doubly linked, unlinked when destroyed.
class CPriorrityLinker {
 public:
  CPriorrityLinker() = default;
  virtual ~CPriorrityLinker() { Remove(); }
  CPriorrityLinker(const CPriorrityLinker&) = delete;
  CPriorrityLinker& operator=(const CPriorrityLinker&) = delete;

  // Takes the link out of its list and places it among the links of
  // `anchor`'s list: ascending priority, after those of equal priority.
  HRESULT Insert(CPriorrityLinker* anchor);
  // Places the link directly ahead of / behind `at` (taking it out first).
  HRESULT InsertBefore(CPriorrityLinker* at);
  HRESULT InsertAfter(CPriorrityLinker* at);
  // Joins the neighbours; the link stands alone afterwards.
  void Remove();
  // The first link of this link's list in pass order.
  CPriorrityLinker* Head();

  i32 priority = -1;
  void* owner = nullptr;
  CPriorrityLinker* next = nullptr;
  CPriorrityLinker* previous = nullptr;
};

template <class T>
class TPriorrityLinker : public CPriorrityLinker {
 public:
  T* Owner() const { return static_cast<T*>(owner); }
};

// A multimap from name to value with cursors. Equal names keep the order
// they were inserted in. Erasing an entry never leaves a cursor on it.
class CTaskNameMap {
 public:
  CTaskNameMap() = default;
  virtual ~CTaskNameMap() = default;

  u32 Count() const { return count_; }
  u32 CountOf(const char16_t* name) const;
  // One element per entry in name order; none and 0 for an empty map.
  HRESULT GetNames(std::unique_ptr<const char16_t*[]>* out, u32* count) const;
  HRESULT GetValues(std::unique_ptr<void*[]>* out, u32* count) const;
  HRESULT Insert(const char16_t* name, void* value);
  void Clear();
  void* EraseCurrent();
  void Erase(const char16_t* name);
  // Erases the entry holding `value` (the first such); false when none does.
  bool EraseValue(void* value);
  void* Find(const char16_t* name);
  void* Peek(const char16_t* name) const;
  void* GetAt(u32 index);
  void* Next();
  void* FindFirst(const char16_t* name);
  void* FindNth(const char16_t* name, u32 n) const;
  void* NextInRange();
  const char16_t* CurrentName() const;
  void* Current() const;

 private:
  using Map = std::multimap<std::u16string, void*>;
  Map::iterator EraseAt(Map::iterator it);

  u32 count_ = 0;
  Map map_;
  Map::iterator begin_ = map_.end();
  Map::iterator range_ = map_.end();
  std::u16string rangeName_;  // the range runs while the cursor's name is this
  bool inRange_ = false;
  Map::iterator current_ = map_.end();
};

template <class T>
class TTaskNameMap : public CTaskNameMap {
 public:
  ~TTaskNameMap() override { Clear(); }
  HRESULT Insert(const char16_t* name, T* value) { return CTaskNameMap::Insert(name, value); }
  T* EraseCurrent() { return static_cast<T*>(CTaskNameMap::EraseCurrent()); }
  T* Find(const char16_t* name) { return static_cast<T*>(CTaskNameMap::Find(name)); }
  T* Peek(const char16_t* name) const { return static_cast<T*>(CTaskNameMap::Peek(name)); }
  T* GetAt(u32 index) { return static_cast<T*>(CTaskNameMap::GetAt(index)); }
  T* Next() { return static_cast<T*>(CTaskNameMap::Next()); }
  T* FindFirst(const char16_t* name) { return static_cast<T*>(CTaskNameMap::FindFirst(name)); }
  T* FindNth(const char16_t* name, u32 n) const { return static_cast<T*>(CTaskNameMap::FindNth(name, n)); }
  T* NextInRange() { return static_cast<T*>(CTaskNameMap::NextInRange()); }
  T* Current() const { return static_cast<T*>(CTaskNameMap::Current()); }
};

// A list of 32-bit values with a cursor.
class CTaskDataList {
 public:
  virtual ~CTaskDataList() = default;
  u32 Count() const { return count_; }
  void Add(u32 value);
  void Clear();
  u32 EraseCurrent();
  u32 GetAt(u32 index);
  u32 Next();
  u32 Current() const;

 private:
  u32 count_ = 0;
  std::list<u32> list_;
  std::list<u32>::iterator begin_ = list_.end();
  std::list<u32>::iterator current_ = list_.end();
};

// A multimap from 32-bit keys to 32-bit values with cursors; an absent
// value reads 0.
class CTaskIntMap {
 public:
  virtual ~CTaskIntMap() = default;
  u32 Count() const { return count_; }
  u32 CountOf(i32 key) const;
  HRESULT GetKeys(std::unique_ptr<i32[]>* out, u32* count) const;
  HRESULT GetValues(std::unique_ptr<u32[]>* out, u32* count) const;
  HRESULT Insert(i32 key, u32 value);
  void Clear();
  u32 EraseCurrent();
  void Erase(i32 key);
  u32 Find(i32 key);
  u32 Peek(i32 key) const;
  u32 GetAt(u32 index);
  u32 Next();
  u32 FindFirst(i32 key);
  u32 FindNth(i32 key, u32 n) const;
  u32 NextInRange();
  u32 Current() const;

 private:
  using Map = std::multimap<i32, u32>;
  Map::iterator EraseAt(Map::iterator it);

  u32 count_ = 0;
  Map map_;
  Map::iterator range_ = map_.end();
  i32 rangeKey_ = 0;
  bool inRange_ = false;
  Map::iterator current_ = map_.end();
};

// Pass callbacks leave their result in *result (0: go on).
using TaskBufferCallback = void (*)(i32* result, CTaskBuffer* node);
// Messages between nodes: message, then three values (b may carry a pointer).
using TaskBufferMessageHandler = i32 (*)(CTaskBuffer* node, i32 message, i32 a, intptr_t b, i32 c);

class CTaskBuffer {
 public:
  CTaskBuffer();
  virtual ~CTaskBuffer();
  CTaskBuffer(const CTaskBuffer&) = delete;
  CTaskBuffer& operator=(const CTaskBuffer&) = delete;

  HRESULT Setup(i32 movePriority, i32 drawPriority, const char16_t* format, ...);
  HRESULT SetName(const char16_t* format, ...);
  HRESULT SetNameV(const char16_t* format, va_list args);
  const char16_t* GetName() const { return name_; }
  HRESULT CopyName(char16_t* out, u32 count) const;

  // Attaching: E_INVALIDARG for null, E_OUTOFMEMORY without room for the
  // child root; a failure leaves the child as it was.
  HRESULT AddChild(CTaskBuffer* child);
  CTaskBuffer* FindChild(const char16_t* name);
  void RemoveChildren(const char16_t* name);
  void DetachChildren(const char16_t* name);
  void RemoveChild(CTaskBuffer* node);
  void ForgetChild(CTaskBuffer* node);
  HRESULT LinkChild(CTaskBuffer* node);
  void Unlink();

  i32 RunMovePass();
  i32 RunDrawPass();
  i32 SendToSelf(i32 message, i32 a, intptr_t b, i32 c);
  i32 SendToChildren(i32 message, i32 a, intptr_t b, i32 c);
  i32 SendToParent(i32 message, i32 a, intptr_t b, i32 c);
  i32 SendToChildrenAndGrandchildren(i32 message, i32 a, intptr_t b, i32 c);
  i32 SendToParentAndGrandparent(i32 message, i32 a, intptr_t b, i32 c);
  void Release();
  i32 RunReleaseCallback();

  HRESULT SetHitArea(CLUICtrl* controller, u16 id, i32 left, i32 top, i32 right, i32 bottom);
  void ClearHitAreas();
  void SetHitAreaPrimary(bool on);
  void SetHitAreaDisabled(bool on);
  bool IsHitAreaState1() const;
  bool IsHitAreaState2() const;
  bool IsHitAreaMode1() const;
  bool IsHitAreaDisabled() const;

  u32 flags = 0;
  TaskBufferCallback moveCallback = nullptr;
  u32 moveUser = 0;
  TPriorrityLinker<CTaskBuffer> moveLink;
  TaskBufferCallback drawCallback = nullptr;
  u32 drawUser = 0;
  TPriorrityLinker<CTaskBuffer> drawLink;
  CTaskBuffer* parent = nullptr;
  TaskBufferCallback releaseCallback = nullptr;
  TaskBufferMessageHandler messageHandler = nullptr;

  CTaskBuffer* ChildRoot() const { return childRoot_; }
  TTaskNameMap<CTaskBuffer>& Children() { return children_; }
  CLUICtrl* HitAreaController() const { return hitCtrl_; }
  CLUIButton* HitAreaItem() const { return hitItem_; }

 private:
  i32 RunPass(bool draw);
  // Children in move order (the anchor left out).
  template <class F>
  i32 EachChild(F f);
  void RemoveNamed(const char16_t* name, bool release);
  void DropChildRootWhenEmpty();

  char16_t name_[taskbuf::kNameChars + 1] = {};
  CTaskBuffer* childRoot_ = nullptr;
  TTaskNameMap<CTaskBuffer> children_;
  CLUICtrl* hitCtrl_ = nullptr;
  CLUIButton* hitItem_ = nullptr;
};

// A plain owned child (flag 0x100) attached to `parent`; null for a null
// format, a failed allocation or a refused attachment.
CTaskBuffer* CreateTaskBufferChild(CTaskBuffer* parent, i32 movePriority, i32 drawPriority, const char16_t* format,
                                   ...);
// Focus got on a hit area: the cursor sound.
HRESULT TaskBufferHitAreaCallback(u16 id, ILUIContainer* container, uintptr_t argument, CTaskBuffer* client);
