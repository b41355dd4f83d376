// Every command of the adventure's table with integer arguments at their
// edges (0, -1, INT_MIN, INT_MAX), on the whole text screen. Each command
// first runs with arguments it takes (its baseline); then each integer
// argument in turn takes each edge while the others keep their baseline
// values, so a bad value is met by the code behind the checks of the
// others; and all arguments take the same edge at once. Each case must end
// in one of two ways: the command uses the value (or passes over it with a
// complaint) and the script goes on, through a text, to its end; or the
// command refuses it where it stands and its handler traces what it
// refuses (a message naming the command, or saying what is wrong). A value
// that a command stores without checking and a later command chokes on
// fails the later command and so the case; a failure at the command that
// leaves only a bare "error", a code passed on, or the engine's own line
// for every failed command fails too. Undefined behaviour stops the test
// build.
//
// Each case is a fresh adventure work over the same game state (the text
// makes the button row it lacks). A command reads as many cells as it
// needs; the surplus integer cells read as commands of the engine's skip
// (their type word), which this table counts, so the baseline run tells how
// many cells the command read. A case ends when the script idles after its
// text, when a jump loops it (the value was taken), or after a few frames
// (a command that waits).
#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "AdvTextRig.h"
#include "Common/ExitError.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "platform/base/Text.h"

namespace {

using namespace AdvPart;
using advtext::gInput;

constexpr int kCells = 12;
constexpr int kFramesPerCase = 15;
constexpr i32 kEdges[] = {0, -1, INT_MIN, INT_MAX};
// The variable a cell "v:3" names: it holds the value of its case.
constexpr u32 kSweptVariable = 3;

// Arguments a command takes, for the commands that take other than 1 in
// each integer cell (a variable first for the engine's compares and
// arithmetic). The list is the whole of the cells the command reads.
struct Baseline {
  u16 opcode;
  const char* cells;
};
constexpr Baseline kBaselines[] = {
    // Jumps and calls into this file's probe label loop without waiting.
    {kAdvOpCallWithArgs, "s:\"\" s:\"probe\" i:1"},
    {kAdvOpGoto, "s:\"\" s:\"probe\""},
    {kAdvOpCall, "s:\"\" s:\"probe\""},
    // A thread that idles beside the script.
    {kAdvOpCreateThread, "i:1 s:\"idle\" i:0 i:0"},
};

// The row of the skip handler that reads the surplus cells; the count of
// its runs after the probed command.
ScenarioStep gTable[kAdvOpcodeCount];
u32 gSurplus = 0;
u32 gProbeOffset = 0;
Result CountingSkip(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced) {
  if (thread->Access().Cursor().RecordOffset() > gProbeOffset) ++gSurplus;
  return ScenarioStdSkip(task, work, thread, advanced);
}

// Lower case without underscores, so "FMS_LoadMap" names "FmsLoadMap".
std::string Folded(std::string_view s) {
  std::string out;
  for (const char c : s)
    if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The command's name as its handler's traces give it: the row's name
// without the number that tells a second row of the same handler apart.
std::string CommandName(u32 opcode) {
  std::string name = Folded(kAdvOpcodeNames[opcode]);
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
  return name;
}

// Whether an error traced while the command ran is its handler's refusal:
// a message that names the command, or says what is wrong. A bare "error",
// or a code passed on from below ("error : hr=0x80004005 [E_FAIL]"), says
// neither.
bool HandlerRefusal(const std::string& message, u32 opcode) {
  std::string text = message;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (Folded(text).find(CommandName(opcode)) != std::string::npos) return true;
  // "hr=0x" and eight hex digits at `at`.
  const auto code = [&](size_t at) {
    if (text.compare(at, 5, "hr=0x") != 0 || text.size() < at + 13) return false;
    for (size_t i = at + 5; i < at + 13; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
  };
  const bool bare = text == "error";
  const bool passedOn = text.rfind("error : ", 0) == 0 && code(8) && text.compare(21, 2, " [") == 0 &&
                        text.back() == ']' && text.find_first_of(" ,", 23) == std::string::npos;
  const bool codeOnly = code(0) && text.size() == 21 && text.compare(13, 8, " : error") == 0;
  return !bare && !passedOn && !codeOnly;
}

struct Outcome {
  std::string failure;  // empty: the case passed
  u32 cellsRead = kCells;
  bool complained = false;  // an error was traced
  bool settled = false;     // the script came to its end, or a jump looped it
};

class AdvArgumentSweep : public advtext::AdvTextRig, public ::testing::WithParamInterface<u32> {
 protected:
  void SetUp() override {
    AdvTextRig::SetUp();
    runMayStop_ = true;
    g_SystemInf.SetTextSpeed(0);
    std::copy(GetAdvCommandTable(), GetAdvCommandTable() + kAdvOpcodeCount, gTable);
    for (u32 op = 2; op <= 12; ++op)
      if (gTable[op] == &ScenarioStdSkip) gTable[op] = &CountingSkip;
  }
  void TearDown() override {
    ResetFatalErrorState();
    AdvTextRig::TearDown();
  }
  // A fresh adventure work in place of the one the case before used.
  bool FreshAdventure() {
    TaskKill(advCell_);
    driver_.Frame();
    driver_.Frame();
    ResetFatalErrorState();
    // The row's pictures went with the row.
    ReleaseSystemTrayImages();
    if (Failed(LoadSystemTrayImages())) return false;
    if (CAdvTextInfoPack* pack = Pack()) pack->Reset();
    if (!MakeAdventure()) return false;
    driver_.Frame();
    return true;
  }
  // The baseline cells of `opcode`, and whether the list is the whole of
  // what it reads.
  static std::vector<std::string> BaselineOf(u32 opcode, bool* exact) {
    std::vector<std::string> cells;
    for (const Baseline& b : kBaselines) {
      if (b.opcode != opcode) continue;
      *exact = true;
      std::string all = b.cells;
      for (size_t at = 0; at < all.size();) {
        size_t end = all.find(' ', at);
        // A string's text has no blanks in this table.
        if (end == std::string::npos) end = all.size();
        cells.push_back(all.substr(at, end - at));
        at = end + 1;
      }
      return cells;
    }
    *exact = false;
    const bool takesVariable = opcode >= 15 && opcode <= 51;
    for (int i = 0; i < kCells; ++i)
      cells.push_back(i == 0 && takesVariable ? "v:" + std::to_string(kSweptVariable) : "i:1");
    return cells;
  }
  static bool IsInteger(const std::string& cell) { return cell.rfind("i:", 0) == 0; }
  static bool IsVariable(const std::string& cell) { return cell.rfind("v:", 0) == 0; }

  static Outcome Failure(std::string what) {
    Outcome o;
    o.failure = std::move(what);
    return o;
  }
  // One command with its cells, a text after it and the end mark; the
  // swept variable holds `variable`.
  Outcome RunCase(u32 opcode, const std::vector<std::string>& cells, i32 variable) {
    Outcome out;
    if (!FreshAdventure()) return Failure("no adventure");
    trace_.Clear();
    GetGlobalScenarioVariables()->GetValues()[kSweptVariable] = variable;
    std::string command = "op " + std::to_string(opcode);
    for (const std::string& c : cells) command += " " + c;
    const std::string name = "s" + std::to_string(++files_);
    GetGlobalScenarioVariables()->GetValues()[1] = 0;
    bench_.Add(name, "@A probe\n" + command + "\ntext number=1 \"続き\"\n"
                     "@A idle\nop 33 v:g1 i:1\nop 105\nop 14 s:\"idle\" i:0\n");
    HRESULT h = CreateScenarioTask(&adv_->scenarioTask, adv_->task, 100, &bench_.List(), GetGlobalScenarioVariables(),
                                   &locals_, kScenarioVariableBoundary, gTable, GetAdvCommandCount(), ScenarioStdSkip,
                                   AdvScenarioEnd, reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(adv_)));
    if (!Failed(h)) h = ScenarioStartFile(adv_->scenarioTask, &bench_.List(), plat::Utf8ToUtf16(name).c_str(), u"", false).Code();
    if (Failed(h)) return Failure("the script did not start: " + std::to_string(h));
    CScenarioThread* root = GetScenarioRootThread(adv_->scenarioTask);
    if (!root || !root->Record()) return Failure("no thread");
    const u32 probe = root->Record()->GetScriptOffset();
    gProbeOffset = root->Access().Cursor().RecordOffset();
    gSurplus = 0;
    const auto finish = [&] {
      out.complained = trace_.Count(kTraceError, u"") > 0;
      return out;
    };
    for (int f = 0; f < kFramesPerCase && !Idle(); ++f) {
      gInput.pressed = f % 3 == 2 ? skipinput::LeftClick : 0;
      driver_.Frame();
      gInput.pressed = 0;
      // A jump back into the script loops without waiting: the value was
      // taken, and the frames after this one would only loop again.
      if (!HasFatalError() && trace_.Count(u"steps without waiting") > 0) {
        out.settled = true;
        return finish();
      }
      if (HasFatalError()) {
        CScenarioThread* t = GetScenarioRootThread(adv_->scenarioTask);
        const u32 at = t && t->Record() ? t->Record()->GetScriptOffset() : probe;
        std::string traced;
        bool refused = false, engineTold = false;
        char failed[64];
        std::snprintf(failed, sizeof failed, "the command at \"%s\" 0x%08x failed", name.c_str(), probe);
        for (const auto& l : trace_.Lines()) {
          const std::string line = plat::Utf16ToUtf8(l.text);
          traced += "\n  " + line;
          // The engine's line for the failed command, and what it traces
          // after it, come whatever the handler did.
          const size_t at = line.find("] : ");
          if (at == std::string::npos || engineTold || (engineTold = line.find(failed, at) != std::string::npos)) continue;
          refused |= l.level == kTraceError && HandlerRefusal(line.substr(at + 4), opcode);
        }
        if (at != probe)
          out.failure = "failed at offset " + std::to_string(at) + " after the command at " + std::to_string(probe) +
                        ":" + traced;
        else if (!refused)
          out.failure = "refused at the command without saying what it refuses:" + traced;
        return finish();
      }
    }
    out.settled = Idle();
    if (Idle()) out.cellsRead = static_cast<u32>(cells.size()) - std::min<u32>(gSurplus, cells.size());
    return finish();
  }
  int files_ = 0;
  lwtest::TraceCapture trace_;
};

// The opcodes run in shards, each one test on one screen: setting up the
// screen costs as much as a dozen cases.
constexpr u32 kShards = 16;

TEST_P(AdvArgumentSweep, EachCommandRefusesOrUsesTheEdgesOfItsIntegers) {
  for (u32 opcode = GetParam(); opcode < GetAdvCommandCount(); opcode += kShards) {
    // The screens these open are not on this one (the save window's pictures,
    // the field map), or stay over the cases after it (the question of the
    // cleared data's save): their own tests take their arguments.
    if (opcode == kAdvOpOpenSaveWindow || opcode == kAdvOpEnterFieldMap || opcode == kAdvOpSaveClearData) continue;
    // A row without a command takes no arguments.
    if (GetAdvCommandTable()[opcode] == nullptr) continue;
    const std::string what = std::to_string(opcode) + " " + kAdvOpcodeNames[opcode];
    bool exact = false;
    std::vector<std::string> baseline = BaselineOf(opcode, &exact);
    const Outcome base = RunCase(opcode, baseline, 1);
    EXPECT_EQ(base.failure, "") << what << " with its baseline";
    // A baseline the command takes without a complaint, whose cells it
    // reads up to a known count: each of those cells is swept on its own.
    // (The commands that read the record's whole count, and those that
    // cannot run on this screen, take only the common edges below.)
    const bool valid = base.failure.empty() && base.settled && !base.complained;
    if (!exact) baseline.resize(valid ? base.cellsRead : kCells);
    const bool perCell = valid && (exact || base.cellsRead < kCells);
    for (u32 cell = 0; perCell && cell < baseline.size(); ++cell) {
      if (!IsInteger(baseline[cell]) && !IsVariable(baseline[cell])) continue;
      for (const i32 value : kEdges) {
        std::vector<std::string> cells = baseline;
        if (IsInteger(cells[cell])) cells[cell] = "i:" + std::to_string(value);
        SCOPED_TRACE(what + " cell " + std::to_string(cell) + " value " + std::to_string(value));
        EXPECT_EQ(RunCase(opcode, cells, IsVariable(baseline[cell]) ? value : 1).failure, "");
      }
    }
    // Every cell at the same edge; a variable's place also takes an integer.
    const bool variableFirst = !baseline.empty() && IsVariable(baseline[0]);
    for (int layout = 0; layout < (variableFirst ? 2 : 1); ++layout) {
      for (const i32 value : kEdges) {
        std::vector<std::string> cells = baseline;
        if (layout == 1) cells.resize(kCells, "i:1");
        for (u32 c = 0; c < cells.size(); ++c)
          if (IsInteger(cells[c]) || (layout == 1 && c == 0)) cells[c] = "i:" + std::to_string(value);
        SCOPED_TRACE(what + " every cell " + std::to_string(value) + (layout == 1 ? " without a variable" : ""));
        EXPECT_EQ(RunCase(opcode, cells, value).failure, "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, AdvArgumentSweep, ::testing::Range(0u, kShards));

}  // namespace
