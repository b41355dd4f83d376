#pragma once
// The hub of the item toolkit. The program has one control (g_UIFControl),
// which owns a tree of items whose root covers the 1280x720 screen, knows
// which item has the focus, and once per frame, before the move pass, hands
// that frame's input to the items. Two input-lock counters decide which items
// answer: a screen pushed over another raises the general counter, so only
// the items made for the new screen (their focus group is the new count) are
// in an active focus group; a question that must answer above everything
// takes the lock key, and while the key exists only keyed items answer.
//
// The toolkit draws nothing: items are geometry, state and an event
// procedure; screens draw their own buttons from what the items report.
// Main thread only.
#include <vector>

#include "Common/UserInterface/UIFEvent.h"
#include "Common/UserInterface/UIFItem.h"
#include "Lib/app/DebugHierarchy.h"
#include "platform/base/Types.h"

class CInputPlus;

namespace GsUIF {

// Observer of every event delivery; its answer is ignored.
using ControlHookProc = i32 (*)(CItem* item, u32 message, void* param, uintptr_t hookWord);

// An item class: its name and default event procedure.
struct ItemClass {
  const char16_t* name;
  ItemProc proc;
};
// The class of that exact name, or null (also for a null name).
const ItemClass* FindItemClass(const char16_t* name);

// HRESULTs of the toolkit.
constexpr HRESULT kHrNotFound = hr::FromWin32(1168);           // 0x80070490: no such class
constexpr HRESULT kHrDuplicateId = hr::FromWin32(5010);        // 0x80071392: identifier taken
constexpr HRESULT kHrPending = static_cast<HRESULT>(0x8000000Au);  // a lock key exists already

constexpr i32 kScreenWidth = 1280;
constexpr i32 kScreenHeight = 720;

// The lock key: a unique token; null stands for the general counter.
using LockKey = const void*;

class CControl : public CDebugHierarchy {
 public:
  CControl() = default;
  ~CControl() override;
  CControl(const CControl&) = delete;
  CControl& operator=(const CControl&) = delete;

  // Deletes the tree and the key and makes a new root; the counters stay.
  bool Initialize();
  void Release();

  HRESULT CreateItem(CItem** out, CItem* parent, const char16_t* className, const ItemLayout* layout, void* data);
  HRESULT AttachItem(CItem* parent, CItem* item);
  bool DestroyItem(CItem* item);
  void DestroyAllItems();
  CItem* GetRootItem() const { return root_; }
  CItem* GetFocusedItem() const { return focus_; }
  bool IsItemOfControl(const CItem* item) const;

  bool SetFocus(CItem* item, bool byPointer);
  bool CaptureInput(CItem* item);
  bool ReleaseCapture(CItem* item);
  bool IsCaptured() const { return capture_ != 0; }
  void Invalidate() { reevaluate_ = 1; }
  bool IsInvalidated() const { return reevaluate_ != 0; }

  // ---- input locks ----
  i32 GetLockCount(bool keyed) const { return keyed ? keyedLock_ : generalLock_; }
  bool LockInput(LockKey key);
  bool UnlockInput(LockKey key);
  void SetLockCount(i32 value, bool keyed);
  HRESULT CreateLockKey(LockKey* out);
  HRESULT ReleaseLockKey(LockKey key);
  bool HasLockKey() const { return lockKey_ != nullptr; }
  bool IsFocusGroupActive(i32 group, bool keyed) const;
  // An item going away is no longer one whose focus a lock holds.
  void ForgetItem(const CItem* item);

  CItem* FindItemAt(CItem* start, i32 x, i32 y, u32 depth);
  // The frame's dispatch; `wheelNotches` is the frame's wheel cell.
  bool ProcessInput(const CInputPlus* input, const i32* wheelNotches, u32 unused, bool cursorMoving);

  bool SetHook(ControlHookProc hook, uintptr_t hookWord);
  void CallHook(CItem* item, u32 message, void* param);

  // Outlines of every item of the tree on a canvas.
  bool DebugDrawItems(DebugCanvas* canvas);

 private:
  void DeleteTree();
  void DropFocusOutsideGroups();
  // The focus the keyed lock (the quit question) took from an item is the
  // item's again once its group answers again (the screen under the
  // question gets back the button it had lit), unless another item has
  // taken the focus meanwhile.
  void GiveBackHeldFocus();

  ControlHookProc hook_ = nullptr;
  uintptr_t hookWord_ = 0;
  CItem* root_ = nullptr;
  CItem* focus_ = nullptr;
  u8 capture_ = 0;
  u8 reevaluate_ = 0;
  // Set when the quit question's layer ends: the next frame lights the item
  // under a pointer that has not moved (the button the player just clicked
  // the quit question away over), but keeps the focus given back when the
  // pointer is over nothing.
  u8 pointerRecheck_ = 0;
  i32 generalLock_ = 0;
  i32 keyedLock_ = 0;
  u32* lockKey_ = nullptr;
  // Items whose focus the keyed lock took, the latest last.
  std::vector<CItem*> heldFocus_;
};

// Makes an "Item" of the whole screen with the usual navigation words.
HRESULT CreatePlainItem(CItem** out, CControl* control, CItem* parent, u16 id, uintptr_t owner10, uintptr_t owner11,
                        ItemProc proc, void* userData, u32 flags);

// A record screens keep to remember an item identifier (-1: none); while
// locked, Set and Reset change nothing.
class CItemFocus {
 public:
  CItemFocus() = default;
  virtual ~CItemFocus() = default;
  void Set(u16 id) {
    if (!locked_) index_ = id;
  }
  void Reset() {
    if (!locked_) index_ = -1;
  }
  bool IsSimple() const { return index_ <= 0xFFFF && index_ >= 0; }
  u16 GetKey() const { return static_cast<u16>(index_); }
  void SetHandled() { locked_ = 1; }
  void ClearResult() { locked_ = 0; }
  bool IsLocked() const { return locked_ != 0; }
  i32 Index() const { return index_; }

 private:
  i32 index_ = -1;
  u8 locked_ = 0;
};

// The program's one control.
extern CControl g_UIFControl;

// Program-wide flags of the UI controls: a screen sets the mouse-mode flag
// instead of focusing an item when the last decision came from the mouse;
// while the cancel-block flag is set, screens take no cancel input.
extern u8 g_MouseModeFlag;
extern u8 g_CancelBlockFlag;

}  // namespace GsUIF
