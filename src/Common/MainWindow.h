#pragma once
// The program's main window and the message boxes it shows.
#include "Lib/app/Trace.h"
#include "platform/base/Types.h"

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
// another thread waits for the answer.
int ShowMainWindowMessageBox(void* window, const MessageBoxRequest& request);
