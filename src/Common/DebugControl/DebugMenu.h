#pragma once
// Developer facilities of the shell: the debug command table, the text
// overlay drawn over the game screen, the memory trace line, and the error
// dialog (with a copy-to-clipboard button) through which the exit report is
// shown.
#include <string>

#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"

// ---- Debug command table ----------------------------------------------------
using DebugCommandHandler = void (*)(void* data);

constexpr u32 kDebugCommandLimit = 1100;
constexpr u16 kDebugCommandFirstId = 0x9DB0;  // ids run from 40368 to 41467

// Appends {handler, data}; answers the entry's command id in *outId.
// E_INVALIDARG without a handler or outId, E_FAIL when the table is full.
HRESULT DebugMenuAddCommand(DebugCommandHandler handler, void* data, u16* outId);
// Looks an id up; both outputs are optional.
bool DebugMenuGetCommand(u16 id, DebugCommandHandler* outHandler, void** outData);
void DebugMenuClear();

// Flips the debug hook selector between 0 and 1 and answers the new value.
int ToggleDebugHookSelector();
// Runs the hook the selector chooses.
void RunDebugHook();

// ---- Text overlay -------------------------------------------------------------
// What the overlay needs of the graphics device.
class IDebugOverlayDevice {
 public:
  virtual ~IDebugOverlayDevice() = default;
  virtual HRESULT BeginScene() = 0;
  virtual void RestoreDefaultStates() = 0;
  virtual void SetFullViewport() = 0;
  virtual void DrawDebugText(int x, int y, u32 colour, u32 shadowColour, const char16_t* text) = 0;
  virtual void EndScene() = 0;
};

constexpr u32 kDebugOverlayTextLimit = 1024;    // UTF-16 units with the terminator
constexpr u32 kDebugOverlayDisplayMs = 10000;  // the text shows this long in all
constexpr int kDebugOverlayX = 10;
constexpr int kDebugOverlayY = 696;
constexpr u32 kDebugOverlayColourOn = 0xFFFF6464;
constexpr u32 kDebugOverlayColourOff = 0xFFFFC8C8;
constexpr u32 kDebugOverlayShadow = 0xFF000000;

// The device the overlay draws with (null: none). The caller keeps it.
void SetDebugOverlayDevice(IDebugOverlayDevice* device);
// Sets the overlay text (cut to the limit) and restarts its display time.
void SetDebugOverlayText(const char16_t* text);
// Once per frame, with the frame's elapsed milliseconds: draws the text with
// a blinking colour until it has been shown for kDebugOverlayDisplayMs.
void DrawDebugTextOverlay(u32 frameElapsedMs);

// ---- Memory line --------------------------------------------------------------
// Traces "sysmem : %sB" with the process's resident size at the caller's position.
void LogProcessMemory(const SourcePos* where);

// ---- Error dialog -------------------------------------------------------------
// Types: the icon, the beep and the trace level of the dialog.
constexpr int kErrorDialogError = 0;
constexpr int kErrorDialogWarning = 1;
constexpr int kErrorDialogInformation = 2;

// The dialog resource and its controls.
constexpr int kErrorDialogId = 236;
constexpr int kErrorDialogTextId = 1177;   // read-only multi-line edit
constexpr int kErrorDialogIconId = 1329;
constexpr int kErrorDialogCopyId = 1289;   // "クリップボードにコピー(&C)"
constexpr int kErrorDialogOkId = 1;
constexpr u32 kErrorDialogTextLimit = 2048;  // units with the terminator
constexpr u32 kErrorDialogClipboardLimit = 1023;

enum class ErrorDialogIcon { Error, Warning, Information };

// Everything the dialog shows, ready for the dialog layer to host.
struct ErrorDialogContent {
  void* owner = nullptr;                   // null: the main window
  ErrorDialogIcon icon = ErrorDialogIcon::Error;
  u32 beep = 0;                            // message-beep type, 0 for none
  std::u16string caption;                  // the product title
  std::u16string text;                     // "\r\n" line ends
};

// Shows the dialog modally and answers its result.
using ErrorDialogHost = int (*)(const ErrorDialogContent& content);
// Installs the host (null: none; the dialog is then only traced and answers IDOK).
void SetErrorDialogHost(ErrorDialogHost host);

// Beeps, traces the formatted message at the caller's position and shows it.
int ShowErrorDialog(const SourcePos* where, void* owner, int type, const char16_t* format, ...);
// The dialog's text from a message: "\n" becomes "\r\n" within the limit.
std::u16string ErrorDialogText(const std::u16string& message);
// What the copy button puts on the clipboard for the edit's text.
std::u16string ErrorDialogClipboardText(const std::u16string& editText);
