#pragma once
// The program entry's body: the process-wide set-up around GameMain (the
// game object, fonts, the dialog host, message boxes, signals) and what
// follows the loop.
int LanternwakeMain(int argc, char** argv);
// The same body on options made by the caller (whole-game tests run it in a
// process of their own, with their own log and save folders).
struct ProgramOptions;
int RunProgram(const ProgramOptions& options);

// SIGINT and SIGTERM end the program in order: they are blocked in this
// thread and every thread it starts afterwards, and a thread of their own
// waits for them and posts the main window's destruction, as Ctrl+Alt+F4
// does. Call it first, before any other thread is started.
void StartSignalWatcher();
// The watcher thread's name.
inline constexpr const char* kSignalWatcherName = "signal watcher";
