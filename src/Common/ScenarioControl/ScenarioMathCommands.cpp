/*
 * Carries out the script's arithmetic opcodes: a step fetches parameters through CParamCtrl3,
 * changes variables in place and moves the thread's cursor on. Binary, ByRv and Bits do the shared
 * work; LW_MATH wraps them into steps with the signature of the dispatch table, and Row traces
 * their failures. The variable "rv" links commands, since ByRv reads it to choose an operand while
 * bit tests and the random command write it. InstallMathScenarioCommands enters the steps into the
 * table.
 */
#include "Common/ScenarioControl/ScenarioMathCommands.h"

#include <climits>
#include <cstdarg>

#include "Common/ExitError.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Lib/app/Trace.h"
#include "platform/posix/Random.h"

namespace {

constexpr u32 kMaxBitNumbers = 32;
// Longest run of variables a bit command accepts; at 32 bits a variable, 1000 of them hold bits 0
// to 31999.
constexpr u32 kMaxBitRun = 1000;

enum class Op { Assign, Add, Sub, Mul, Div, And, Or, Xor };

// A command refused, with what about it is wrong.
HRESULT Fail(const SourcePos* where, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  TraceLogV(hr::Fail, where, kTraceError, format, args);
  va_end(args);
  return hr::Fail;
}

HRESULT NoRv(const SourcePos* where) { return Fail(where, u"the script has no variable \"rv\""); }

// Applies an operation; false (target unchanged) for a division by zero.
bool Apply(Op op, i32* target, i32 value) {
  // Add, subtract and multiply work on unsigned copies because signed overflow is undefined in
  // C++. 2147483647 + 1 becomes 0x80000000 this way, which is read back as -2147483648.
  const u32 a = static_cast<u32>(*target), b = static_cast<u32>(value);
  switch (op) {
    case Op::Assign: *target = value; break;
    case Op::Add: *target = static_cast<i32>(a + b); break;
    case Op::Sub: *target = static_cast<i32>(a - b); break;
    case Op::Mul: *target = static_cast<i32>(a * b); break;
    case Op::Div:
      if (value == 0) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return false;
      }
      // The one quotient that does not fit wraps like the other operations.
      *target = (*target == INT_MIN && value == -1) ? INT_MIN : *target / value;
      break;
    case Op::And: *target = static_cast<i32>(a & b); break;
    case Op::Or: *target = static_cast<i32>(a | b); break;
    case Op::Xor: *target = static_cast<i32>(a ^ b); break;
  }
  return true;
}

// Parameter 0 must name a variable and parameter 1 supplies the operand; further parameters are
// passed over. On a division by zero Apply leaves the variable as it was and the script still goes
// on.
HRESULT Binary(CScenarioThread* thread, bool* advanced, Op op) {
  UpdateScenarioSkip();
  const u32 count = thread->Access().Cursor().Word1();
  if (count < 2) return Fail(LW_HERE, u"arithmetic : %u parameters where it needs 2", count);
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(2);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  i32* target = p.Target(0);
  const i32 value = p.Value(1);
  if (!target) return Fail(LW_HERE, u"arithmetic : its first parameter is not a variable");
  Apply(op, target, value);
  ScenarioMoveOn(thread, 2, count);
  *advanced = true;
  return hr::Ok;
}

// Takes the operand from the parameter whose index is in rv. With four parameters and rv = 2,
// parameter 2 is applied to parameter 0; rv = 0 or rv = 4 leaves the variable unchanged and the
// script goes on.
HRESULT ByRv(CScenarioThread* thread, bool* advanced, Op op) {
  UpdateScenarioSkip();
  const u32 n = thread->Access().Cursor().Word1();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(n);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const i32* rv = FindScenarioVariable(u"rv");
  if (!rv) return NoRv(LW_HERE);
  const u32 c = static_cast<u32>(*rv);
  i32* target = p.Target(0);
  if (target && c >= 1 && c + 1 <= n) Apply(op, target, p.Value(c));
  h = ScenarioMoveOn(thread, n, n);
  if (!target) {
    if (Failed(h)) LogHResultError(LW_HERE, h);
    return h;
  }
  *advanced = true;
  return hr::Ok;
}

// Opcodes 48 to 51: k bit numbers after the fixed parameters.
HRESULT Bits(CScenarioThread* thread, bool* advanced, bool test, bool set, bool all) {
  // The parameters are the run's length, for a test the value meant for rv, the first variable,
  // then the bit numbers. The flag test chooses between reading and writing, set between setting
  // and clearing, and all matters only to a test.
  UpdateScenarioSkip();
  const u32 k = thread->Access().Cursor().Word1();
  if (k > kMaxBitNumbers) return Fail(LW_HERE, u"bits : %u bit numbers where at most %u are taken", k, kMaxBitNumbers);
  const u32 fixed = test ? 3 : 2;
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(k + fixed);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const u32 length = static_cast<u32>(p.Value(0));
  const i32 result = test ? p.Value(1) : 0;
  i32* first = p.Target(fixed - 1);
  if (!first) return Fail(LW_HERE, u"bits : parameter %u is not a variable", fixed);
  if (length == 0 || length > kMaxBitRun)
    return Fail(LW_HERE, u"bits : a run of %u variables is not 1 to %u", length, kMaxBitRun);
  // The run must stay inside the array that holds its first variable.
  if (length > thread->Access().RoomFrom(first))
    return Fail(LW_HERE, u"bits : a run of %u variables passes the end of its array", length);
  u32 setCount = 0;
  for (u32 i = 0; i < k; ++i) {
    // The upper bits of the number choose the variable, the lower five the bit in it. Bit 37 is
    // bit 5 of variable 1 (37 >> 5 = 1, 37 & 31 = 5), so it needs a run of at least 2.
    const u32 b = static_cast<u32>(p.Value(fixed + i));
    if ((b >> 5) >= length) return Fail(LW_HERE, u"bits : bit %u lies past the run of %u variables", b, length);
    u32& word = reinterpret_cast<u32&>(first[b >> 5]);
    const u32 bit = 1u << (b & 31);
    if (test)
      setCount += (word & bit) ? 1 : 0;
    else if (set)
      word |= bit;
    else
      word &= ~bit;
  }
  if (test) {
    // An "all" test with no bit numbers holds (0 == 0), an "any" test with none does not. A bit
    // number given twice counts twice in both setCount and k, so duplicates do not upset the
    // comparison.
    const bool holds = all ? setCount == k : (k > 0 && setCount > 0);
    // When the test does not hold, rv keeps its earlier value; a script that branches on it has to
    // set it beforehand.
    if (holds) {
      i32* rv = FindScenarioVariable(u"rv");
      if (!rv) return NoRv(LW_HERE);
      *rv = result;
    }
  }
  if (Failed(h = ScenarioMoveOn(thread, 0, 0))) {
    ReportFatalError(LW_HERE, h);
    return h;
  }
  *advanced = true;
  return hr::Ok;
}

// The table's rows for 32 to 51 trace a failure once more at their own place.
template <HRESULT (*Worker)(CScenarioThread*, bool*)>
HRESULT Row(CScenarioThread* thread, bool* advanced) {
  HRESULT h = Worker(thread, advanced);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Must be used inside the unnamed namespace: it defines the worker there, closes the namespace so
// that the step gets external linkage to match the header, and opens it again for the next use.
#define LW_MATH(name, body)                                                    \
  HRESULT name##Worker(CScenarioThread* thread, bool* advanced) { return body; } \
  }                                                                            \
  Result name(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) { \
    return Row<name##Worker>(thread, advanced);                               \
  }                                                                            \
  namespace {

LW_MATH(ScenarioMathAssign, Binary(thread, advanced, Op::Assign))
LW_MATH(ScenarioMathAdd, Binary(thread, advanced, Op::Add))
LW_MATH(ScenarioMathSub, Binary(thread, advanced, Op::Sub))
LW_MATH(ScenarioMathMul, Binary(thread, advanced, Op::Mul))
LW_MATH(ScenarioMathDiv, Binary(thread, advanced, Op::Div))
LW_MATH(ScenarioMathAnd, Binary(thread, advanced, Op::And))
LW_MATH(ScenarioMathOr, Binary(thread, advanced, Op::Or))
LW_MATH(ScenarioMathXor, Binary(thread, advanced, Op::Xor))
LW_MATH(ScenarioMathAssignByRv, ByRv(thread, advanced, Op::Assign))
LW_MATH(ScenarioMathAddByRv, ByRv(thread, advanced, Op::Add))
LW_MATH(ScenarioMathSubByRv, ByRv(thread, advanced, Op::Sub))
LW_MATH(ScenarioMathMulByRv, ByRv(thread, advanced, Op::Mul))
LW_MATH(ScenarioMathDivByRv, ByRv(thread, advanced, Op::Div))
LW_MATH(ScenarioMathAndByRv, ByRv(thread, advanced, Op::And))
LW_MATH(ScenarioMathOrByRv, ByRv(thread, advanced, Op::Or))
LW_MATH(ScenarioMathXorByRv, ByRv(thread, advanced, Op::Xor))
LW_MATH(ScenarioMathSetBits, Bits(thread, advanced, false, true, false))
LW_MATH(ScenarioMathClearBits, Bits(thread, advanced, false, false, false))
LW_MATH(ScenarioMathTestAllBits, Bits(thread, advanced, true, false, true))
LW_MATH(ScenarioMathTestAnyBit, Bits(thread, advanced, true, false, false))

}  // namespace

Result ScenarioStdRandom(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  const u32 count = thread->Access().Cursor().Word1();
  if (count < 1) return Fail(LW_HERE, u"random : the command has no parameter");
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(1);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const i32 n = p.Value(0);
  // A remainder by zero is undefined, so n = 0 gives 0. n = 6 gives a remainder no greater than 5,
  // and INT_MIN takes the random number unreduced.
  const i32 r = n == 0 ? 0 : (n == INT_MIN ? plat::Random() : plat::Random() % n);
  i32* rv = FindScenarioVariable(u"rv");
  if (!rv) return NoRv(LW_HERE);
  *rv = r;
  if (Failed(h = ScenarioMoveOn(thread, 1, count))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  *advanced = true;
  return hr::Ok;
}

// The position in kSteps sets the opcode: entry 0 goes to row 32, entry 16 (ScenarioMathSetBits)
// to 48 and entry 20 to 52. Inserting a step in the middle would shift the opcodes of those after
// it.
void InstallMathScenarioCommands(ScenarioStep* table, u32 rows) {
  static const ScenarioStep kSteps[] = {
      ScenarioMathAssign,     ScenarioMathAdd,        ScenarioMathSub,       ScenarioMathMul,
      ScenarioMathDiv,        ScenarioMathAnd,        ScenarioMathOr,        ScenarioMathXor,
      ScenarioMathAssignByRv, ScenarioMathAddByRv,    ScenarioMathSubByRv,   ScenarioMathMulByRv,
      ScenarioMathDivByRv,    ScenarioMathAndByRv,    ScenarioMathOrByRv,    ScenarioMathXorByRv,
      ScenarioMathSetBits,    ScenarioMathClearBits,  ScenarioMathTestAllBits, ScenarioMathTestAnyBit,
      ScenarioStdRandom,
  };
  if (!table) return;
  for (u32 i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i)
    if (32 + i < rows) table[32 + i] = kSteps[i];
}
