/*
 * Holds the pointer to the main window and the small pieces of state that go with it: wheel
 * settings, the running cursor move, and the text path of message boxes. Boxes go from
 * AppMessageBox through the installed handler to the dialog host, with a copy on standard error. A
 * cursor move is started with an end point and a duration, then advanced by UpdateCursorMove. The
 * state is plain globals without a lock, and callers may come before the window exists, so the
 * window functions test the pointer first.
 */
#include "Common/MainWindow.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/posix/AppQueue.h"
#include "platform/ui/Host.h"
#include "platform/window/Display.h"
#include "platform/window/Window.h"

int AppMessageBox(void* owner, u32 type, const char16_t* caption, const char16_t* format, ...) {
  // One character more than the box takes, so that an overflow shows.
  auto text = std::make_unique<char16_t[]>(kAppMessageBoxChars + 1);
  va_list ap;
  va_start(ap, format);
  size_t n = plat::FormatV(text.get(), kAppMessageBoxChars + 1, format, ap);
  va_end(ap);
  // A text of 2047 characters still fits. From 2048 on it is cut so that the terminator takes the
  // last place, and the overflow is traced.
  if (n >= kAppMessageBoxChars) {
    text[kAppMessageBoxChars - 1] = 0;
    LogHResultError(LW_HERE, hr::InsufficientBuffer);
  }
  TraceLogWriteText("MsgBox", 0, kTraceInfo, u"%s", text.get());
  MessageBoxRequest request{"MsgBox", 0, type | mb::SetForeground, caption ? caption : kMainWindowTitle, text.get()};
  return ShowMessageBoxRequest(owner, request);
}

void PrintBoxOnTerminal(std::u16string_view caption, std::u16string_view text) {
  std::string line = plat::Utf16ToUtf8(std::u16string(caption) + u": " + std::u16string(text));
  std::erase(line, '\r');
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

const char16_t* ShownBoxCaption(const char16_t* caption) {
  // A box asked for without a caption (the main window's boxes take none)
  // is the program's own all the same: the caption bar names the game.
  return caption && *caption ? caption : kMainWindowTitle;
}

int ShowMainWindowMessageBox(void* window, const MessageBoxRequest& request) {
  const char16_t* caption = ShownBoxCaption(request.caption);
  const char16_t* text = request.text ? request.text : u"";
  PrintBoxOnTerminal(caption, text);
  return plat::ui::MessageBoxOnHost(window, text, caption, request.type);
}

namespace {

plat::Window* g_mainWindow = nullptr;
u32 g_wheelScrollLines = 0;  // 0: not read yet
i32 g_wheelNotches = 0;

// The automatic cursor move, in the picture's coordinates: the item it aims
// at is a point of the picture, wherever full screen puts the picture.
struct CursorMove {
  Point start, end;
  u32 duration = 0;  // 0: no move runs
  u32 elapsed = 0;
  bool finished = false;  // ended this frame, not yet reported
} g_cursorMove;

}  // namespace

plat::Window* GetMainWindow() { return g_mainWindow; }
void SetMainWindow(plat::Window* window) { g_mainWindow = window; }

u32 GetWheelScrollLines() {
  if (g_wheelScrollLines == 0) RefreshWheelScrollLines();
  return g_wheelScrollLines;
}

void RefreshWheelScrollLines() {
  u32 lines = 0;
  // A reported 0 is stored as 1 as well, because 0 stands for "not read yet" and would make
  // GetWheelScrollLines ask again at each call.
  g_wheelScrollLines = plat::GetDisplay().GetWheelScrollLines(&lines) && lines != 0 ? lines : 1;
}

bool DisableWindowIme(plat::Window* window) {
  if (window) window->EnableIme(false);
  return true;
}

bool EnableMainWindowIme(bool on) { return g_mainWindow && g_mainWindow->EnableIme(on); }

bool ShowMainWindowCaret(i32 x, i32 y, i32 width, i32 height) {
  if (!g_mainWindow) return false;
  return g_mainWindow->CreateCaret(width, height) && g_mainWindow->SetCaretPos(x, y) && g_mainWindow->ShowCaret();
}

bool DestroyMainWindowCaret() { return g_mainWindow && g_mainWindow->DestroyCaret(); }

void StartCursorMove(i32 x, i32 y) {
  // Cleared before the tests, so that an early return leaves no old move running.
  g_cursorMove.duration = 0;
  g_cursorMove.elapsed = 0;
  Point cursor;
  if (!g_SystemInf.IsCursorToChoice() || !g_mainWindow || !g_mainWindow->GetPictureCursorPos(&cursor)) return;
  g_cursorMove.start = cursor;
  g_cursorMove.end = {x, y};
  g_cursorMove.duration = g_SystemInf.GetCursorMoveTime();
}

void MoveCursorToItemCentre(const Rect* item) {
  if (!item) return;
  // Integer halves: left 10 and width 25 give 10 + 12 = 22.
  StartCursorMove(item->left + item->Width() / 2, item->top + item->Height() / 2);
}

void CancelCursorMove() {
  if (g_cursorMove.duration == 0) return;
  g_cursorMove.finished = true;
  g_cursorMove.duration = 0;
}

bool IsCursorMoving() { return g_cursorMove.duration != 0; }

bool UpdateCursorMove(u32 elapsedMs) {
  bool ended = g_cursorMove.finished;
  g_cursorMove.finished = false;
  CursorMove& m = g_cursorMove;
  if (m.duration == 0) return ended;
  // Compared by subtraction, as m.elapsed + elapsedMs could wrap. While a move runs, elapsed stays
  // below duration, so the difference is at least 1.
  if (elapsedMs >= m.duration - m.elapsed) {
    m.elapsed = m.duration;
    ended = true;
  } else {
    m.elapsed += elapsedMs;
  }
  const float t = static_cast<float>(m.elapsed) / static_cast<float>(m.duration);
  // Straight-line motion in time: from x 100 to 300 over 200 ms, 50 ms give t = 0.25 and x = 150.
  // In the last step elapsed equals duration, so t is 1 and the pointer lands on the end point.
  const Point p{static_cast<i32>(static_cast<float>(m.start.x) + static_cast<float>(m.end.x - m.start.x) * t),
                static_cast<i32>(static_cast<float>(m.start.y) + static_cast<float>(m.end.y - m.start.y) * t)};
  if (g_mainWindow) g_mainWindow->WarpCursorInPicture(p);
  // Cleared last, since the division above still needs the duration.
  if (ended) m.duration = 0;
  return ended;
}

void OnMainWindowMouseMove(i32 x, i32 y) {
  // Comparing with the stored position keeps a message that brings no new position from stopping
  // the move.
  if (g_SystemInf.IsCursorMoveCancelable() && (x != g_InputPlus.MouseX() || y != g_InputPlus.MouseY()))
    CancelCursorMove();
}

void OnMainWindowMessageBoxRequest() { plat::ui::ServeMainThreadRequests(); }

i32 GetWheelNotches() { return g_wheelNotches; }
void SetWheelNotches(i32 notches) { g_wheelNotches = notches; }

bool ToggleFullScreen() {
  if (!g_mainWindow) return false;
  plat::ProgramQueue().Post(plat::appmsg::kToggleFullScreen);
  return true;
}
