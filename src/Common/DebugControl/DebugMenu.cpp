/*
 * Keeps the developer tools' state in file-level variables and offers it through free functions: a
 * table of callbacks found by numeric id, a timed text line over the frame, and message dialogs
 * that are traced before they are shown. The drawing device and the dialog host are installed from
 * outside as plain pointers; without them the overlay still counts its time and a dialog request
 * still reaches the trace. The remaining functions start a program, mark a position on a surface,
 * prepare a writable folder and write out a call stack. The variables have no locking, so calls
 * that share them belong on one thread.
 */
#include "Common/DebugControl/DebugMenu.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/base/LastError.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/Process.h"
#include "platform/posix/ProcessMemory.h"

namespace {

// ---- Debug command table ----------------------------------------------------
struct DebugCommand {
  DebugCommandHandler handler;
  void* data;
};
// An entry's position is its identity. Entries are only appended or dropped all together, so an id
// keeps its meaning until DebugMenuClear.
std::vector<DebugCommand> g_commands;

// An id is its index moved into the menu's command range.
constexpr u16 IdOfIndex(u32 index) { return static_cast<u16>(index + kDebugCommandFirstId); }
// The cast back to 16 bits makes ids below the range wrap to large indexes: 40370 gives 2, while
// 40367 gives 65535, which the bounds check in DebugMenuGetCommand turns away.
constexpr u32 IndexOfId(u16 id) { return static_cast<u16>(id - kDebugCommandFirstId); }

int g_hookSelector = 0;
void DebugHookNone() {}
void (*const kDebugHooks[2])() = {DebugHookNone, DebugHookNone};

// ---- Overlay ------------------------------------------------------------------
IDebugOverlayDevice* g_overlayDevice = nullptr;
char16_t g_overlayText[kDebugOverlayTextLimit] = {};
u32 g_overlayShownMs = 0;
bool g_overlayBlink = false;
// The overlay runs every frame: a scene that fails to begin is traced when the
// failure starts or its code changes, not once per frame.
HRESULT g_overlayLastBeginResult = hr::Ok;

// ---- Error dialog ---------------------------------------------------------------
ErrorDialogHost g_errorDialogHost = nullptr;
constexpr const char16_t* kProductTitle = u"ランタンウェイク";

}  // namespace

HRESULT DebugMenuAddCommand(DebugCommandHandler handler, void* data, u16* outId) {
  if (!handler || !outId) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The last entry accepted has index 1099 and so id 41467; one more would leave the command
  // range.
  if (g_commands.size() >= kDebugCommandLimit) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  g_commands.push_back({handler, data});
  *outId = IdOfIndex(static_cast<u32>(g_commands.size() - 1));
  return hr::Ok;
}

bool DebugMenuGetCommand(u16 id, DebugCommandHandler* outHandler, void** outData) {
  const u32 index = IndexOfId(id);
  // Rejects ids outside the range as well as ids inside it that have not been handed out; the
  // outputs are then left untouched.
  if (index >= kDebugCommandLimit || index >= g_commands.size()) return false;
  if (outHandler) *outHandler = g_commands[index].handler;
  if (outData) *outData = g_commands[index].data;
  return true;
}

// Ids start again from the first one afterwards, so an id kept from before may find a different
// command. The data pointers are dropped without being freed.
void DebugMenuClear() {
  g_commands.clear();
  g_commands.shrink_to_fit();
}

int ToggleDebugHookSelector() {
  g_hookSelector ^= 1;
  return g_hookSelector;
}

// The mask keeps the index inside the two-entry table whatever the selector holds.
void RunDebugHook() { kDebugHooks[g_hookSelector & 1](); }

void SetDebugOverlayDevice(IDebugOverlayDevice* device) { g_overlayDevice = device; }

void SetDebugOverlayText(const char16_t* text) {
  // The text goes in as an argument, not as the format, so percent signs in it are shown as they
  // are. Null leaves an empty text, which turns the overlay off.
  plat::Format(g_overlayText, kDebugOverlayTextLimit, u"%s", text ? text : u"");
  g_overlayShownMs = 0;
}

void DrawDebugTextOverlay(u32 frameElapsedMs) {
  if (g_overlayText[0] == 0 || g_overlayShownMs >= kDebugOverlayDisplayMs) return;
  // Time is counted before the device is looked at, so the text also expires while there is
  // nothing to draw with. At 16 ms a frame it lasts 625 calls.
  g_overlayShownMs += frameElapsedMs;
  g_overlayBlink = !g_overlayBlink;
  if (!g_overlayDevice) return;
  const HRESULT begin = g_overlayDevice->BeginScene();
  // A success is remembered too, so a failure that returns after a good frame is traced again even
  // with the same code.
  if (begin != g_overlayLastBeginResult && Failed(begin)) LogHResultError(LW_HERE, begin);
  g_overlayLastBeginResult = begin;
  // EndScene belongs to a scene that did begin, so a failed begin must leave before the drawing
  // calls.
  if (Failed(begin)) return;
  g_overlayDevice->RestoreDefaultStates();
  g_overlayDevice->SetFullViewport();
  g_overlayDevice->DrawDebugText(kDebugOverlayX, kDebugOverlayY,
                                 g_overlayBlink ? kDebugOverlayColourOn : kDebugOverlayColourOff,
                                 kDebugOverlayShadow, g_overlayText);
  g_overlayDevice->EndScene();
}

void LogProcessMemory(const SourcePos* where) {
  char16_t size[32];
  FormatByteSize(size, plat::ProcessResidentBytes());
  TraceLog(where, kTraceInfo, u"sysmem : %sB", size);
}

void SetErrorDialogHost(ErrorDialogHost host) { g_errorDialogHost = host; }

std::u16string ErrorDialogText(const std::u16string& message) {
  // Room for kErrorDialogTextLimit - 1 units; a line end goes in whole or not at all.
  constexpr size_t kRoom = kErrorDialogTextLimit - 1;
  std::u16string out;
  for (char16_t c : message) {
    if (out.size() >= kRoom) break;
    if (c == u'\n') {
      // With 2046 units written only one is left: a line end there stops the copy and drops the
      // rest of the message, where an ordinary character would still fit.
      if (kRoom - out.size() < 2) break;
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string ErrorDialogClipboardText(const std::u16string& editText) {
  // A plain cut by units: an edit text of 1500 units gives its first 1023, and a shorter one is
  // passed on whole.
  return editText.substr(0, kErrorDialogClipboardLimit);
}

int ShowErrorDialog(const SourcePos* where, void* owner, int type, const char16_t* format, ...) {
  ErrorDialogContent content;
  content.owner = owner;
  u32 level = kTraceError;
  switch (type) {
    case kErrorDialogError:
      content.beep = mb::IconError;
      break;
    case kErrorDialogWarning:
      content.beep = mb::IconWarning;
      content.icon = ErrorDialogIcon::Warning;
      level = kTraceWarning;
      break;
    case kErrorDialogInformation:
      content.beep = mb::IconInformation;
      content.icon = ErrorDialogIcon::Information;
      level = kTraceInfo;
      break;
    default:
      break;  // no beep, error icon, level 0
  }
  char16_t message[kErrorDialogTextLimit];
  va_list args;
  va_start(args, format);
  plat::FormatV(message, kErrorDialogTextLimit, format ? format : u"", args);
  va_end(args);
  // The message is already formatted, so it is traced through "%s"; percent signs that came in
  // with the arguments must not be read as a format again.
  TraceLog(where, level, u"%s", message);

  content.caption = kProductTitle;
  content.text = ErrorDialogText(message);
  // Without a host the caller gets the same answer as if the user had pressed OK, so code that
  // waits for an answer goes on.
  if (!g_errorDialogHost) return mb::IdOk;
  return g_errorDialogHost(content);
}

// ---- Further developer routines ---------------------------------------------------

bool LaunchProcess(const std::vector<std::u16string>& argv, const char16_t* currentDirectory) {
  std::u16string reason;
  if (plat::SpawnProcess(argv, currentDirectory ? currentDirectory : u"", &reason)) return true;
  // This joined line is only for the message. Arguments are not quoted, so one containing a space
  // cannot be told from two; the process itself was given the vector.
  std::u16string commandLine;
  for (const std::u16string& a : argv) commandLine += (commandLine.empty() ? u"" : u" ") + a;
  std::u16string text =
      plat::FormatString(u"\"%s\" を実行させる事ができませんでした。\n原因：", commandLine.c_str()) + reason;
  // The reason stands last, so a very long command line costs the reason its end, or all of it.
  if (text.size() > 1023) text.resize(1023);
  MessageBoxOnMainWindow(LW_HERE, nullptr, mb::Ok | mb::IconInformation, u"インストール", u"%s", text.c_str());
  return false;
}

bool DrawSurfaceCross(plat::gfx::Surface* surface, i32 x, i32 y, u32 colorRef) {
  using namespace plat::gfx;
  SurfaceDesc desc;
  FormatInfo info;
  if (!surface || surface->GetDesc(&desc) < 0 || !DescribeFormat(desc.format, &info)) return false;
  LockedRect lr;
  if (surface->LockRect(&lr, nullptr, 0) < 0) return false;
  // A COLORREF holds red in its lowest byte, so red and blue change places and alpha becomes
  // opaque: 0x00112233 turns into 0xFF332211.
  const Argb colour = 0xFF000000u | (colorRef & 0xFF) << 16 | (colorRef & 0xFF00) | (colorRef >> 16 & 0xFF);
  const u32 pixel = EncodePixel(colour, info);
  auto plot = [&](i32 px, i32 py) {
    // Clipping is done per pixel, so a cross near or beyond an edge draws the part that lies on
    // the surface and nothing is written outside the locked memory.
    if (px < 0 || py < 0 || px >= static_cast<i32>(desc.width) || py >= static_cast<i32>(desc.height)) return;
    StorePixel(static_cast<u8*>(lr.bits) + static_cast<size_t>(py) * lr.pitch + static_cast<size_t>(px) * info.bytes,
               info.bytes, pixel);
  };
  for (i32 d = -4; d <= 4; ++d) {
    plot(x + d, y);
    plot(x, y + d);
  }
  // Every path after a successful lock must come through here, so no early return may be added
  // between the two.
  surface->UnlockRect();
  return true;
}

bool EnsureFolderBesideExe(std::u16string* outPath, const char16_t* subFolder, void* owner, const char16_t* caption,
                           const char16_t* what) {
  return EnsureFolderIn(plat::ExecutableFolder(), outPath, subFolder, owner, caption, what);
}

bool EnsureFolderIn(const std::u16string& base, std::u16string* outPath, const char16_t* subFolder, void* owner,
                    const char16_t* caption, const char16_t* what) {
  std::u16string path = base;
  // Both kinds of slash count as a separator, and an empty base gets none, which keeps the path
  // relative.
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  path += subFolder ? subFolder : u"";
  if (path.empty() || (path.back() != u'/' && path.back() != u'\\')) path += u'/';
  // Written before any check, so the caller has the full path even when the answer is false.
  if (outPath) *outPath = path;
  const char16_t* name = what ? what : u"";
  constexpr u32 kTextUnits = 360;
  // Formats first, cuts to 359 units and hands the result on as an argument, so a path with
  // percent signs is displayed literally.
  auto tell = [&](u32 type, const char16_t* format, auto... args) {
    std::u16string text = plat::FormatString(format, args...);
    if (text.size() > kTextUnits - 1) text.resize(kTextUnits - 1);
    return MessageBoxOnMainWindow(LW_HERE, owner, type, caption, u"%s", text.c_str());
  };
  // Asked without the separator, so that a file in the folder's place is seen as a file.
  const plat::FileAttributes a = plat::GetFileAttributes(std::u16string_view(path).substr(0, path.size() - 1));
  if (!a.exists) {
    if (tell(mb::OkCancel | mb::IconQuestion, u"%s \"%s\" は存在していません。\n新しく作成しますか？", name,
             path.c_str()) != mb::IdOk)
      return false;
    // A folder made here counts as usable at once; the write check below is only for one that was
    // already there.
    if (plat::CreateDirectory(path)) return true;
    tell(mb::Ok | mb::IconError, u"%sの作成に失敗しました。\ncode=%u", caption ? caption : u"", plat::GetLastError());
    return false;
  }
  if (!a.isDirectory) {
    tell(mb::Ok | mb::IconError, u"指定された%sのパスはフォルダではありません。", name);
    return false;
  }
  // Asks the system about write permission for this process, since the attributes read above are
  // only used for existence and kind.
  if (access(plat::NativePath(path).c_str(), W_OK) != 0) {
    tell(mb::Ok | mb::IconError, u"指定された%sは読み取り専用なので保存できません。", name);
    return false;
  }
  return true;
}

void DumpStackTrace(std::string* out) {
  // Text is added after whatever the string already holds, so a caller can put a heading in front
  // of the trace.
  if (!out) return;
  constexpr u32 kMaxFrames = 512;
  for (const plat::StackFrameInfo& f : plat::CaptureStack(kMaxFrames)) {
    char line[64];
    // Eight digits is the least width, not the greatest: 0x12AB is written as 0x000012AB, and a
    // longer 64-bit address is written in full. The buffer holds sixteen digits with room to
    // spare.
    std::snprintf(line, sizeof line, "0x%08llX ", static_cast<unsigned long long>(f.address));
    *out += line;
    *out += f.module.empty() ? std::string("<Unknown Module>") : f.module;
    *out += ": ";
    *out += f.symbol.empty() ? std::string("<Unknown Symbol>") : f.symbol;
    // An offset means something only relative to a known symbol, and a zero offset is left out.
    if (f.displacement != 0 && !f.symbol.empty()) *out += " + " + std::to_string(f.displacement) + " bytes";
    *out += "\n";
  }
}
