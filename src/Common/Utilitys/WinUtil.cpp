#include "Common/Utilitys/WinUtil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "BuildVersion.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/Process.h"
#include "platform/posix/Thread.h"

extern char** environ;

using plat::ui::Window;

// ---- monitors -----------------------------------------------------------------

CMonitorList::~CMonitorList() = default;

HRESULT CMonitorList::Enumerate() {
  Clear();
  monitors_ = plat::ui::Monitors();
  capacity_ = static_cast<u32>(monitors_.size());
  return hr::Ok;
}

MonitorHandle CMonitorList::GetMonitor(u32 i) const {
  if (i >= capacity_ || i >= monitors_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return static_cast<MonitorHandle>(i) + 1;
}

HRESULT CMonitorList::GetInfo(u32 i, plat::ui::MonitorInfo* info) const {
  if (!info) {
    LogHResultError(LW_HERE, hr::Pointer);
    return hr::Pointer;
  }
  if (i >= monitors_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *info = monitors_[i];
  return hr::Ok;
}

void CMonitorList::Clear() {
  monitors_.clear();
  capacity_ = 0;
}

// ---- single instance ------------------------------------------------------------

namespace {

constexpr int kLockNameTaken = -2;
bool g_claimed = false;

// Opens the lock file at `path` only when it is this user's own: never
// through a link, created with mode 0600, and a file found there must be a
// regular file that this user owns. kLockNameTaken when something else holds
// the name (a link, a folder, another user's file; nothing is created then),
// -1 when the file cannot be made at all (its folder is missing or read-only).
int OpenOwnLockFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat st;
  if (fd < 0) return ::lstat(path.c_str(), &st) == 0 ? kLockNameTaken : -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(fd);
    return kLockNameTaken;
  }
  return fd;
}

}  // namespace

bool AcquireSingleInstance(const char16_t* mutexName, const char16_t*, const char16_t*) {
  if (!mutexName || !*mutexName) return false;
  // The name becomes a lock file in the user's runtime folder; characters a
  // file name cannot carry safely are replaced.
  std::string name = plat::Utf16ToUtf8(mutexName);
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      c = '_';
  // The runtime folder is the user's own; the shared temporary folder is not,
  // so there the name carries the user id and another user's file is not taken.
  // A runtime folder that is missing or takes no file is passed over as if
  // none were named: it says nothing about another instance.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string shared = plat::Utf16ToUtf8(plat::TempFolder()) + name + "-" + std::to_string(::getuid()) + ".lock";
  std::string path = runtime && *runtime ? std::string(runtime) + "/" + name + ".lock" : shared;
  int fd = OpenOwnLockFile(path);
  if (fd == -1 && path != shared) {
    TraceLog(LW_HERE, kTraceWarning, u"instance lock not made in the runtime folder : \"%s\"",
             plat::Utf8ToUtf16(path).c_str());
    path = shared;
    fd = OpenOwnLockFile(path);
  }
  if (fd == kLockNameTaken) {
    // Someone else's file or a link at the name: it must not keep the player
    // out, so the game starts without the claim.
    TraceLog(LW_HERE, kTraceWarning, u"instance lock name taken : \"%s\"", plat::Utf8ToUtf16(path).c_str());
    g_claimed = false;
    return true;
  }
  if (fd < 0) {
    // Nowhere to keep the claim: that says nothing about another instance either.
    TraceLog(LW_HERE, kTraceWarning, u"instance lock not made : \"%s\"", plat::Utf8ToUtf16(path).c_str());
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Another instance holds it. Its window cannot be raised from here: the
    // window system gives no handle on another process's window.
    ::close(fd);
    return false;
  }
  g_claimed = true;
  return true;  // the descriptor stays open (and the name taken) for the life of the process
}

bool SingleInstanceClaimed() { return g_claimed; }

// ---- placement -------------------------------------------------------------------

void CenterWindowInWorkArea(Window* window, bool repaint) {
  if (!window) return;
  const Rect w = window->WindowRect();
  const Rect work = plat::ui::DesktopWorkArea();
  // Counted from the work area's own corner: a panel on the left or at the
  // top, or a primary monitor away from the origin, moves it.
  const i32 x = work.left + (work.Width() - w.Width()) / 2;
  const i32 y = work.top + (work.Height() - w.Height()) / 2;
  window->SetWindowRect({x, y, x + w.Width(), y + w.Height()});
  if (repaint) window->Repaint();
}

void CenterWindowOn(Window* reference, Window* window) {
  if (!reference || !window) return;
  const Rect r = reference->WindowRect();
  const Rect w = window->WindowRect();
  const i32 x = r.left + (r.Width() - w.Width()) / 2;
  const i32 y = r.top + (r.Height() - w.Height()) / 2;
  window->SetWindowRect({x, y, x + w.Width(), y + w.Height()});
}

void CenterWindowOnParent(Window* window, bool useWorkArea) {
  if (!window) return;
  Window* parent = window->ParentWindow();
  if (!parent) return;
  const Rect r = parent->WindowRect();
  CenterWindowInRect(window, &r, useWorkArea);
}

void CenterWindowInRect(Window* window, const Rect* rect, bool useWorkArea) {
  if (!window || !rect) return;
  const Rect w = window->WindowRect();
  i32 x = rect->left + (rect->Width() - w.Width()) / 2;
  i32 y = rect->top + (rect->Height() - w.Height()) / 2;
  const Rect bounds = useWorkArea ? plat::ui::DesktopWorkArea() : plat::ui::VirtualScreen();
  if (x < bounds.left) x = bounds.left;
  else if (x + w.Width() > bounds.right) x -= x + w.Width() - bounds.right;
  if (y < bounds.top) y = bounds.top;
  else if (y + w.Height() > bounds.bottom) y -= y + w.Height() - bounds.bottom;
  window->SetWindowRect({x, y, x + w.Width(), y + w.Height()});
  window->BringToFront();
  window->Repaint();
}

void GetClientRectOnScreen(Window* window, Rect* out) {
  if (window && out) *out = window->ClientRectOnScreen();
}

// ---- dialog items ------------------------------------------------------------------

bool GetDlgCheck(plat::ui::Dialog* dialog, int id) { return dialog && dialog->Item(id).Checked(); }

void SetDlgCheck(plat::ui::Dialog* dialog, int id, bool checked) {
  if (dialog) dialog->Item(id).SetChecked(checked);
}

namespace {
std::mutex g_openerLock;
std::string g_opener = "xdg-open";
}  // namespace

void SetFolderOpener(const std::string& program) {
  std::lock_guard<std::mutex> g(g_openerLock);
  g_opener = program;
}

bool OpenFolderInShell(const char16_t* path) {
  std::string native = plat::Utf16ToUtf8(path ? std::u16string_view(path) : std::u16string_view());
  for (char& c : native)
    if (c == '\\') c = '/';
  // A path must not read as an option of the opener.
  if (!native.empty() && native[0] == '-') native = "./" + native;
  std::string program;
  {
    std::lock_guard<std::mutex> g(g_openerLock);
    program = g_opener;
  }
  char* argv[] = {program.data(), native.data(), nullptr};
  pid_t pid = 0;
  const plat::SpawnAttributes attributes;
  const int err = ::posix_spawnp(&pid, program.c_str(), nullptr, attributes.Get(), argv, environ);
  if (err != 0) {
    TraceLog(LW_HERE, kTraceError, u"dir open filed : code=%u", static_cast<u32>(err));
    return false;
  }
  // The opener runs on its own; collect it when it ends (without a thread
  // for that it stays a zombie once it ends, until the game ends).
  std::thread reaper;
  if (plat::StartThread(&reaper, [pid] { ::waitpid(pid, nullptr, 0); })) reaper.detach();
  return true;
}

CSubClassDialogItem::~CSubClassDialogItem() { Detach(); }

bool CSubClassDialogItem::Attach(plat::ui::Dialog* dialog, int id) {
  Detach();
  if (!dialog || !dialog->HasItem(id)) return false;
  dialog_ = dialog;
  id_ = id;
  dialog->Hook(id, [this](plat::ui::Control& c, const plat::ui::Msg& m, intptr_t* result) {
    *result = 0;
    if (m.kind == plat::ui::MsgKind::Destroy) {
      OnMessage(c, m, result);
      // The control goes: let go of it, so that this object's end leaves it alone.
      Detach();
      return false;
    }
    return OnMessage(c, m, result);
  });
  return true;
}

void CSubClassDialogItem::Detach() {
  if (!dialog_) return;
  plat::ui::Dialog* d = dialog_;
  dialog_ = nullptr;
  d->Hook(id_, nullptr);
}

void CSubClassDialogItem::Enable(bool enabled) {
  if (plat::ui::Control* c = GetControl()) c->Enable(enabled);
}

plat::ui::Control* CSubClassDialogItem::GetControl() const {
  if (!dialog_) return nullptr;
  plat::ui::Control& c = dialog_->Item(id_);
  return c.IsNull() ? nullptr : &c;
}

bool CSubClassDialogItem::OnMessage(plat::ui::Control&, const plat::ui::Msg&, intptr_t*) { return false; }

// ---- tooltips --------------------------------------------------------------------

TooltipWindow* CreateTooltipWindow(Window* parent) {
  auto* t = new TooltipWindow;
  t->parent = parent;
  t->autoPopMs = 30000;
  t->initialMs = 200;
  t->maxTipWidth = 1280;
  return t;
}

bool AddToolTip(TooltipWindow* tooltip, Window* window, const char16_t* text) {
  if (!tooltip || !window || !text) return false;
  const Rect client = window->ClientRectOnScreen();
  tooltip->tools.push_back({window, {0, 0, client.Width(), client.Height()}, text});
  return true;
}

bool AddToolTipRect(TooltipWindow* tooltip, Window* window, const Rect* rect, const char16_t* text) {
  if (!tooltip || !window || !rect || !text) return false;
  tooltip->tools.push_back({window, *rect, text});
  return true;
}

// ---- version -----------------------------------------------------------------------

u32 PackFileVersion(const char16_t* text) {
  u32 v[4] = {};
  if (!text || !ParseVersionNumbers(text, 4, v) || v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] > 255) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0xFFFFFFFFu;
  }
  return v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3];
}

u32 ReadFileVersion(const char16_t* path) {
  if (!path) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0xFFFFFFFFu;
  }
  if (!plat::FileExists(path)) return 0xFFFFFFFFu;
  return PackFileVersion(LW_VERSION_TEXT);
}

// ---- drawing -------------------------------------------------------------------------

HRESULT DrawTextureSimple(CGraphics* graphics, int x, int y, CVTexture* texture, const Rect* source, int alpha,
                          int blendSlot) {
  return DrawTextureSprite(graphics, nullptr, x, y, texture, source, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF,
                           static_cast<u16>(alpha), static_cast<u32>(blendSlot), 0.0f);
}

// ---- blink counter ---------------------------------------------------------------------

bool BlinkCounter::Start(int durationA, int durationB, int blinks) {
  durationA_ = durationA;
  durationB_ = durationB;
  if (blinks == 0) {
    Stop();
    return false;
  }
  remaining_ = 2 * blinks - 1;
  left_ = durationB;
  return true;
}

int BlinkCounter::Step(int elapsed) {
  if (remaining_ == 0) return kDone;
  int flags = 0;
  left_ -= elapsed;
  if (left_ <= 0) {
    flags |= kPhaseEnded;
    const int before = remaining_--;
    left_ = (before & 1) ? durationA_ : durationB_;
  }
  if (remaining_ == 0) flags |= kDone;
  if (remaining_ & 1) flags |= kOdd;
  return flags;
}
