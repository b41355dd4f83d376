#include "Common/DebugControl/DebugMenu.h"

#include <cstdarg>
#include <vector>

#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/posix/ProcessMemory.h"

namespace {

// ---- Debug command table ----------------------------------------------------
struct DebugCommand {
  DebugCommandHandler handler;
  void* data;
};
std::vector<DebugCommand> g_commands;

// An id is its index moved into the menu's command range.
constexpr u16 IdOfIndex(u32 index) { return static_cast<u16>(index + kDebugCommandFirstId); }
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
  if (index >= kDebugCommandLimit || index >= g_commands.size()) return false;
  if (outHandler) *outHandler = g_commands[index].handler;
  if (outData) *outData = g_commands[index].data;
  return true;
}

void DebugMenuClear() {
  g_commands.clear();
  g_commands.shrink_to_fit();
}

int ToggleDebugHookSelector() {
  g_hookSelector ^= 1;
  return g_hookSelector;
}

void RunDebugHook() { kDebugHooks[g_hookSelector & 1](); }

void SetDebugOverlayDevice(IDebugOverlayDevice* device) { g_overlayDevice = device; }

void SetDebugOverlayText(const char16_t* text) {
  plat::Format(g_overlayText, kDebugOverlayTextLimit, u"%s", text ? text : u"");
  g_overlayShownMs = 0;
}

void DrawDebugTextOverlay(u32 frameElapsedMs) {
  if (g_overlayText[0] == 0 || g_overlayShownMs >= kDebugOverlayDisplayMs) return;
  g_overlayShownMs += frameElapsedMs;
  g_overlayBlink = !g_overlayBlink;
  if (!g_overlayDevice) return;
  const HRESULT begin = g_overlayDevice->BeginScene();
  if (begin != g_overlayLastBeginResult && Failed(begin)) LogHResultError(LW_HERE, begin);
  g_overlayLastBeginResult = begin;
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
      if (kRoom - out.size() < 2) break;
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string ErrorDialogClipboardText(const std::u16string& editText) {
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
  TraceLog(where, level, u"%s", message);

  content.caption = kProductTitle;
  content.text = ErrorDialogText(message);
  if (!g_errorDialogHost) return mb::IdOk;
  return g_errorDialogHost(content);
}
