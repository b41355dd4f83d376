#pragma once
// Window utilities shared by the shell, the debug tools and the settings
// dialogs: the single-instance guard, the monitor list, centring and moving
// windows, check boxes, tooltips, the executable's version, opening a folder
// in the desktop's file manager, the subclassing base of the dialogs' custom
// controls, the one-call sprite draw and a blink counter.
#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

class CGraphics;
class CVTexture;

// ---- monitors -----------------------------------------------------------------
using MonitorHandle = uintptr_t;  // 0: none

class CMonitorList {
 public:
  virtual ~CMonitorList();
  HRESULT Enumerate();
  u32 GetCount() const { return capacity_; }
  MonitorHandle GetMonitor(u32 i) const;
  HRESULT GetInfo(u32 i, plat::ui::MonitorInfo* info) const;
  void Clear();

 private:
  std::vector<plat::ui::MonitorInfo> monitors_;
  u32 capacity_ = 0;
};

// ---- single instance ------------------------------------------------------------
// True when this is the only running instance under `mutexName`; the claim is
// held until the process ends. False when another instance holds it. The
// claim is a lock file of this user's (in XDG_RUNTIME_DIR, else, or when no
// file can be made there, in the temporary folder under a name with the user
// id); a link or another user's file at that name is never followed or
// taken, and neither it nor a lock file that cannot be made anywhere keeps
// the game from starting (true, without the claim).
bool AcquireSingleInstance(const char16_t* mutexName, const char16_t* windowClass, const char16_t* windowTitle);
// Whether the last successful AcquireSingleInstance holds the claim; false
// when the game started without it (the name was taken by something else),
// and then another copy may be running beside this one.
bool SingleInstanceClaimed();

// ---- placement -------------------------------------------------------------------
void CenterWindowInWorkArea(plat::ui::Window* window, bool repaint);
void CenterWindowOn(plat::ui::Window* reference, plat::ui::Window* window);
void CenterWindowOnParent(plat::ui::Window* window, bool useWorkArea);
void CenterWindowInRect(plat::ui::Window* window, const Rect* rect, bool useWorkArea);
void GetClientRectOnScreen(plat::ui::Window* window, Rect* out);

// ---- dialog items ------------------------------------------------------------------
bool GetDlgCheck(plat::ui::Dialog* dialog, int id);
void SetDlgCheck(plat::ui::Dialog* dialog, int id, bool checked);
// Opens a folder in the desktop's file manager (the opener is started with
// the path as its one argument, never through a shell).
bool OpenFolderInShell(const char16_t* path);
// The program that opens folders; tests replace it.
void SetFolderOpener(const std::string& program);

// The base of the dialogs' custom controls: it sees its control's messages
// before the control does. OnMessage answers whether it handled a message
// (the control's own behaviour is then skipped).
class CSubClassDialogItem {
 public:
  CSubClassDialogItem() = default;
  virtual ~CSubClassDialogItem();
  CSubClassDialogItem(const CSubClassDialogItem&) = delete;
  CSubClassDialogItem& operator=(const CSubClassDialogItem&) = delete;

  // Attaches to a control of a dialog; false when the control does not exist.
  bool Attach(plat::ui::Dialog* dialog, int id);
  void Enable(bool enabled);
  plat::ui::Control* GetControl() const;
  bool IsAttached() const { return dialog_ != nullptr; }

 protected:
  virtual bool OnMessage(plat::ui::Control& control, const plat::ui::Msg& msg, intptr_t* result);

 private:
  void Detach();
  plat::ui::Dialog* dialog_ = nullptr;
  int id_ = 0;
};

// ---- tooltips --------------------------------------------------------------------
struct TooltipTool {
  plat::ui::Window* window = nullptr;
  Rect rect;
  std::u16string text;
};

struct TooltipWindow {
  plat::ui::Window* parent = nullptr;
  u32 autoPopMs = 0;
  u32 initialMs = 0;
  i32 maxTipWidth = 0;
  std::vector<TooltipTool> tools;
};

// Answers a tooltip with the program's delays; the caller owns it.
TooltipWindow* CreateTooltipWindow(plat::ui::Window* parent);
bool AddToolTip(TooltipWindow* tooltip, plat::ui::Window* window, const char16_t* text);
bool AddToolTipRect(TooltipWindow* tooltip, plat::ui::Window* window, const Rect* rect, const char16_t* text);

// ---- version -----------------------------------------------------------------------
// The version of an executable packed as major << 24 | minor << 16 | build << 8
// | revision, 0xFFFFFFFF on any failure. This system's executables carry the
// build's version.
u32 ReadFileVersion(const char16_t* path);
// The packing of a version text of four numbers, each at most 255.
u32 PackFileVersion(const char16_t* text);

// ---- drawing -------------------------------------------------------------------------
HRESULT DrawTextureSimple(CGraphics* graphics, int x, int y, CVTexture* texture, const Rect* source, int alpha,
                          int blendSlot);

// ---- blink counter ---------------------------------------------------------------------
class BlinkCounter {
 public:
  static constexpr int kDone = 1, kPhaseEnded = 2, kOdd = 4;
  bool Start(int durationA, int durationB, int blinks);
  void Stop() { remaining_ = 0; }
  int Step(int elapsed);
  int Remaining() const { return remaining_; }

 private:
  int durationA_ = 0, durationB_ = 0, remaining_ = 0, left_ = 0;
};
