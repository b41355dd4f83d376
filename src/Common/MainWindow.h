#pragma once
// The program's main window and the message boxes it shows.
#include <string_view>

#include "Lib/app/Trace.h"
#include "platform/base/Types.h"

namespace plat {
class Window;
}

// The window title, and the caption of the program's message boxes.
inline constexpr const char16_t* kMainWindowTitle = u"ランタンウェイク";
// Longest text of a message box, with the terminator.
constexpr size_t kAppMessageBoxChars = 2048;

// The program's own message box for start-up and shutdown questions: formats
// the text (cut at kAppMessageBoxChars - 1 characters, the overflow traced),
// traces it at the info level under the source name "MsgBox", and asks the
// user in the foreground. A null caption shows the window title. Answers the
// button pressed (mb::IdOk, ...).
int AppMessageBox(void* owner, u32 type, const char16_t* caption, const char16_t* format, ...);

// The message-box handler that start-up installs (SetMessageBoxHandler): the
// box is shown by the current dialog host on the main thread; a caller on
// another thread waits for the answer. A box without a caption shows the
// window title; every box is also printed on the terminal.
int ShowMainWindowMessageBox(void* window, const MessageBoxRequest& request);
// The caption a box asked for with `caption` is shown with.
const char16_t* ShownBoxCaption(const char16_t* caption);
// What a box or the exit dialog shows, on the standard error stream as
// "<caption>: <text>" ("\r" and closing line breaks dropped), where a player who started the game
// from a terminal (or without a display) reads it.
void PrintBoxOnTerminal(std::u16string_view caption, std::u16string_view text);

// ---- the window ----

// The main window (null until start-up made it, and after shutdown).
plat::Window* GetMainWindow();
// Start-up installs the window it made; shutdown installs null.
void SetMainWindow(plat::Window* window);

// ---- mouse wheel ----

// Lines to scroll per wheel notch, as the system last said (1 when it could
// not say). Read at first use; the window procedure re-reads it on every
// wheel message through RefreshWheelScrollLines.
u32 GetWheelScrollLines();
void RefreshWheelScrollLines();

// ---- mouse wheel notches ----

// Wheel notches of the current frame (positive: turned away from the
// player; 0 when the wheel did not move). The window procedure sets them as
// wheel messages come, the main loop clears them at each frame's end.
i32 GetWheelNotches();
void SetWheelNotches(i32 notches);

// ---- screen mode ----

// Asks the main window to switch between window and full screen: the toggle
// is posted to the main loop, which switches as Alt+Enter would (or destroys
// the window when the switch fails). False without a main window.
bool ToggleFullScreen();

// ---- input method and caret ----

// Switches the input method of a window off; answers true. The main window
// starts with it off.
bool DisableWindowIme(plat::Window* window);
// Switches the main window's input method on or off (an edit field that
// takes or leaves the focus); answers the previous state, false without a
// window.
bool EnableMainWindowIme(bool on);
// The edit field's caret on the main window: a new visible caret of that
// size at a client position (the input method shows its candidates there).
// False without a window.
bool ShowMainWindowCaret(i32 x, i32 y, i32 width, i32 height);
// Removes it; false when there was none.
bool DestroyMainWindowCaret();

// ---- automatic cursor move ----
// Glides the mouse pointer to a client point over the settings' cursor-move
// time, when the settings ask for it (move the cursor onto choices). The
// main loop advances it once per frame.

// Starts a move to client (x, y). A move that runs is replaced; with the
// option off, or without a readable cursor, any move just stops.
void StartCursorMove(i32 x, i32 y);
// A move to the centre of a UI item's rectangle (left + width / 2,
// top + height / 2); no item does nothing.
void MoveCursorToItemCentre(const Rect* item);
// Stops a running move; the next UpdateCursorMove reports it as ended.
void CancelCursorMove();
bool IsCursorMoving();
// Advances a running move by `elapsedMs` and sets the pointer; true in the
// frame in which a move ended (reached its end or was cancelled).
bool UpdateCursorMove(u32 elapsedMs);
// The window procedure's mouse movement: with the settings' option to let
// the mouse stop a move, a position other than the input state's stored one
// cancels the move.
void OnMainWindowMouseMove(i32 x, i32 y);

// The main window's handling of message 0x8003: shows the boxes other
// threads are waiting for (MessageBoxOnMainWindow from another thread).
void OnMainWindowMessageBoxRequest();
