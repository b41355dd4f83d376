#pragma once
// The work of the system button row's task: its items, the state of each
// button, the frame's input cache, the button state word with its locks and
// permission bits, the auto-wait countdown and the sprite batch it draws
// with. The free functions of SystemTray.h reach it through the task.
#include <map>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/WindowControl/SystemTray.h"

class CTWork_SystemTray : public ITaskWork {
 public:
  // Origin of the row from creation on; the root item stands at origin + (542, 226).
  static constexpr i32 kOriginX = 0, kOriginY = 465;
  static constexpr i32 kRootOffsetX = 542, kRootOffsetY = 226;
  static constexpr i32 kRootWidth = 1200, kRootHeight = 41;

  struct Button {
    GsUIF::CItem* item = nullptr;
    u32 state = 0;  // bits 0-1 visual state (0 normal, 1 focused, 2 pressed), bit 2 on mark
  };

  CTWork_SystemTray() = default;
  ~CTWork_SystemTray() override;

  HRESULT Init(CTaskInfo* task, GsUIF::CControl* control, GsUIF::CItem* parentItem, u16 rootId, u32 permission);
  HRESULT CreateItems(GsUIF::CItem* parentItem);
  // The frame's input; the command found goes to `out`.
  HRESULT ProcessInput(u32 elapsedMs, SystemTrayCommand* out);
  // Offers a command to the parent: 1 when taken, else the command.
  HRESULT SendCommand(SystemTrayCommand command, SystemTrayCommand* out);
  void SetButtons(u32 values, u32 changeMask);
  void SetInputActive(bool active);
  void UpdateLocks();
  HRESULT DrawButtons();
  // The input of the frame once, with the mode release of a click.
  HRESULT RunFrameInput(bool keepModes, SystemTrayCommand* out);
  i32 RootItemEvent(GsUIF::CItem* item, u32 message, void* param);
  GsUIF::CItem* EdgeButton(bool fromLeft) const;

  CTaskInfo* task = nullptr;
  GsUIF::CControl* control = nullptr;
  u16 rootId = 0;
  i32 originX = kOriginX, originY = kOriginY;
  Button buttons[traybutton::Count];
  GsUIF::CItem* root = nullptr;
  i32 focusedButton = -1;
  i32 decidedButton = -1;
  bool decidedByPointer = false;
  bool processed = false;
  SystemTrayCommand cachedCommand = traycmd::None;
  u32 buttonState = traybit::All;
  u32 autoWait = 0;
  std::map<CTaskInfo*, u32> locks;  // locking task -> blocked bits
  u32 blocked = 0;
  bool disabled = false;
  u32 permission = 0;
  CGsSprite batch;

 private:
  void ReleaseItems();
  bool Allowed(i32 button) const;
  void SetVisual(i32 button, u32 visual);
};

HRESULT GetSystemTrayWork(CTaskInfo* task, CTWork_SystemTray** out);
