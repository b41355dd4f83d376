#pragma once
// The popup menu: a task that shows a CMenu as a cascading menu at a point,
// sub-menus opening beside the entry that owns them, driven by the mouse
// (press, drag, release), the keys and the pad through the item toolkit.
// Each entry is an item of the toolkit; the pictures come from one shared
// texture ("MenuBase.png" in "wnd.arc"). When an entry is chosen or the menu
// is dismissed, the parent task gets task message 16 and the menu ends.
//
// Message 16 records (PopupMenuResult): {menu task, 0, command} when the
// menu closes (command 0: nothing chosen); {menu task, 1, kind} when the
// player dismisses it (kind 1 a click elsewhere or cancel, 2 a right click):
// the parent answers 0 to let it close, nonzero to keep it open.
#include <memory>
#include <vector>

#include "Common/Menu/Menu.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/UserInterface/UIFControl.h"
#include "Lib/app/Result.h"

class CVTexture;

namespace GsMenu {

struct PopupMenuParams {
  i32 x = 0, y = 0;  // top-left corner of the first column
  GsUIF::CControl* control = nullptr;
  GsUIF::CItem* parentItem = nullptr;  // null: the control's root
  u16 rootId = 0;
  u32 movePriority = 0, drawPriority = 0;
  u8 focusFirst = 0;   // the first entry takes the focus at once (opened from the keys)
  u8 noLock = 0;       // the screens below keep answering
  u8 rightButton = 0;  // the right click chooses like the left
  CMenu* menu = nullptr;
};

// One picture of the look: size, an image position per display state
// (normal, highlighted, pressed, disabled, four unused), its place inside the
// entry and its blend slot.
struct PopupPart {
  i32 width = 0, height = 0;
  Point image[8] = {};
  i32 x = 0, y = 0;
  u32 blendSlot = 0;
};

struct PopupMenuLook {
  CVTexture* texture = nullptr;
  i32 entryWidth = 0, entryHeight = 0;
  Point entryImage[8] = {};
  Point disabledHighlightImage;
  i32 separatorWidth = 0, separatorHeight = 0;
  Point separatorImage;
  PopupPart arrow, arrowBox, check, checkBox;
  i32 spacing = 0;
};
// The look of the shared texture.
PopupMenuLook DefaultPopupMenuLook(CVTexture* texture);

// The record of every item of the menu (its owner word 10).
struct PopupEntry {
  u32 depth = 0;
  MenuItem entry;  // frame bars and separators carry the separator flag
  u32 displayState = 0;  // 0 normal, 1 highlighted, 2 pressed, 3 disabled
  GsUIF::CItem* container = nullptr;  // the item that opened this column
  GsUIF::CItem* firstEntry = nullptr;  // of its sub-column (the root: of the top column)
  GsUIF::CItem* lastEntry = nullptr;
};

struct PopupMenuResult {
  CTaskInfo* task = nullptr;
  u32 kind = 0;   // 0 closed, 1 dismissal asked
  u32 value = 0;  // the command, or the dismissal kind
};

constexpr u32 kMaxOpenColumns = 20;

class CTWork_PopupMenu : public ITaskWork {
 public:
  CTWork_PopupMenu() = default;
  ~CTWork_PopupMenu() override;

  HRESULT Start(CTaskInfo* task, const PopupMenuParams* params, const PopupMenuLook* look);
  void Close(u32 command);
  TaskResult Move();
  HRESULT Draw();

  GsUIF::CItem* RootItem() const { return root_; }
  u32 OpenColumns() const { return openColumns_; }
  u32 CurrentDepth() const { return depth_; }
  bool IsClosed() const { return closed_; }
  static PopupEntry* EntryOf(const GsUIF::CItem* item) {
    return item ? reinterpret_cast<PopupEntry*>(item->Layout().owner10) : nullptr;
  }

 private:
  static i32 MenuProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
  i32 OnNotice(const GsUIF::ItemNotice& n);
  PopupEntry* NewEntry();
  HRESULT CreateEntryItem(GsUIF::CItem** out, const char16_t* cls, u16 id, u32 flags, i32 x, i32 y, i32 w, i32 h,
                          u32 up, u32 down, u32 left, u32 right, PopupEntry* record);
  HRESULT BuildColumn(const CMenu* menu, GsUIF::CItem* container, u32 back, u32 base, u32 depth, i32 left, i32 right,
                      i32 top, u32* used);
  void ShowColumn(GsUIF::CItem* container, bool show);
  void OpenSubColumn(GsUIF::CItem* container);
  void CloseColumnsBelow(u32 depth);
  void ReleaseItems();
  HRESULT DrawItem(GsUIF::CItem* item);

  PopupMenuLook look_;
  CTaskInfo* task_ = nullptr;
  GsUIF::CControl* control_ = nullptr;
  GsUIF::CItem* root_ = nullptr;
  std::vector<std::unique_ptr<PopupEntry>> records_;
  Rect bounds_;
  GsUIF::CItem* openStack_[kMaxOpenColumns + 1] = {};
  u32 openColumns_ = 0;
  u32 depth_ = 0;
  bool pointed_ = false, armed_ = false, rightArmed_ = false, noLock_ = false, rightButton_ = false;
  bool locked_ = false;
  bool closed_ = false;
  bool focusFlag_ = false;
  u32 clickMask_ = 0x1;
};

// The shared picture ("MenuBase.png" of "wnd.arc"), read by the first menu
// shown (or here ahead of it): a failure of its entry names it, one of the
// device names no file.
Result LoadPopupMenuImages();
void ReleasePopupMenuImages();
CVTexture* PopupMenuTexture();
// Fails with the shared picture's failure when it could not be read.
Result ShowPopupMenu(CTaskInfo** cell, CTaskInfo* parent, const PopupMenuParams* params);
bool IsPopupMenuTask(const CTaskInfo* task);
bool IsPopupMenuDone(const CTaskInfo* task);
void ClosePopupMenu(CTaskInfo* task);

}  // namespace GsMenu
