/*
 * Builds a message box as an ordinary dialog template and runs it modally on a host. The type's
 * bit groups steer it: the low four bits choose the buttons, the next four the icon, and the four
 * after those the default button. BoxButtons is the one source of the button list, used for the
 * layout, the default answer and the check of which commands may close the box. RunMessageBox ties
 * these together, and UnattendedAnswer picks an answer from the type alone.
 */
#include "platform/ui/MessageBox.h"

#include <algorithm>

#include "platform/ui/Dialog.h"
#include "platform/ui/Host.h"
#include "platform/ui/Painter.h"

namespace plat::ui {

namespace {

constexpr int kBoxPoints = 9;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonW = 88, kButtonH = 26, kButtonGap = 8;
constexpr int kMinClientW = 200;
// Lines wider than this wrap, so that a box with a long path in its text
// still stands whole inside the game's window.
constexpr int kMaxTextW = 960;

// Besides everything below U+2000, the half-width katakana block U+FF61 to U+FF9F counts as
// narrow.
bool IsHalfWidth(char16_t c) { return c < 0x2000 || (c >= 0xFF61 && c <= 0xFF9F); }

}  // namespace

std::vector<int> BoxButtons(u32 type) {
  switch (type & 0xF) {
    case box::OkCancel: return {box::IdOk, box::IdCancel};
    case box::AbortRetryIgnore: return {box::IdAbort, box::IdRetry, box::IdIgnore};
    case box::YesNoCancel: return {box::IdYes, box::IdNo, box::IdCancel};
    case box::YesNo: return {box::IdYes, box::IdNo};
    case box::RetryCancel: return {box::IdRetry, box::IdCancel};
    default: return {box::IdOk};
  }
}

int DefaultAnswer(u32 type) {
  std::vector<int> buttons = BoxButtons(type);
  // The bits hold a place in the button row, not an answer: 0x100 on a Yes/No box means No. A
  // place past the last button, such as 0x200 there, falls back to the first.
  size_t which = (type & 0xF00) >> 8;
  return buttons[which < buttons.size() ? which : 0];
}

int UnattendedAnswer(u32 type) {
  int a = DefaultAnswer(type);
  // Yes is never given unattended: it turns into Cancel where the box has one, otherwise into No.
  // Other defaults, such as OK or Retry, stand.
  if (a != box::IdYes) return a;
  return (type & 0xF) == box::YesNoCancel ? box::IdCancel : box::IdNo;
}

const char16_t* BoxButtonText(int answer) {
  switch (answer) {
    case box::IdOk: return u"OK";
    case box::IdCancel: return u"キャンセル";
    case box::IdAbort: return u"中止(&A)";
    case box::IdRetry: return u"再試行(&R)";
    case box::IdIgnore: return u"無視(&I)";
    case box::IdYes: return u"はい(&Y)";
    case box::IdNo: return u"いいえ(&N)";
    default: return u"";
  }
}

int LineHeight(int points) { return points * 4 / 3 + 3; }

Size MeasureText(std::u16string_view text, int points) {
  // An estimate from character classes, without a font: at 9 points a narrow character is 6 wide
  // and a wide one 12. Empty text still counts as one line, 9 * 4 / 3 + 3 = 15 high.
  const int half = (points * 2 + 1) / 3;
  int width = 0, line = 0, lines = 1;
  for (char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      ++lines;
      line = 0;
      continue;
    }
    line += IsHalfWidth(c) ? half : half * 2;
    width = std::max(width, line);
  }
  return {width, lines * LineHeight(points)};
}

DialogTemplate MessageBoxTemplate(std::u16string_view text, std::u16string_view caption, u32 type) {
  DialogTemplate t;
  t.resourceId = kMessageBoxTemplateId;
  t.caption = caption;
  t.font = {u"MS UI Gothic", kBoxPoints};
  t.pixelUnits = true;
  const bool icon = (type & 0xF0) != 0;
  // Measured with the painter's own font and line breaking, as the text
  // control will show it: a measure of its own would wrap a line the
  // painter finds wider and cut the last line under the box's edge.
  Painter painter;
  int widest = 0;
  std::u16string line;
  // Runs one step past the end, so that the last line is measured although no line break follows
  // it.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\n') {
      if (text[i] != u'\r') line += text[i];
      continue;
    }
    widest = std::max(widest, static_cast<int>(painter.TextWidth(line, kBoxPoints, kDialogFace)));
    line.clear();
  }
  const int textW = std::min(widest, kMaxTextW);
  const Size textSize{textW, painter.TextBlockHeight(text, textW, kBoxPoints, kDialogFace)};
  const int textLeft = icon ? kMargin * 2 + kIconSize : kMargin * 2;
  const int top = kMargin + 4;
  int textTop = top;
  // A text lower than the icon is centred beside it: one 16 high starts 8 below the icon's top.
  if (icon && textSize.cy < kIconSize) textTop = top + (kIconSize - textSize.cy) / 2;
  const std::vector<int> buttons = BoxButtons(type);
  const int rowW = static_cast<int>(buttons.size()) * kButtonW + (static_cast<int>(buttons.size()) - 1) * kButtonGap;
  // The widest of four needs wins. Three buttons take 3 * 88 + 2 * 8 = 280, and with the margins
  // 304, which is over the minimum of 200.
  const int clientW = std::max({kMinClientW, textLeft + textSize.cx + kMargin * 2, rowW + kMargin * 2,
                                static_cast<int>(painter.TextWidth(caption, kBoxPoints, kDialogFace)) + 80});
  // With an icon the body reaches at least 16 + 32 = 48, so the buttons start at 66 or lower and
  // clear the icon even under a short text.
  const int bodyBottom = std::max(textTop + textSize.cy, icon ? top + kIconSize : 0);
  const int rowTop = bodyBottom + kMargin + 6;
  t.du = {clientW, rowTop + kButtonH + kMargin};
  if (icon) t.rows.push_back({kMessageBoxIconId, CtlKind::Icon, u"", {kMargin + 4, top, kMargin + 4 + kIconSize, top + kIconSize}, 0});
  t.rows.push_back({kMessageBoxTextId, CtlKind::Static, std::u16string(text),
                    {textLeft, textTop, textLeft + textSize.cx, textTop + textSize.cy}, ctl::NoPrefix});
  const int def = DefaultAnswer(type);
  int x = (clientW - rowW) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    u32 flags = ctl::TabStop | (i == 0 ? ctl::GroupStart : 0) | (buttons[i] == def ? ctl::Default : 0);
    t.rows.push_back({buttons[i], CtlKind::Button, BoxButtonText(buttons[i]), {x, rowTop, x + kButtonW, rowTop + kButtonH}, flags});
    x += kButtonW + kButtonGap;
  }
  return t;
}

// Holds the type only once the box's Init has stored it in the user data.
u32 MessageBoxType(const Dialog& d) { return static_cast<u32>(d.UserData()); }

int RunMessageBox(Host& host, Dialog* owner, std::u16string_view text, std::u16string_view caption, u32 type) {
  const std::vector<int> buttons = BoxButtons(type);
  // The procedure keeps its own copies of the button list and the type, so it does not lean on
  // this function's locals.
  auto proc = [buttons, type](Dialog& d, const Msg& m) -> intptr_t {
    switch (m.kind) {
      case MsgKind::Init:
        d.SetUserData(static_cast<intptr_t>(type));
        d.Item(kMessageBoxIconId).SetUserData(static_cast<intptr_t>(type & 0xF0));
        d.SetFocus(DefaultAnswer(type));
        return 0;
      case MsgKind::Command: {
        int id = m.id;
        if (id == box::IdCancel && std::find(buttons.begin(), buttons.end(), box::IdCancel) == buttons.end()) {
          // Esc: an OK-only box closes with OK; boxes without Cancel stay.
          if (buttons.size() != 1) return 1;
          id = box::IdOk;
        }
        // Only an id from the box's own buttons ends it; other commands are answered as handled
        // and leave the box up.
        if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) d.End(id);
        return 1;
      }
      default:
        return 0;
    }
  };
  // The result need not be one of the buttons: a failure thrown in the modal loop comes back as
  // answer::Failed.
  return static_cast<int>(host.RunModal(MessageBoxTemplate(text, caption, type), proc, 0, owner));
}

}  // namespace plat::ui
