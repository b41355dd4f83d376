#pragma once
// Developer facilities of the shell: the debug command table, the text
// overlay drawn over the game screen, the memory trace line, and the error
// dialog (with a copy-to-clipboard button) through which the exit report is
// shown.
#include <string>
#include <vector>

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

// ---- Further developer routines ---------------------------------------------------
namespace plat::gfx {
class Surface;
}

// Starts a program from its argument vector (never through a shell) in the
// given folder (null or empty: ours) and does not wait for it. On failure
// the player is told, with the system's reason, and the answer is false.
bool LaunchProcess(const std::vector<std::u16string>& argv, const char16_t* currentDirectory);
// A 9-pixel cross (four pixels on each side of the centre) in a COLORREF
// colour on a lockable surface; false when the surface cannot be locked.
bool DrawSurfaceCross(plat::gfx::Surface* surface, i32 x, i32 y, u32 colorRef);
// The folder `subFolder` beside the executable, ending with a separator
// (into *outPath when given). True when it exists and is writable; a missing
// folder is created after the player agreed; a file in its place or a
// read-only folder is reported and answers false.
bool EnsureFolderBesideExe(std::u16string* outPath, const char16_t* subFolder, void* owner, const char16_t* caption,
                           const char16_t* what);
// The same below another folder.
bool EnsureFolderIn(const std::u16string& base, std::u16string* outPath, const char16_t* subFolder, void* owner,
                    const char16_t* caption, const char16_t* what);
// Appends a text stack trace of the calling thread: per frame
// "0x%08X <module>: <symbol> + <n> bytes" and a line end.
void DumpStackTrace(std::string* out);
