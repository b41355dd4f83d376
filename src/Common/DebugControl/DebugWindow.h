#pragma once
// The developer's tool windows: a list window whose rows show cells that can
// be edited in place, and a log window with named pages of lines. Each is a
// modeless dialog on the current dialog host, titled with its class name,
// owned by another window that hears of it through an owner message, and
// keeps its place, size and column layout in "dbw-<class>.ini" in the save
// folder (DebugWindowIni.h). Nothing in the game opens them.
//
// Rows: the last row of a list is always an empty one; rows are inserted at
// a place or in front of it, and a list that already holds more rows than
// its limit loses its first row first. Every value stored with a row is
// handed back (CDebugListWindow::OnReleaseRowData) when its row goes.
#include <cstdarg>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/DebugControl/DebugWindowIni.h"
#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"

struct TooltipWindow;

namespace dbgwnd {
constexpr u32 kNoOwnerMessage = 0xFFFFFFFFu;
constexpr int kDefaultRowLimit = 512;
constexpr u32 kTimerId = 1;
constexpr size_t kCellTextChars = 2048;  // a cell's formatted text, with the terminator
constexpr size_t kEditTextChars = 1024;  // the text an edit starts with
// Messages the windows take besides the dialog's own: WM_APP places the
// header tooltips again, 0x8001 saves the settings.
constexpr int kPlaceTooltipsMessage = 0x8000;
constexpr int kSaveSettingsMessage = 0x8001;
// The show commands of Show.
constexpr int kHide = 0, kShowNormal = 1, kShowNoActivate = 4, kShow = 5;
// Ids of the controls.
constexpr int kListId = 1000;      // the list window's list
constexpr int kPageListId = 1000;  // the log window's page list
constexpr int kFirstPageId = 1001; // the log window's pages' lists
// A negative width asks for the columns' widths plus the frame, the edges and
// a vertical scroll bar.
constexpr i32 kFrameWidth = 4, kEdgeWidth = 2, kScrollBarWidth = 17;
constexpr i32 kPageListHeight = 22;
}  // namespace dbgwnd

// The window a debug window belongs to: it is told of the debug window
// through the owner message and gets the focus back when the window closes.
class IDebugWindowOwner {
 public:
  virtual ~IDebugWindowOwner() = default;
  // Queued for the owner's own loop.
  virtual void PostOwnerMessage(u32 message) = 0;
  // Handled before the call returns.
  virtual void SendOwnerMessage(u32 message) = 0;
  virtual bool HasKeyboardFocus() const = 0;
  virtual void TakeFocus() = 0;
};

// The main window as owner: its messages go to the program queue (the main
// window's procedure takes the ones it knows from there, so a sent message
// is queued too), and it has the keys while it is active.
IDebugWindowOwner* MainWindowDebugOwner();

struct DebugListColumn {
  std::u16string title;
  int width = 60;
  int align = 0;        // 0 left, 1 right, 2 centre
  std::u16string tip;   // the header's tooltip (empty: the title)
};

// What a window is made with; OnCreate receives it.
struct DebugWindowCreateParams {
  IDebugWindowOwner* owner = nullptr;
  i32 width = 0;   // negative: fit the columns
  i32 height = 0;
  std::u16string className;
  std::vector<DebugListColumn> columns;
  intptr_t value = 0;
  u32 ownerMessage = dbgwnd::kNoOwnerMessage;
  u32 timerPeriod = 0;
};

class IDebugWindow;
// The predicate of SetCallback; nothing asks it.
using DebugWindowCallback = bool (*)(IDebugWindow* window, intptr_t value);

class IDebugWindow {
 public:
  virtual ~IDebugWindow();
  // The interface's second operation: neither window gives it a behaviour
  // of its own; it answers E_NOTIMPL.
  virtual HRESULT Unimplemented();
  // Destroys the window and unregisters its class.
  virtual void Destroy() = 0;
  // Shows or hides (dbgwnd::kHide ...); hiding saves the settings first.
  // Answers whether the window was visible before.
  virtual bool Show(int showCommand) = 0;
  virtual bool IsVisible() const = 0;
  // Hides a visible window, shows a hidden one without taking the focus.
  virtual void Toggle() = 0;
  virtual plat::ui::Dialog* GetWindow() const = 0;
  virtual void SetCallback(DebugWindowCallback callback, intptr_t value) = 0;
};

// What both windows share: the registered class, the dialog, the owner, its
// message and timer, showing and hiding, the settings file and the rows of
// the list the operations act on.
class CDebugWindowFrame {
 public:
  CDebugWindowFrame() = default;
  virtual ~CDebugWindowFrame();
  CDebugWindowFrame(const CDebugWindowFrame&) = delete;
  CDebugWindowFrame& operator=(const CDebugWindowFrame&) = delete;

  // ---- rows of the list written to ----
  // Inserts a row with a stored value at `at`, or in front of the empty row
  // when `at` is negative or past it; answers its index, -1 without a list.
  int InsertRow(int at = -1, intptr_t value = 0, bool scrollIntoView = false);
  // Deletes a row (not the empty one), its value released first.
  bool DeleteRow(int row);
  // Sets a cell to a printf-style text of at most 2048 characters; a text
  // equal to the cell's is not set again (answers true).
  bool SetCellText(int row, int column, const char16_t* format, ...);
  bool SetCellTextV(int row, int column, bool evenWhenEqual, const char16_t* format, va_list args);
  bool SetRowValue(int row, intptr_t value);
  intptr_t GetRowValue(int row) const;
  // The rows, the empty one not counted.
  int GetRowCount() const;
  // Deletes every row (values released); one empty row remains.
  void ClearRows();
  int GetRowLimit() const { return rowLimit_; }
  void SetRowLimit(int limit) { rowLimit_ = limit; }

  // ---- the window side: the first five operations, alike in both windows ----
  // Routes the dialog's messages to the operations below and to the
  // handling both windows share.
  virtual intptr_t WindowProc(const plat::ui::Msg& m);
  virtual bool OnCreate(plat::ui::Dialog* window, const DebugWindowCreateParams* create) = 0;
  virtual void OnDestroy() = 0;
  // Both answer false here: not handled.
  virtual bool OnNotify(const plat::ui::Msg& m, intptr_t* result);
  virtual bool OnCommand(plat::ui::Control* control, int id, int code, intptr_t* result);

  // ---- settings file ----
  // Builds the name from the class name, remembers it and applies the
  // stored layout; a missing or broken file leaves the layout as it is.
  HRESULT LoadSettings();
  // Writes the layout under the remembered name.
  HRESULT SaveSettings();
  const std::u16string& IniFileName() const { return iniName_; }

 protected:
  HRESULT OpenFrame(const DebugWindowCreateParams& params);
  void CloseFrame();
  bool ShowFrame(int showCommand);
  bool FrameVisible() const;
  void ToggleFrame();
  // The messages both windows handle alike; true when `m` was one of them.
  bool FrameMessage(const plat::ui::Msg& m, intptr_t* result);
  plat::ui::Dialog* FrameDialog() const { return dialog_; }
  bool Shown() const { return shown_; }
  const DebugWindowCreateParams& Params() const { return params_; }
  void SetCallbackValue(DebugWindowCallback callback, intptr_t value);
  // Queues a message (kind User) for the window's own procedure, delivered
  // at the host's next turn.
  void PostToSelf(int message);

  // What each window does itself: fits its controls to the client area,
  // handles a notice OnNotify left, and takes messages of its own (kind User).
  virtual void FitToClient() = 0;
  virtual bool OnWindowNotice(const plat::ui::Msg&, intptr_t*) { return false; }
  virtual bool OnOwnMessage(int) { return false; }
  // The list the row operations act on and its row limit, and the list
  // whose layout the settings hold (null: none).
  virtual plat::ui::Control* RowList() const = 0;
  virtual int RowListLimit() const { return rowLimit_; }
  virtual plat::ui::Control* LayoutList() const { return RowList(); }
  virtual void ReleaseRowValue(intptr_t) {}
  // After a layout was loaded into the list.
  virtual void LayoutApplied() {}
  // Releases every row's value of a list (its destruction or clearing).
  void ReleaseAllRows(plat::ui::Control* list);
  // The columns, one empty row, into a new list.
  void FillNewList(plat::ui::Control& list) const;

 private:
  static intptr_t BoundProc(plat::ui::Dialog& d, const plat::ui::Msg& m);
  void Unbind();
  void DeliverPosted();
  DebugWindowCreateParams params_;
  plat::ui::Dialog* dialog_ = nullptr;
  std::vector<int> posted_;
  bool registered_ = false;
  bool shown_ = false;
  int rowLimit_ = dbgwnd::kDefaultRowLimit;
  std::u16string iniName_;
  DebugWindowCallback callback_ = nullptr;
  intptr_t callbackValue_ = 0;
};

// The list window's window side. Its operations are the window procedure's
// parts, each replaceable by a derived class.
class CDebugListWindow : public CDebugWindowFrame {
 public:
  CDebugListWindow();
  ~CDebugListWindow() override;

  // Makes the window (nothing without an owner or a class name; a class
  // name that is registered already is refused).
  HRESULT Create(const DebugWindowCreateParams& params);

  bool OnCreate(plat::ui::Dialog* window, const DebugWindowCreateParams* create) override;
  void OnDestroy() override;
  virtual bool CanEditCell(int row, int column);
  virtual bool OnBeginEdit(int row, int column, plat::ui::Control* edit);
  virtual bool OnEndEdit(int row, int column, const std::u16string& text);
  virtual void OnReleaseRowData(intptr_t value);
  virtual void DestroyWindowAndClass();

  plat::ui::Control* GetList() const { return RowList(); }
  const TooltipWindow* GetTooltips() const { return tooltips_.get(); }

 protected:
  plat::ui::Control* RowList() const override;
  void ReleaseRowValue(intptr_t value) override { OnReleaseRowData(value); }
  void LayoutApplied() override { PlaceTooltips(); }
  void FitToClient() override;
  // Clicks, cell edits, and the header's drags, which place the tooltips again.
  bool OnWindowNotice(const plat::ui::Msg& m, intptr_t* result) override;
  bool OnOwnMessage(int id) override;

 private:
  void PlaceTooltips();
  std::unique_ptr<TooltipWindow> tooltips_;
  int clickRow_ = -1;
  int clickColumn_ = -1;
};

// The list window with the interface.
class CDbgWndBase : public CDebugListWindow, public virtual IDebugWindow {
 public:
  CDbgWndBase() = default;
  ~CDbgWndBase() override;
  void Destroy() override;
  bool Show(int showCommand) override;
  bool IsVisible() const override;
  void Toggle() override;
  plat::ui::Dialog* GetWindow() const override { return FrameDialog(); }
  void SetCallback(DebugWindowCallback callback, intptr_t value) override { SetCallbackValue(callback, value); }
};

// One page of the log window: its name, its row limit and its list.
struct CDebugMultiPageLogWindowPage {
  std::u16string name;
  int rowLimit = dbgwnd::kDefaultRowLimit;
  int listId = 0;
};

class CDebugMultiPageLogWindow : public CDebugWindowFrame, public virtual IDebugWindow {
 public:
  CDebugMultiPageLogWindow();
  ~CDebugMultiPageLogWindow() override;

  HRESULT Create(const DebugWindowCreateParams& params);

  // The window side.
  bool OnCreate(plat::ui::Dialog* window, const DebugWindowCreateParams* create) override;
  void OnDestroy() override;
  // A choice in the page list shows that page.
  bool OnCommand(plat::ui::Control* control, int id, int code, intptr_t* result) override;

  // The interface.
  void Destroy() override;
  bool Show(int showCommand) override;
  bool IsVisible() const override;
  void Toggle() override;
  plat::ui::Dialog* GetWindow() const override { return FrameDialog(); }
  void SetCallback(DebugWindowCallback callback, intptr_t value) override { SetCallbackValue(callback, value); }

  // Pages. Adding a name the first time makes its page; the first page made
  // is shown and written to.
  HRESULT AddPage(const char16_t* name);
  // E_INVALIDARG without a name, 0x80070490 when no page has it.
  HRESULT SetWritePage(const char16_t* name);
  HRESULT ShowPage(const char16_t* name);
  const std::map<std::u16string, CDebugMultiPageLogWindowPage>& Pages() const { return pages_; }
  const std::u16string& ShownPage() const { return shownPage_; }
  const std::u16string& WritePage() const { return writePage_; }
  plat::ui::Control* PageList(const std::u16string& name) const;

 protected:
  void FitToClient() override;
  // Rows go to the page written to; the settings hold the page shown's layout.
  plat::ui::Control* RowList() const override;
  int RowListLimit() const override;
  plat::ui::Control* LayoutList() const override;

 private:
  void RefillPageNames();
  std::map<std::u16string, CDebugMultiPageLogWindowPage> pages_;
  std::u16string shownPage_;
  std::u16string writePage_;
  int nextPageId_ = dbgwnd::kFirstPageId;
};
