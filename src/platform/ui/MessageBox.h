#pragma once
// Message boxes: the classic type bits (buttons, icon, default button) and
// answers, the box as a dialog of our own, and the answer a box takes when
// nobody can be asked.
#include <string>
#include <vector>

#include "platform/ui/Template.h"

namespace plat::ui {

class Dialog;
class Host;

// Type bits and answers: the window system's numbers, which callers store and compare.
namespace box {
constexpr u32 Ok = 0x0, OkCancel = 0x1, AbortRetryIgnore = 0x2, YesNoCancel = 0x3, YesNo = 0x4, RetryCancel = 0x5;
constexpr u32 IconError = 0x10, IconQuestion = 0x20, IconWarning = 0x30, IconInformation = 0x40;
constexpr u32 DefButton2 = 0x100, DefButton3 = 0x200;
constexpr u32 SetForeground = 0x10000;
constexpr int IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7;
}  // namespace box

// The template id of every message box, and the ids of its icon and text.
constexpr int kMessageBoxTemplateId = -1;
constexpr int kMessageBoxIconId = 20;
constexpr int kMessageBoxTextId = 0xFFFF;

// The answers of the type's buttons, left to right.
std::vector<int> BoxButtons(u32 type);
// The answer of the default button.
int DefaultAnswer(u32 type);
// What a box answers when nobody can be asked: its default button, except
// that Yes is never given on the player's behalf (No, or Cancel where the
// box has it).
int UnattendedAnswer(u32 type);
// The caption of an answer's button ("OK", "キャンセル", "はい(&Y)", ...).
const char16_t* BoxButtonText(int answer);

// The box as a dialog: icon, text and buttons laid out in pixels.
DialogTemplate MessageBoxTemplate(std::u16string_view text, std::u16string_view caption, u32 type);
// Runs a box on a host and answers the button pressed. Esc and the close box
// answer Cancel where the box has it (OK for an OK-only box) and are ignored otherwise.
int RunMessageBox(Host& host, Dialog* owner, std::u16string_view text, std::u16string_view caption, u32 type);
// The type a running box was made with (kept as its user data).
u32 MessageBoxType(const Dialog& box);

// Text measure used for layout: a fixed advance per character (half-width
// and full-width), so that layouts do not depend on the font file.
Size MeasureText(std::u16string_view text, int points);
int LineHeight(int points);

}  // namespace plat::ui
