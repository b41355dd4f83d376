#pragma once
#include <cstdio>

// The program entry's body: the process-wide set-up around GameMain (the
// game object, fonts, the dialog host, message boxes, signals) and what
// follows the loop.
int LanternwakeMain(int argc, char** argv);
// The same body on options made by the caller (whole-game tests run it in a
// process of their own, with their own log and save folders).
struct ProgramOptions;
int RunProgram(const ProgramOptions& options);

// The arguments the program knows: "setting" or "boot" as the first one,
// "--headless" anywhere. "--help" or "-h" prints the usage on `out` and
// answers 0; an argument it does not know prints which, and the usage, on
// `err` and answers kExitUnknownArgument; kGoOnWithTheArguments when the
// game may start. It touches nothing else: it comes before the lock, the
// log and any window.
inline constexpr int kGoOnWithTheArguments = -1;
inline constexpr int kExitUnknownArgument = 2;
int AnswerArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// Without a display the game would run with no window, showing nothing: it
// does so only when asked (--headless among the arguments, or
// LANTERNWAKE_HEADLESS set to other than 0). Otherwise it says so on `err`
// and answers the exit code 1; 0 when the game may start. A display that is
// named but cannot be opened ends RunProgram the same way, with the exit
// code 1 and the display named on the standard error stream.
int RefuseStartWithoutDisplay(int argc, const char* const* argv, std::FILE* err);

// SIGINT and SIGTERM end the program in order: they are blocked in this
// thread and every thread it starts afterwards, and a thread of their own
// waits for them, ends the modal dialogs running and posts the main window's
// destruction, as Ctrl+Alt+F4 does. Call it first, before any other thread
// is started; a second call while the watcher runs does nothing. When no
// thread can be made the signals are left as they were.
void StartSignalWatcher();
// Ends and joins the watcher (RunProgram does before it returns, so that
// nothing posts into the queue or wakes a window that went); the signals
// stay blocked.
void StopSignalWatcher();
// The watcher thread's name.
inline constexpr const char* kSignalWatcherName = "signal watcher";

// exit() while the program runs (the X library ends the process that way
// when its connection to the display breaks) ends the process at once with
// the code it was given, after a trace: the destructors of the program's
// globals would otherwise run against its live scene, graphics and threads.
// RunProgram makes this end once per process; a host whose own exit
// handlers must run before it calls this first, then adds them.
void GuardExitMidRun();
