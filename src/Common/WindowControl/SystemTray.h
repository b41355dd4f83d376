#pragma once
// The system button row: nine picture buttons beside the message window
// (auto mode, skip mode, backlog, save, load, quick save, quick load,
// settings, hide windows). Each frame the adventure part asks the row which
// command the player gave (SystemTrayHitTest); the row turns clicks, key
// decides and the keys assigned to these commands into the same numbers,
// and offers every command to its parent task first (task message 16 with a
// SystemTrayRequest), which may take it.
//
// Other screens restrict the row through locks: a locking task adds a lock,
// names the buttons it allows and removes the lock when it ends. The row
// also keeps the auto-mode wait countdown and the permission bits of the
// save and load buttons. Its picture, loaded once, also holds the
// auto-save notice.
//
//   LoadSystemTrayImages();
//   SystemTrayCreateParams p{0xFFFFFFFF, 0x6002774, &GsUIF::g_UIFControl, nullptr, 1000, 0xF};
//   CreateSystemTrayTask(&trayCell, advTask, &p);
//   i32 command = 0;
//   SystemTrayHitTest(trayCell, &command, false);   // once a frame
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/UserInterface/UIFControl.h"
#include "Lib/app/Result.h"

class CSTexture;
class CVTexture;

// The numbers the row offers to its parent and reports from its hit test.
namespace traycmd {
constexpr i32 None = 0;
constexpr i32 Taken = 1;          // the pointer is held by a row button, the parent took a command, or a click ended a mode
constexpr i32 AutoMode = 2;
constexpr i32 SkipMode = 3;
constexpr i32 ToggleWindows = 4;  // right click, the show/hide key
constexpr i32 SaveByKey = 7, SaveByClick = 8;
constexpr i32 LoadByKey = 9, LoadByClick = 10;
constexpr i32 QuickSaveByKey = 11, QuickSaveByClick = 12;
constexpr i32 QuickLoadByKey = 13, QuickLoadByClick = 14;
constexpr i32 BacklogByKey = 15, BacklogByClick = 16;  // 16 also for the wheel turned up
constexpr i32 Action200 = 17;
constexpr i32 Action40000000 = 18;
constexpr i32 SettingsByKey = 19, SettingsByClick = 20;
constexpr i32 HideByKey = 21, HideByClick = 22;  // reported without asking the parent
constexpr i32 AutoWaitTick = 23;                 // sent to the parent only
constexpr i32 Navigate = 24;                     // sent to the parent only
}  // namespace traycmd
using SystemTrayCommand = i32;

// Button numbers (also the buttons' item identifiers).
namespace traybutton {
constexpr i32 Auto = 0, Skip = 1, Backlog = 2, Save = 3, Load = 4, QuickSave = 5, QuickLoad = 6, Settings = 7,
              Hide = 8, Count = 9;
}

// Bits of the button state word (a set bit lets the button and its keys
// act) and of the locks' allowed masks. Settings (0x80), show/hide (0x100)
// and 0x200 have no button that enabling by bits could change.
namespace traybit {
constexpr u32 Auto = 0x1, Skip = 0x2, Backlog = 0x4, Save = 0x8, Load = 0x10, QuickSave = 0x20, QuickLoad = 0x40,
              Settings = 0x80, ToggleWindows = 0x100, Extra = 0x200, All = 0x3FF;
}
// The button of a state-word bit, or -1 (0x80, 0x100, 0x200 and others).
i32 SystemTrayButtonBit(u32 bit);

// Permission bits of the creation record and SystemTraySetValue.
namespace traypermit {
constexpr u32 Save = 0x1, Load = 0x2, QuickSave = 0x4, QuickLoad = 0x8, All = 0xF;
}

// The record of task message 16 that the row sends its parent. A command
// request carries {row task, command}; the parent that handles it answers
// nonzero and leaves `answer` at 0 or above (negative: the command failed).
// A navigation request (command 24) carries the direction bit (0x8 up,
// 0x10 down, 0x20 left, 0x40 right) and takes the item the parent offers.
struct SystemTrayRequest {
  CTaskInfo* task = nullptr;
  SystemTrayCommand command = traycmd::None;
  i32 answer = 0;
  u32 direction = 0;
  GsUIF::CItem* item = nullptr;
};

struct SystemTrayCreateParams {
  u32 movePriority = 0;
  u32 drawPriority = 0;
  GsUIF::CControl* control = nullptr;
  GsUIF::CItem* parentItem = nullptr;  // null: the control's root
  u16 rootId = 0;                      // nonzero
  u32 permission = 0;                  // traypermit bits
};

// ---- the shared picture ----
// The row's picture ("SystemTray.wag" of "wnd.arc"): a failure of its entry
// names it, one of the device names no file.
Result LoadSystemTrayImages();
// Ends the auto-save notice first (it draws from the picture); safe when
// nothing is loaded. The adventure part and the shutdown call it.
void ReleaseSystemTrayImages();
void GetSystemTrayTextures(CSTexture** system, CVTexture** video);

// ---- the row ----
HRESULT CreateSystemTrayTask(CTaskInfo** cell, CTaskInfo* parent, const SystemTrayCreateParams* params);
HRESULT SystemTraySuspend(CTaskInfo* task);
HRESULT SystemTrayResume(CTaskInfo* task);
// The frame's command (the input runs at most once a frame). With keepModes
// clear a click may end skip or auto mode.
HRESULT SystemTrayHitTest(CTaskInfo* task, SystemTrayCommand* outCommand, bool keepModes);
// Starts the auto-wait countdown (0 stops it); a null task answers 1.
HRESULT SystemTraySetButtonMask(CTaskInfo* task, u32 milliseconds);
bool SystemTrayIsAutoWaitRunning(CTaskInfo* task);
u32 SystemTrayGetAutoWaitTime(CTaskInfo* task);
bool SystemTrayIsShown(CTaskInfo* task);
HRESULT SystemTraySetEnabled(CTaskInfo* task, bool enabled);
bool SystemTrayIsDisabled(CTaskInfo* task);
// The last button clicked or decided and not yet taken (-1 none), cleared.
i32 SystemTrayTakeClickedButton(CTaskInfo* task);
bool SystemTrayHasFocus(CTaskInfo* task);
HRESULT SystemTraySetSkipEnabled(CTaskInfo* task, bool enabled);
bool SystemTrayIsSkipEnabled(CTaskInfo* task);
// The first usable button from the left (button 0 up) or the right (8 down).
GsUIF::CItem* SystemTrayGetEdgeButton(CTaskInfo* task, bool fromLeft);
// Locks: a lock blocks nothing until its allowed bits are set. A locker
// whose lock the row still holds when the row's work is released gets task
// message kTrayMsgRowReleased (parameter: the row task) and must not call
// into the row afterwards.
constexpr u32 kTrayMsgRowReleased = 0x5452;
HRESULT SystemTrayAddLock(CTaskInfo* task, CTaskInfo* locker);
HRESULT SystemTrayRemoveLock(CTaskInfo* task, CTaskInfo* locker);
HRESULT SystemTraySetLockMask(CTaskInfo* task, CTaskInfo* locker, u32 allowed);
HRESULT SystemTrayCancelHideDelay(CTaskInfo* task);
// The permission bits: drawn at once, enabling from the next change of buttons.
HRESULT SystemTraySetValue(CTaskInfo* task, u32 permission);
HRESULT SystemTraySetButtons(CTaskInfo* task, u32 values);

// ---- procedures ----
TaskResult SystemTrayMainProc(CTaskInfo* task);
TaskResult SystemTrayDrawProc(CTaskInfo* task);
int SystemTrayMessageProc(CTaskInfo* task, u32 message, uintptr_t parameter);
i32 SystemTrayRootItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
