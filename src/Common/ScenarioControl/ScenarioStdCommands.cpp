/*
 * Implements the standard script commands: passing over, jumps and calls, conditions, waits and
 * child threads. A typical step latches skip input, fetches parameters at the thread's cursor and
 * acts; then it either moves the cursor past the command (Next) or, after a jump, continues at the
 * new place (Redispatch), and both set *advanced only on success. Waiting commands leave a work
 * object on the thread and swap its step for a second function that finishes the command once the
 * wait is over. InstallStandardScenarioCommands maps opcodes to steps.
 */
#include "Common/ScenarioControl/ScenarioStdCommands.h"

#include <cstdarg>
#include <string>

#include "Common/ScenarioControl/ScenarioJump.h"
#include "Common/ScenarioControl/ScenarioMathCommands.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

constexpr u16 kModeJump = 1;
constexpr u16 kModeCall = 2;

// A command refused: the trace says what about it is wrong, so the script's
// author finds it without the engine's sources.
HRESULT ScenarioStdCommandsFail(const SourcePos* where, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  TraceLogV(hr::Fail, where, kTraceError, format, args);
  va_end(args);
  return hr::Fail;
}

// Parameter i as a file name: only a string names a file; anything else
// (the compiler writes an integer there) stays in the current file.
std::u16string FileParam(const CParamCtrl3& p, u32 i) {
  return p.Kind(i) == paramkind::String ? p.WideString(i) : std::u16string();
}

// The first word of a command holds its parameter count, the second the mode that branching
// commands read.
u16 CommandCount(CScenarioThread* thread) { return thread->Access().Cursor().Word1(); }
u16 CommandMode(CScenarioThread* thread) { return thread->Access().Cursor().Word2(); }

// Fetches a fixed number of parameters; a record with fewer is refused.
HRESULT FetchFixed(CScenarioThread* thread, CParamCtrl3* p, u32 needed, u32* count) {
  *count = CommandCount(thread);
  if (*count < needed)
    return ScenarioStdCommandsFail(LW_HERE, u"the command has %u parameters where it needs %u", *count, needed);
  // Only the needed parameters are fetched. The full count goes back to the caller because Next
  // needs it when the record holds more.
  HRESULT h = p->Fetch(needed);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Last act of a command that stays in sequence. A failed move leaves *advanced as it was, so the
// caller can tell it from a finished command.
HRESULT Next(CScenarioThread* thread, u32 fetched, u32 count, bool* advanced) {
  HRESULT h = ScenarioMoveOn(thread, fetched, count);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *advanced = true;
  return hr::Ok;
}

// Used in place of Next after a jump or call: the cursor already stands at the target, and moving
// on from there would pass over its first command.
HRESULT Redispatch(CScenarioThread* thread, bool* advanced) {
  HRESULT h = ScenarioExecuteCurrent(thread);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *advanced = true;
  return hr::Ok;
}

// Jumps (mode 1) or calls (mode 2) when the condition holds, else moves on.
Result ScenarioStdBranch(CScenarioThread* thread, u16 mode, const std::u16string& file, const std::u16string& label,
                         const std::u16string& returnLabel, bool condition, u32 count, bool* advanced) {
  if (!condition) return Next(thread, count, count, advanced);
  const Result r = mode == kModeJump
                       ? ScenarioJumpToLabel(thread, thread->Record(), file.c_str(), label.c_str())
                       : ScenarioCallToLabel(thread, thread->Record(), file.c_str(), label.c_str(), returnLabel.c_str());
  if (Failed(r)) return LogResultError(LW_HERE, r);
  return Redispatch(thread, advanced);
}

// Mode check and fetch of every parameter of a branching command; the
// record must hold at least `needed` parameters (one more in mode 2).
HRESULT BranchSetup(CScenarioThread* thread, CParamCtrl3* p, u32 needed, u16* mode, u32* count) {
  *mode = CommandMode(thread);
  *count = CommandCount(thread);
  // The mode comes first because it decides how many parameters are needed: with needed = 4 a jump
  // takes 4 and a call 5, the extra one being the return label.
  if (*mode != kModeJump && *mode != kModeCall)
    return ScenarioStdCommandsFail(LW_HERE, u"branch : mode %u is neither a jump (1) nor a call (2)", u32{*mode});
  if (*count < needed + (*mode == kModeCall ? 1 : 0))
    return ScenarioStdCommandsFail(LW_HERE, u"branch : %u parameters where a %s needs %u", *count,
                                   *mode == kModeCall ? u"call" : u"jump", needed + (*mode == kModeCall ? 1 : 0));
  // Everything is fetched, not just the needed part, since ScenarioStdSwitch reads a varying
  // number of cases and ScenarioStdBranch moves on as if nothing were left.
  HRESULT h = p->Fetch(*count);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

using Compare = bool (*)(i32, i32);

// Parameters are the two values, the label, the file and, for a call, the return label. That last
// one is read only in mode 2, as a jump's record may end before it.
Result CompareBranch(CScenarioThread* thread, bool* advanced, Compare compare) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u16 mode;
  u32 count;
  HRESULT h = BranchSetup(thread, &p, 4, &mode, &count);
  if (Failed(h)) return h;
  const bool condition = compare(p.Value(0), p.Value(1));
  return ScenarioStdBranch(thread, mode, FileParam(p, 3), p.WideString(2), mode == kModeCall ? p.WideString(4) : u"",
                           condition, count, advanced);
}

}  // namespace

// Fetching 4 of 4 parameters passes 0 further records, fetching 2 of 5 passes 5. Callers must
// report exactly what they fetched, because the cursor's place is judged from these two numbers
// alone.
HRESULT ScenarioMoveOn(CScenarioThread* thread, u32 fetched, u32 count) {
  // After fetching every parameter the cursor is on the last one; otherwise
  // the move starts again from the command and passes all its records.
  return ScenarioNextCommand(thread, nullptr, fetched == count ? 0 : count);
}

// A failed move is traced but answered with Ok, and *advanced stays untouched; ScenarioStdPass, by
// contrast, returns the failure.
Result ScenarioStdNop(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  const u32 count = CommandCount(thread);
  if (Failed(ScenarioMoveOn(thread, 0, count))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Ok;
  }
  *advanced = true;
  return hr::Ok;
}

// Does what ScenarioStdNop does without UpdateScenarioSkip, so passing it does not latch a skip
// request.
Result ScenarioStdSkip(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  const u32 count = CommandCount(thread);
  if (Failed(ScenarioMoveOn(thread, 0, count))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Ok;
  }
  *advanced = true;
  return hr::Ok;
}

Result ScenarioStdPass(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  return Next(thread, 0, CommandCount(thread), advanced);
}

Result ScenarioStdNotImplemented(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  return ScenarioNotImplemented(task, work, thread, advanced);
}

Result ScenarioStdReturn(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  if (!thread->Record() || thread->Record()->GetCallStackDepth() == 0) {
    // Running the command again would repeat it without end: the script is broken.
    TraceLog(LW_HERE, kTraceError,
             u"コールスタックが空です。これ以上 return/ret を実行することはできません。");
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Abort;
  }
  // Next is not called, since the place to continue at comes from the call stack.
  if (const Result r = ScenarioReturn(thread); Failed(r)) return LogResultError(LW_HERE, r);
  *advanced = true;
  return hr::Ok;
}

Result ScenarioStdIgnore1(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  const u32 count = CommandCount(thread);
  // The one parameter is optional: a command with none fetches 0 and still moves on, where
  // FetchFixed would refuse it.
  const u32 fetch = count < 1 ? count : 1;
  HRESULT h = p.Fetch(fetch);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return Next(thread, fetch, count, advanced);
}

Result ScenarioStdIgnore1Forward(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  return ScenarioStdIgnore1(task, work, thread, advanced);
}

Result ScenarioStdIgnore2(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u32 count;
  HRESULT h = FetchFixed(thread, &p, 2, &count);
  if (Failed(h)) return h;
  return Next(thread, 2, count, advanced);
}

Result ScenarioStdGoto(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u32 count;
  HRESULT h = FetchFixed(thread, &p, 2, &count);
  if (Failed(h)) return h;
  const std::u16string label = p.WideString(0), file = FileParam(p, 1);
  if (const Result r = ScenarioJumpToLabel(thread, thread->Record(), file.c_str(), label.c_str()); Failed(r))
    return LogResultError(LW_HERE, r);
  return Redispatch(thread, advanced);
}

Result ScenarioStdCallWithArgs(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamAccess3& access = thread->Access();
  const u32 n = CommandCount(thread);
  if (n < 3) return ScenarioStdCommandsFail(LW_HERE, u"call with arguments : %u parameters where it needs 3", n);
  if (!thread->Record()) return ScenarioStdCommandsFail(LW_HERE, u"call with arguments : the thread has no record");
  // The parameters go into a new frame at the front of the access's stack, with the arguments
  // between file and return label. With n = 5, cell 0 is the label, 1 the file, 2 and 3 the
  // arguments and 4 the return label; n = 3 means no arguments.
  HRESULT h = access.PushParamFrame();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const SParamStackFactor* frame = access.Stack().front().get();
  auto wide = [&](u32 i) { return plat::Cp932ToUtf16(access.GetParamString(i, frame)); };
  const std::u16string callLabel = wide(0), returnLabel = wide(n - 1);
  const std::u16string file = frame->cells[1].kind == paramkind::String ? wide(1) : std::u16string();
  SReturnPoint point;
  if (thread->FileName()[0] && plat::StrLen16(thread->FileName()) > kScenarioNameMax) return kHrFilenameTooLong;
  // The return point is made from the thread while it is still in the calling file. It has to come
  // before ScenarioOpenAt, which can put the thread into another file.
  if (Failed(MakeReturnPoint(thread, returnLabel.c_str(), true, &point))) return TraceLogHr(kHrFilenameTooLong, LW_HERE, kTraceError, u"error");
  if (Failed(h = thread->Record()->PushCallStack(&point))) return h;
  if (!file.empty()) {
    if (const Result r = ScenarioOpenAt(thread, file.c_str(), 0); Failed(r)) return LogResultError(LW_HERE, r);
  }
  if (!access.SeekCallLabel(callLabel.c_str()))
    return ScenarioStdCommandsFail(LW_HERE, u"call with arguments : no call label \"%s\"", callLabel.c_str());
  return Redispatch(thread, advanced);
}

// Parameter 0 is compared with rv, followed by label, file and, for a call, the return label. They
// sit one place earlier than in CompareBranch, which carries two values.
Result ScenarioStdIfRv(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u16 mode;
  u32 count;
  HRESULT h = BranchSetup(thread, &p, 3, &mode, &count);
  if (Failed(h)) return h;
  const i32* rv = FindScenarioVariable(u"rv");
  if (!rv) return ScenarioStdCommandsFail(LW_HERE, u"branch on rv : the script has no variable \"rv\"");
  const bool condition = *rv == p.Value(0);
  return ScenarioStdBranch(thread, mode, FileParam(p, 2), p.WideString(1), mode == kModeCall ? p.WideString(3) : u"",
                           condition, count, advanced);
}

Result ScenarioStdIfEqual(CTaskInfo*, CTWork_Scenario*, CScenarioThread* t, bool* a) {
  return CompareBranch(t, a, [](i32 x, i32 y) { return x == y; });
}
Result ScenarioStdIfNotEqual(CTaskInfo*, CTWork_Scenario*, CScenarioThread* t, bool* a) {
  return CompareBranch(t, a, [](i32 x, i32 y) { return x != y; });
}
Result ScenarioStdIfLess(CTaskInfo*, CTWork_Scenario*, CScenarioThread* t, bool* a) {
  return CompareBranch(t, a, [](i32 x, i32 y) { return x < y; });
}
Result ScenarioStdIfGreater(CTaskInfo*, CTWork_Scenario*, CScenarioThread* t, bool* a) {
  return CompareBranch(t, a, [](i32 x, i32 y) { return x > y; });
}
Result ScenarioStdIfLessEqual(CTaskInfo*, CTWork_Scenario*, CScenarioThread* t, bool* a) {
  return CompareBranch(t, a, [](i32 x, i32 y) { return x <= y; });
}
Result ScenarioStdIfGreaterEqual(CTaskInfo*, CTWork_Scenario*, CScenarioThread* t, bool* a) {
  return CompareBranch(t, a, [](i32 x, i32 y) { return x >= y; });
}

// The parameters are the selector, the default label and file, then triplets of value, label and
// file, and for a call the return label at the very end.
Result ScenarioStdSwitch(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u16 mode;
  u32 n;
  HRESULT h = BranchSetup(thread, &p, 3, &mode, &n);
  if (Failed(h)) return h;
  const i32 selector = p.Value(0);
  std::u16string label = p.WideString(1), file = FileParam(p, 2);
  const std::u16string returnLabel = mode == kModeCall ? p.WideString(n - 1) : u"";
  // BranchSetup has made sure that n is at least 3, or 4 for a call, so the subtraction cannot
  // wrap. A call with 10 parameters has (10 - 3 - 1) / 3 = 2 cases; the division drops an
  // incomplete last triplet.
  const u32 cases = (n - 3 - (mode == kModeCall ? 1 : 0)) / 3;
  bool matched = false;
  for (u32 i = 0; i < cases; ++i) {
    // The first matching case wins, and later ones with the same value are passed over. Without a
    // match the defaults read above remain.
    if (!matched && p.Value(3 + 3 * i) == selector) {
      label = p.WideString(4 + 3 * i);
      file = FileParam(p, 5 + 3 * i);
      matched = true;
    }
  }
  return ScenarioStdBranch(thread, mode, file, label, returnLabel, true, n, advanced);
}

Result ScenarioStdCall(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  // BranchSetup alone would let a jump through, so the mode is tested here as well. Unlike the
  // other branches, this command has its return label first.
  if (CommandMode(thread) != kModeCall)
    return ScenarioStdCommandsFail(LW_HERE, u"call : mode %u is not a call (2)", u32{CommandMode(thread)});
  CParamCtrl3 p(&thread->Access());
  u16 mode;
  u32 count;
  HRESULT h = BranchSetup(thread, &p, 2, &mode, &count);  // return label, label, file
  if (Failed(h)) return h;
  return ScenarioStdBranch(thread, mode, FileParam(p, 2), p.WideString(1), p.WideString(0), true, count, advanced);
}

Result ScenarioStdWaitTime(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u32 count;
  HRESULT h = FetchFixed(thread, &p, 2, &count);
  if (Failed(h)) return h;
  const bool skippable = p.Value(1) != 0;
  // A wait that cannot be skipped also drops the skip latched so far, so an earlier request does
  // not carry over.
  if (!skippable) SetSkipFlag(false);
  // The count is kept in the work object because the step function runs later, without fetching,
  // and needs it for Next.
  thread->SetWork(new CQelWork_TimeWait(static_cast<u32>(p.Value(0)), skippable, count));
  thread->SetStep(ScenarioStdWaitTimeStep, nullptr);
  return hr::Ok;
}

Result ScenarioStdWaitTimeStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  auto* wait = dynamic_cast<CQelWork_TimeWait*>(thread->GetWork());
  if (!wait) return TraceLogHr(hr::Pointer, LW_HERE, kTraceError, u"error");
  UpdateScenarioSkip();
  const u32 elapsed = g_FrameTimer.cappedElapsed;
  // Clamped at zero because the subtraction is unsigned: 10 left and 16 elapsed must give 0, not a
  // number near 4 billion.
  wait->remaining = wait->remaining > elapsed ? wait->remaining - elapsed : 0;
  if (wait->skippable) {
    const bool requested = IsSkipRequested();
    if (requested || GetSkipFlag()) {
      wait->remaining = 0;
      if (requested) SetSkipFlag(true);
    }
  }
  if (wait->remaining != 0) return hr::Ok;
  return Next(thread, 2, wait->count, advanced);
}

Result ScenarioStdYield(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  UpdateScenarioSkip();
  // The cursor moves on but *advanced is left alone, unlike in ScenarioStdNop; the thread resumes
  // at the following command.
  HRESULT h = ScenarioMoveOn(thread, 0, CommandCount(thread));
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

Result ScenarioStdCreateThread(CTaskInfo*, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u32 count;
  HRESULT h = FetchFixed(thread, &p, 4, &count);
  if (Failed(h)) return h;
  const i32 id = p.Value(0);
  const std::u16string label = p.WideString(1);
  std::u16string file = p.WideString(2);
  // A bad or already used id is traced, yet the script goes on. The range is tested before the
  // cast to u16, which would turn 65537 into 1.
  if (id < 1 || id > 65535 || thread->FindChild(static_cast<u16>(id))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return Next(thread, 4, count, advanced);
  }
  u16 path[kSceneIdPathMax + 1];
  int depth = 0;
  u16 ids[64];
  thread->GetPath(ids, &depth);
  // The child's path is the parent's with its own id added: parent {3} and id 7 give {3, 7}. The
  // depth is checked first so that the added element has room.
  if (depth + 1 > static_cast<int>(kSceneIdPathMax)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  for (int i = 0; i < depth; ++i) path[i] = ids[i];
  path[depth] = static_cast<u16>(id);
  CLocalSceneParamList* list = work->RecordList();
  if (!list) return ScenarioStdCommandsFail(LW_HERE, u"the scenario task has no list of scene records");
  CLocalSceneParam* record = nullptr;
  // The record comes first because CreateThread takes it. If no thread results, the record is
  // removed again, so none is left for a child that does not exist.
  if (Failed(h = list->CreateEntry(path, depth + 1, &record))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  CScenarioThread* child = nullptr;
  if (Failed(h = work->CreateThread(thread, u"", record, &child))) {
    list->RemoveEntry(record);
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The child is created with an empty file name, so a command that names no file starts it in the
  // parent's.
  if (file.empty()) file = thread->FileName();
  if (const Result r = ScenarioJumpToFileLabel(child, file.c_str(), label.c_str(), false); Failed(r)) {
    work->DeleteThread(child);
    return LogResultError(LW_HERE, r);
  }
  return Next(thread, 4, count, advanced);
}

Result ScenarioStdKillThread(CTaskInfo*, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u32 count;
  HRESULT h = FetchFixed(thread, &p, 1, &count);
  if (Failed(h)) return h;
  const i32 id = p.Value(0);
  // An id without a child is not an error. The range test keeps the cast from hitting the wrong
  // thread, as 65537 would become 1.
  if (id >= 0 && id <= 0xFFFF)
    if (CScenarioThread* child = thread->FindChild(static_cast<u16>(id))) work->DeleteThread(child);
  return Next(thread, 1, count, advanced);
}

Result ScenarioStdKillAllThreads(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  thread->DeleteChildren();
  const u32 count = CommandCount(thread);
  return Next(thread, 0, count, advanced);
}

Result ScenarioStdWaitThread(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u32 count;
  HRESULT h = FetchFixed(thread, &p, 2, &count);
  if (Failed(h)) return h;
  thread->SetWork(new CQelWork_ThreadWait(static_cast<u16>(p.Value(0)), p.Value(1) != 0, count));
  // Unlike a timed wait, this sets *advanced at once although the cursor has not moved past the
  // command; ScenarioStdWaitThreadStep makes that move later.
  thread->SetStep(ScenarioStdWaitThreadStep, nullptr);
  *advanced = true;
  return hr::Ok;
}

Result ScenarioStdWaitThreadStep(CTaskInfo*, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  IScriptCommandWork* base = thread->GetWork();
  if (!base) return TraceLogHr(hr::Pointer, LW_HERE, kTraceError, u"error");
  auto* wait = dynamic_cast<CQelWork_ThreadWait*>(base);
  if (!wait) return TraceLogHr(hr::BadCast, LW_HERE, kTraceError, u"bad cast");
  UpdateScenarioSkip();
  // The wait is over once no child with this id exists. While it still runs, only a skip with
  // endOnSkip set ends the wait, and then the child is deleted rather than left running.
  if (CScenarioThread* child = thread->FindChild(wait->id)) {
    if (!(wait->endOnSkip && (IsSkipRequested() || GetScenarioSkipMode() || GetSkipFlag()))) return hr::Ok;
    work->DeleteThread(child);
  }
  return Next(thread, 2, wait->count, advanced);
}

Result ScenarioStdEndThread(CTaskInfo*, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  // The root thread does not end here but moves on to its next command. Another thread is only
  // marked as ended, since deleting it now would pull it away while its own step is running.
  if (thread == work->Root()) return Next(thread, 0, CommandCount(thread), advanced);
  thread->SetEnded(true);
  return hr::Ok;
}

void InstallStandardScenarioCommands(ScenarioStep* table, u32 rows) {
  struct Row {
    u32 opcode;
    ScenarioStep step;
  };
  // Opcodes 24 to 31 repeat the steps of 15 to 22: jump or call is decided by the mode word, not
  // by the opcode.
  static const Row kRows[] = {
      {0, ScenarioStdNop},          {10, ScenarioStdReturn},         {11, ScenarioStdIgnore1},
      {13, ScenarioStdCallWithArgs}, {14, ScenarioStdGoto},           {15, ScenarioStdIfRv},
      {16, ScenarioStdIfEqual},     {17, ScenarioStdIfNotEqual},     {18, ScenarioStdIfLess},
      {19, ScenarioStdIfGreater},   {20, ScenarioStdIfLessEqual},    {21, ScenarioStdIfGreaterEqual},
      {22, ScenarioStdSwitch},      {23, ScenarioStdCall},           {24, ScenarioStdIfRv},
      {25, ScenarioStdIfEqual},     {26, ScenarioStdIfNotEqual},     {27, ScenarioStdIfLess},
      {28, ScenarioStdIfGreater},   {29, ScenarioStdIfLessEqual},    {30, ScenarioStdIfGreaterEqual},
      {31, ScenarioStdSwitch},      {53, ScenarioStdIgnore2},        {104, ScenarioStdWaitTime},
      {105, ScenarioStdYield},      {182, ScenarioStdIgnore1Forward}, {183, ScenarioStdCreateThread},
      {184, ScenarioStdKillThread}, {185, ScenarioStdKillAllThreads}, {186, ScenarioStdWaitThread},
      {187, ScenarioStdEndThread},
  };
  if (!table) return;
  for (const Row& r : kRows)
    if (r.opcode < rows) table[r.opcode] = r.step;
  // Fills rows 2 to 9 and 12, while 10 and 11 keep the steps set from kRows. Row 1 stays as the
  // caller had it.
  for (u32 op = 2; op <= 12 && op < rows; ++op)
    if (op <= 9 || op == 12) table[op] = ScenarioStdSkip;
  InstallMathScenarioCommands(table, rows);
}

namespace {

// Shared by both jump-target commands; the flag second chooses which of the list's two targets is
// set. The thread itself does not jump and goes on with the next command.
HRESULT SetJumpTarget(CTWork_Scenario* work, CScenarioThread* thread, bool* advanced, bool second) {
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  u32 count;
  HRESULT h = FetchFixed(thread, &p, 2, &count);
  if (Failed(h)) return h;
  const std::u16string label = p.WideString(0);
  std::u16string file = FileParam(p, 1);
  // An empty name is replaced by the current file, so the target does not depend on which file is
  // open when it is used.
  if (file.empty()) file = thread->FileName();
  CLocalSceneParamList* list = work->RecordList();
  if (!list) return ScenarioStdCommandsFail(LW_HERE, u"the scenario task has no list of scene records");
  h = second ? list->SetJumpTarget2(file.c_str(), label.c_str()) : list->SetJumpTarget1(file.c_str(), label.c_str());
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return Next(thread, 2, count, advanced);
}

}  // namespace

Result ScenarioStdSetJumpTarget1(CTaskInfo*, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  return SetJumpTarget(work, thread, advanced, false);
}

Result ScenarioStdSetJumpTarget2(CTaskInfo*, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  return SetJumpTarget(work, thread, advanced, true);
}
