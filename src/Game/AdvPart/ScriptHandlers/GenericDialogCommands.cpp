// The script's query and message dialogs: texts with escapes, the formatted
// message built without handing the script's format to a formatter, and the
// waits until the dialog has gone.
#include <cstdio>

#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

constexpr u32 kDialogDrawPriority = 0xFE00C738u;
constexpr u32 kDialogFlags = 0x10000010u;
// The two confirm numbers are the only difference between ApsQueryDialog and
// ApsQueryDialogOptional.
constexpr u32 kConfirmAlways = 23;
constexpr u32 kConfirmOptional = 16;
constexpr u16 kDialogRootId = 120;
// Equal to the number of bits in the u32 mask that tells integers from texts, one bit for each
// argument.
constexpr u32 kMaxFormatArgs = 32;
constexpr u32 kMaxButtonSet = 4;
constexpr size_t kTextLimit = kDialogTextUnits - 1;

// Appends to a text that keeps to the dialog's room; false once cut.
bool Append(std::u16string* out, std::u16string_view part) {
  // Needs `out` to be no longer than kTextLimit, or the subtraction would wrap round.
  // FormatDialogText keeps to this by starting empty and adding through this function only. With
  // 1020 characters present, a part of 5 adds 3 and returns false.
  const size_t room = kTextLimit - out->size();
  out->append(part.substr(0, room));
  return part.size() <= room;
}

// The zero counts as a flag, so "%05d" is read as flag 0 and width 5.
bool IsFlag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// One conversion of a format: %[flags][width][.precision][h|l|ll|I64]kind.
struct Conversion {
  std::string flags;
  // -1 stands for "not given", which differs from a precision of 0.
  int width = -1, precision = -1;
  char16_t kind = 0;
  size_t length = 0;  // characters of the conversion in the format
};

// Reads the conversion at `at` (on the percent sign); false when it is not
// one this formatter knows (kind 0) or its numbers are out of reason.
bool ParseConversion(std::u16string_view f, size_t at, Conversion* c) {
  // Walks `i` over the parts in their fixed order. "%-8.3d" gives flags "-", width 8, precision 3,
  // kind d and length 6.
  size_t i = at + 1;
  while (i < f.size() && IsFlag(f[i])) c->flags += static_cast<char>(f[i++]);
  const auto number = [&](int* out) {
    // No digits is no error: the number is optional, and `out` keeps the value it had.
    if (i >= f.size() || !IsDigit(f[i])) return true;
    int n = 0;
    while (i < f.size() && IsDigit(f[i])) {
      n = n * 10 + (f[i++] - u'0');
      // Stops long runs of digits before the int can overflow, and bounds width and precision so
      // that the buffer in FormatInteger is large enough.
      if (n > 1023) return false;
    }
    *out = n;
    return true;
  };
  bool ok = number(&c->width);
  if (ok && i < f.size() && f[i] == u'.') {
    ++i;
    // A point without digits means precision 0, as in printf.
    c->precision = 0;
    ok = number(&c->precision);
  }
  if (ok && i < f.size()) {
    // The longer prefixes are tried first; with "l" ahead of "ll", the second l would be taken for
    // the kind. Prefixes are passed over and not stored, as arguments are always i32.
    if (f.substr(i, 3) == u"I64") i += 3;
    else if (f.substr(i, 2) == u"ll") i += 2;
    else if (f[i] == u'h' || f[i] == u'l') i += 1;
  }
  // Set before the failure return, because the caller needs it to copy the piece and step past it.
  // It is at least 1, even for a lone percent sign at the end, so the caller's loop always moves
  // on.
  c->length = (i < f.size() ? i + 1 : i) - at;
  if (!ok || i >= f.size()) return false;
  c->kind = f[i];
  return true;
}

bool IsIntegerKind(char16_t k) {
  return k == u'd' || k == u'i' || k == u'u' || k == u'x' || k == u'X' || k == u'o' || k == u'c';
}
bool IsTextKind(char16_t k) { return k == u's' || k == u'S'; }

// An integer by a format this code assembles from checked parts only.
std::u16string FormatInteger(const Conversion& c, i32 value) {
  // Built by hand so that the full 16-bit character is kept. Only the width and the "-" flag
  // matter here: "%3c" gives two blanks and the character, "%-3c" the character and two blanks.
  if (c.kind == u'c') {
    std::u16string one(1, static_cast<char16_t>(value));
    const size_t pad = c.width > 1 ? static_cast<size_t>(c.width) - 1 : 0;
    return c.flags.find('-') != std::string::npos ? one + std::u16string(pad, u' ') : std::u16string(pad, u' ') + one;
  }
  // Made of the five known flags, two numbers up to 1023 and one kind that IsIntegerKind accepted.
  // The length prefix is left out, since the value passed is a plain 32-bit one.
  std::string format = "%" + c.flags;
  if (c.width >= 0) format += std::to_string(c.width);
  if (c.precision >= 0) format += "." + std::to_string(c.precision);
  format += static_cast<char>(c.kind);
  // Room for the longest result: 1023 digits or columns, with a sign or prefix and the terminator.
  char buffer[2100];
  // The argument's type has to match the conversion: -1 prints as -1 with d, but as 4294967295
  // with u.
  const bool isSigned = c.kind == u'd' || c.kind == u'i';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = isSigned ? std::snprintf(buffer, sizeof buffer, format.c_str(), value)
                         : std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<u32>(value));
#pragma GCC diagnostic pop
  std::u16string out;
  // snprintf gives the length it wanted to write, or a negative number on failure; the two limits
  // keep the loop inside the buffer, and a failure yields an empty text.
  for (int i = 0; i < n && i < static_cast<int>(sizeof buffer) - 1; ++i) out += static_cast<char16_t>(buffer[i]);
  return out;
}

std::u16string FormatText(const Conversion& c, const std::u16string& text) {
  // The precision cuts first, then the width pads: "%6.2s" with "abc" gives four blanks and "ab".
  std::u16string s = c.precision >= 0 ? text.substr(0, static_cast<size_t>(c.precision)) : text;
  if (c.width > 0 && s.size() < static_cast<size_t>(c.width)) {
    const std::u16string pad(static_cast<size_t>(c.width) - s.size(), u' ');
    s = c.flags.find('-') != std::string::npos ? s + pad : pad + s;
  }
  return s;
}

// The dialog has gone: the answer into "rv" (1 for the first button).
Result QueryAnswerStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  CQelWork_Dialog* w = nullptr;
  HRESULT h = CastThreadWork(LW_HERE, thread, &w);
  if (h < 0) return h;
  // Polled each frame; the result may be read only once the dialog's task is no longer active.
  if (IsTaskActive(w->dialogTask)) return hr::Ok;
  i32* rv = FindScenarioVariable(u"rv");
  if (!rv) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  *rv = w->result == 1 ? 1 : 0;
  h = ScenarioNextCommand(thread, nullptr, 0);
  return h < 0 ? PassFailure(LW_HERE, h) : hr::Ok;
}

// The same wait as QueryAnswerStep for dialogs whose answer the script does not get: "rv" stays as
// it was.
Result DialogClosedStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  CQelWork_Dialog* w = nullptr;
  HRESULT h = CastThreadWork(LW_HERE, thread, &w);
  if (h < 0) return h;
  if (IsTaskActive(w->dialogTask)) return hr::Ok;
  h = ScenarioNextCommand(thread, nullptr, 0);
  return h < 0 ? PassFailure(LW_HERE, h) : hr::Ok;
}

// The frame of every dialog command: skip and the modes off, the wait
// object attached.
HRESULT BeginDialog(CTaskInfo* task, CScenarioThread* thread, CTWork_Adventure** adv, CQelWork_Dialog** work) {
  UpdateScenarioSkip();
  HRESULT h = GetAdventureWork(task, adv);
  if (h < 0) return h;
  SetSkipFlag(false);
  ResetAutoSkipModes();
  // Comes last, so that a command without an adventure fails before a work object is attached.
  return AttachThreadWork(LW_HERE, thread, work);
}

// A cell's text with its escapes resolved; a cell without a text is empty.
std::u16string DialogText(const CParamCtrl3& p, u32 i) {
  std::u16string text;
  // A text that was cut is traced but still returned, so the dialog opens with what fits.
  if (!UnescapeDialogText(p.WideString(i), &text)) TraceLog(LW_HERE, kTraceError, u"error");
  return text;
}

HRESULT Query(CTaskInfo* task, CScenarioThread* thread, u32 confirm) {
  CTWork_Adventure* adv = nullptr;
  CQelWork_Dialog* w = nullptr;
  HRESULT h = BeginDialog(task, thread, &adv, &w);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  if ((h = p.Fetch(3)) < 0) return PassFailure(LW_HERE, h);
  const std::u16string message = DialogText(p, 0);
  // Only the message has its escapes resolved; the two button texts are taken as they stand.
  const std::u16string first = p.WideString(1), second = p.WideString(2);
  // The dialog writes its answer into the work object through this pointer, long after this
  // function has returned. A local variable would not do here.
  h = ShowQueryDialogOx(&w->dialogTask, task, 0, kDialogDrawPriority, &w->result, &adv->openedByKey, message.c_str(),
                        first.c_str(), second.c_str(), nullptr, nullptr, kDialogFlags, nullptr, confirm,
                        kDialogRootId, 0);
  if (h < 0) return PassFailure(LW_HERE, h);
  // A question the player switched off answers with the second button.
  if (h == hr::False && confirm == kConfirmOptional) w->result = 2;
  // Set also when no dialog was opened, so the answer reaches "rv" by the same path in both cases.
  thread->SetStep(&QueryAnswerStep, nullptr);
  return hr::Ok;
}

// The common end of both message commands: opens the dialog and leaves the thread waiting in
// DialogClosedStep.
HRESULT Message(CTaskInfo* task, CScenarioThread* thread, CTWork_Adventure* adv, CQelWork_Dialog* w,
                const std::u16string& text, u32 buttonSet) {
  const HRESULT h = ShowMessageDialogOx(&w->dialogTask, task, 0, kDialogDrawPriority, &adv->openedByKey, text.c_str(),
                                        kConfirmAlways, buttonSet, 0);
  if (h < 0) return PassFailure(LW_HERE, h);
  thread->SetStep(&DialogClosedStep, nullptr);
  return hr::Ok;
}

}  // namespace

// The dialog holds the address of `result`, so it must not outlive this object.
CQelWork_Dialog::~CQelWork_Dialog() { TaskKill(dialogTask); }

bool UnescapeDialogText(std::u16string_view text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\\') {
      // Stepping over the second character keeps it from being read again: two backslashes and an
      // n give a backslash and an n, not a line feed. A lone backslash at the end gives 0 here and
      // is dropped.
      const char16_t next = i + 1 < text.size() ? text[++i] : 0;
      if (next == u'\\') c = u'\\';
      else if (next == u'n') c = u'\n';
      else if (next == u'q') c = u'"';
      else continue;
    }
    // Tested only when one more character is to be added, so a text of exactly 1023 characters
    // passes uncut.
    if (out->size() == kTextLimit) return TraceLog(LW_HERE, kTraceError, u"error : dialog text cut"), false;
    *out += c;
  }
  return true;
}

bool FormatDialogText(std::u16string_view format, const DialogFormatArg* args, u32 count, std::u16string* out) {
  out->clear();
  u32 next = 0;
  bool fits = true;
  // Ends at the first cut; a shorter piece further on must not be added behind the gap.
  for (size_t i = 0; i < format.size() && fits;) {
    if (format[i] != u'%') {
      fits = Append(out, format.substr(i, 1));
      ++i;
      continue;
    }
    // Has to be handled ahead of ParseConversion, which would take the second percent sign for an
    // unknown kind. It uses up no argument.
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      fits = Append(out, u"%");
      i += 2;
      continue;
    }
    Conversion c;
    const bool parsed = ParseConversion(format, i, &c);
    const std::u16string_view asItStands = format.substr(i, c.length);
    i += c.length;
    const bool integer = parsed && IsIntegerKind(c.kind), text = parsed && IsTextKind(c.kind);
    // A piece that is not understood leaves `next` alone, so the following conversion still gets
    // the argument meant for it.
    if (!integer && !text) {
      TraceLog(LW_HERE, kTraceError, u"error : conversion not understood");
      fits = Append(out, asItStands);
      continue;
    }
    if (next >= count) {
      TraceLog(LW_HERE, kTraceError, u"error : conversion without an argument");
      fits = Append(out, asItStands);
      continue;
    }
    // The argument is used up even when its kind is wrong, which keeps the later ones in place:
    // "%d %s" with the texts "a" and "b" gives "%d b".
    const DialogFormatArg& a = args[next++];
    if (a.isInteger != integer) {
      TraceLog(LW_HERE, kTraceError, u"error : argument %u is of the other kind", next - 1);
      fits = Append(out, asItStands);
      continue;
    }
    fits = Append(out, integer ? FormatInteger(c, a.value) : FormatText(c, a.text));
  }
  if (!fits) TraceLog(LW_HERE, kTraceError, u"error : dialog text cut");
  return fits;
}

Result ApsQueryDialog(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  return Query(task, thread, kConfirmAlways);
}

Result ApsQueryDialogOptional(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  return Query(task, thread, kConfirmOptional);
}

Result ApsMessageDialog(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  CTWork_Adventure* adv = nullptr;
  CQelWork_Dialog* w = nullptr;
  HRESULT h = BeginDialog(task, thread, &adv, &w);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  if ((h = p.Fetch(1)) < 0) return PassFailure(LW_HERE, h);
  // Button set 0 is fixed here; only the formatted command lets the script choose one.
  return Message(task, thread, adv, w, DialogText(p, 0), 0);
}

Result ApsMessageDialogFormat(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  // Both are taken from the command itself ahead of Fetch, which needs the number of cells.
  const u32 cells = thread->Access().Cursor().Word1();
  const u32 integerMask = thread->Access().Cursor().Value();
  // Without a button set and a format there is nothing to show.
  if (cells < 2) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  CTWork_Adventure* adv = nullptr;
  CQelWork_Dialog* w = nullptr;
  HRESULT h = BeginDialog(task, thread, &adv, &w);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  if ((h = p.Fetch(cells)) < 0) return PassFailure(LW_HERE, h);
  // Cell 0 is the button set and cell 1 the format, so the arguments are what is left. The check
  // for fewer than 2 cells keeps this from wrapping round.
  u32 n = cells - 2;
  if (n > kMaxFormatArgs) {
    TraceLog(LW_HERE, kTraceError, u"error");
    // Arguments past the 32nd are dropped; conversions that would need them are then written as
    // they stand.
    n = kMaxFormatArgs;
  }
  u32 buttonSet = static_cast<u32>(p.Value(0));
  if (buttonSet > kMaxButtonSet) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"第１引数の値が不正です。");
    buttonSet = 0;
  }
  // Escapes are resolved in the format before the arguments go in, so a backslash inside an
  // argument's text is shown unchanged.
  const std::u16string format = DialogText(p, 1);
  DialogFormatArg args[kMaxFormatArgs];
  for (u32 k = 0; k < n; ++k) {
    // Bit k belongs to argument k, found in cell k + 2. A mask of 5 (binary 101) makes the first
    // and third arguments integers and the second a text.
    args[k].isInteger = (integerMask >> k) & 1;
    if (args[k].isInteger) args[k].value = p.Value(k + 2);
    else args[k].text = p.WideString(k + 2);
  }
  std::u16string text;
  // The answer is not needed: a cut has been traced already, and the part that fits is still
  // shown.
  FormatDialogText(format, args, n, &text);
  return Message(task, thread, adv, w, text, buttonSet);
}

}  // namespace AdvPart
