#pragma once
// A dialog: a template made live. It owns its controls and its child dialogs
// (the pages of a property sheet), delivers messages to its procedure, keeps
// timers on the host's clock, and turns user input (clicks, keys, typing,
// selection, scrolling, hovering) into the messages a classic dialog
// procedure expects, with keyboard navigation: Tab and Shift+Tab between
// controls, arrows within a radio group and inside lists, Enter for the
// default button, Esc for Cancel (id 2), Alt+letter for mnemonics.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Msg.h"
#include "platform/ui/Template.h"
#include "platform/ui/Window.h"

namespace plat::ui {

class Host;

// Classic answers, also the ids of the standard buttons.
namespace answer {
constexpr int Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
// A modal dialog that could not go on (its loop failed, most often for want
// of memory): it is gone, and nobody answered it.
constexpr int Failed = -1;
}

class Dialog : public Window {
 public:
  Dialog(Host* host, Dialog* parent, const DialogTemplate& tpl, DialogProc proc, intptr_t param);
  ~Dialog() override;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Sends Init (once). The host calls it after placing the dialog.
  void Start();
  // Init has returned (a box shown from Init runs while it has not).
  bool Initialised() const { return initialised_; }

  int ResourceId() const { return resourceId_; }
  Host* GetHost() const { return host_; }
  Dialog* Parent() const { return parent_; }
  int FontPoints() const { return fontPoints_; }
  const std::u16string& FontFace() const { return fontFace_; }

  // Controls. A missing id answers the null control.
  Control& Item(int id);
  const Control& Item(int id) const;
  bool HasItem(int id) const;
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  // Adds a control at run time (pixels); answers it, or the null control when the id is taken.
  Control& AddControl(const ControlRow& row, const Rect& px);
  // Removes a control (its hook sees Destroy first).
  bool RemoveControl(int id);
  void Hook(int id, ControlHook hook);
  // The hook a control has now (empty: none), for a hook that passes on what it does not take.
  ControlHook HookOf(int id) const;

  // Window state.
  const std::u16string& Caption() const { return caption_; }
  void SetCaption(std::u16string_view caption) { caption_ = caption; }
  // Place and size in pixels: screen coordinates for a top-level dialog,
  // the parent's client coordinates for a child.
  const Rect& Bounds() const { return bounds_; }
  void SetBounds(const Rect& r) { bounds_ = r; }
  void MoveTo(i32 x, i32 y);
  Size ClientSize() const { return {bounds_.Width(), bounds_.Height()}; }
  bool Visible() const { return visible_; }
  void Show(bool visible) { visible_ = visible; }
  bool Maximised() const { return maximised_; }
  void SetMaximised(bool m) { maximised_ = m; }
  bool Minimised() const { return minimised_; }
  void SetMinimised(bool m) { minimised_ = m; }

  // As a window: the rectangle in screen coordinates (a child's is its
  // parent's client origin plus its own place).
  Rect WindowRect() const override;
  void SetWindowRect(const Rect& r) override;
  Window* ParentWindow() const override { return parent_; }
  bool IsMinimised() const override { return minimised_; }
  void Restore() override { minimised_ = false; }

  intptr_t UserData() const { return userData_; }
  void SetUserData(intptr_t v) { userData_ = v; }
  // A second slot, for the value a page's owner stores beside the dialog's own.
  intptr_t PageData() const { return pageData_; }
  void SetPageData(intptr_t v) { pageData_ = v; }

  // Timers run on the host's clock; setting an id again restarts it.
  void SetTimer(int id, u32 intervalMs);
  void KillTimer(int id);
  bool HasTimer(int id) const;
  // Fires the timers that are due at `nowMs` (each at most once per call), children too.
  // True when a timer of the dialog or of a child was due (and sent).
  bool RunTimers(u32 nowMs);

  // Life.
  void End(intptr_t result);  // modal: ends the host's loop with the result
  bool Ended() const { return ended_; }
  intptr_t Result() const { return result_; }
  void Close();  // modeless: asks the host to destroy it
  bool CloseRequested() const { return closeRequested_; }
  bool Destroyed() const { return destroyed_; }
  // Sends Destroy to this dialog and then to its children, once.
  void Destroy();

  // Child dialogs (pages), placed in this dialog's client coordinates.
  Dialog* CreateChild(const DialogTemplate& tpl, DialogProc proc, intptr_t param, const Rect& px);
  void DestroyChild(Dialog* child);
  std::vector<Dialog*> Children() const;

  // Messages.
  intptr_t Send(const Msg& m);
  // Sends a message through a control's hook first (the hook may answer it).
  intptr_t SendToControl(Control& c, const Msg& m, bool* handled = nullptr);

  // ---- input, as a user gives it -------------------------------------------------
  // Each answers false when the control is missing, hidden or disabled.
  bool Click(int id);
  bool SelectItem(int id, int index);            // combo item, list row or tree item handle
  bool ClickCell(int id, int row, int sub);      // list view cell
  bool DoubleClickCell(int id, int row, int sub);  // list view cell: a click, then DblClick
  bool SetTreeCheck(int id, TreeItem item, bool checked);
  bool ScrollTo(int id, int code, int pos);      // track bar
  bool TypeText(int id, std::u16string_view text);  // replaces an edit's text, within its limit
  // A key pressed (mods: mod:: bits, mod::Repeat while it repeats) and released.
  void Key(u32 vk, u32 mods = 0);
  void KeyUp(u32 vk, u32 mods = 0);
  void Char(char16_t c);
  void Hover(int id);  // the pointer is over control `id` (0: over no control)
  void UserClose();    // the close box
  // Sends Activate (the host does, when the dialog gains or loses the top).
  void Activate(bool active);

  // Drop-down lists. Opening one focuses it and closes any other; one list
  // is open at a time in a dialog and its pages. Answers false when the
  // control is no visible, enabled drop-down.
  bool DropDown(int id, bool open = true);
  // The drop-down whose list is open, or null.
  Control* DroppedCombo();
  // The item the pointer is over in the open list (-1: none).
  void HotDropItem(int index);
  // Chooses an item of the open list (Command SelChange when the selection
  // changes) and closes it; -1 closes it unchanged.
  void PickDropItem(int index);
  // The open list in this top-level dialog's client pixels (empty: none open),
  // and the item at a point of it (-1: none).
  Rect DropListRect();
  int DropItemAt(Point clientPt);
  // Where a control's place starts in this top-level dialog's client area.
  Point OriginInRoot(const Control& c) const;

  // The window menu of the title bar (a top-level dialog's): the items the
  // dialog appended, each sending SysCommand with its id when chosen; id 0
  // is a separator. The host opens it from the title bar's left corner or
  // with Alt+Space; while it is open it takes the mouse and the keys (arrows,
  // Enter, Esc). Answers false when there is nothing to open.
  struct MenuItem {
    int id;
    std::u16string text;
  };
  void AppendSystemMenu(int id, std::u16string_view text);
  const std::vector<MenuItem>& SystemMenu() const { return systemMenu_; }
  bool OpenSystemMenu();
  bool SystemMenuOpen() const { return menuOpen_; }
  int SystemMenuHot() const { return menuHot_; }
  void HotSystemMenuItem(int index);
  // Closes the menu and, for an item (not a separator), sends its SysCommand; -1 only closes it.
  void PickSystemMenuItem(int index);
  // Chooses the item `id` as a user does; false when the menu has no such item.
  bool ChooseSystemMenu(int id);
  // The open menu in client pixels (it lies over the client's top-left
  // corner, under the title bar), and the item at a point of it (-1: none).
  Rect SystemMenuRect() const;
  int SystemMenuItemAt(Point clientPt) const;
  static constexpr i32 kMenuRowHeight = 20, kMenuSeparatorHeight = 8;

  // Focus: the control Tab and the keys act on (in this dialog or a child).
  Control* Focus() const;
  bool SetFocus(int id);
  bool SetFocus(Control* c);
  // The button Enter presses: the one with the Default flag, else id 1.
  Control* DefaultButton();
  // Finds the focusable controls of this dialog and its children in Tab order.
  std::vector<Control*> TabOrder();
  // The control under a point of the client area (children searched first), or null.
  Control* ControlAt(Point clientPt);

 private:
  Dialog* Root();
  void MoveFocus(bool back);
  void MoveInGroup(Control* c, int step);
  bool ActivateMnemonic(char16_t c);
  bool Press(Control& c);
  bool KeyIntoControl(Control& c, u32 vk, u32 mods);
  bool KeyIntoDropList(Control& c, u32 vk, u32 mods);
  void CloseDropList();
  void SelectTree(Control& c, TreeItem item);

  Host* host_;
  Dialog* parent_;
  DialogProc proc_;
  intptr_t param_;
  int resourceId_;
  int fontPoints_;
  std::u16string fontFace_;
  std::u16string caption_;
  Rect bounds_;
  bool visible_ = true;
  bool maximised_ = false;
  bool minimised_ = false;
  bool started_ = false;
  bool initialised_ = false;
  bool ended_ = false;
  bool closeRequested_ = false;
  bool destroyed_ = false;
  intptr_t result_ = 0;
  intptr_t userData_ = 0;
  intptr_t pageData_ = 0;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<Dialog>> children_;
  std::vector<std::unique_ptr<Dialog>> finished_;  // destroyed children, freed with the dialog
  std::vector<std::unique_ptr<Control>> removed_;  // removed controls, likewise
  struct Timer {
    int id;
    u32 interval;
    u32 last;
    bool armed;
  };
  std::vector<Timer> timers_;
  Control* focus_ = nullptr;
  Control* hover_ = nullptr;
  Control* dropped_ = nullptr;  // the open drop-down list (top-level dialog only)
  std::vector<MenuItem> systemMenu_;
  bool menuOpen_ = false;
  int menuHot_ = -1;
  bool KeyIntoSystemMenu(u32 vk);
  Control null_;
};

}  // namespace plat::ui
