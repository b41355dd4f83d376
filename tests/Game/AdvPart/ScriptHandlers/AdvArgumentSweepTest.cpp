// Every command of the adventure's table with integer arguments at their
// edges (0, -1, INT_MIN, INT_MAX), on the whole text screen: each command is
// refused where it stands (the run stops on its own command) or takes the
// value and the script goes on, through a text, to its end; a value that a
// command stores without checking and a later command chokes on fails the
// later command and so the case. Undefined behaviour stops the test build.
//
// Each case is a fresh adventure work over the same game state (the text
// makes the button row it lacks). A command reads as many cells as it
// needs; the surplus integer cells read as commands of opcode 4 (their type
// word), which the table skips. A case ends when the script idles after its
// text, when a jump loops it (the value was taken), or after a few frames
// (a command that waits).
#include <climits>
#include <string>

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

class AdvArgumentSweep : public advtext::AdvTextRig, public ::testing::WithParamInterface<u32> {
 protected:
  void SetUp() override {
    AdvTextRig::SetUp();
    runMayStop_ = true;
    g_SystemInf.SetTextSpeed(0);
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
  // One command with its cells, a text after it and the end mark. Answers
  // what became of it; empty when it was refused at itself or went on.
  std::string RunCase(u32 opcode, bool variableFirst, i32 value) {
    if (!FreshAdventure()) return "no adventure";
    trace_.Clear();
    GetGlobalScenarioVariables()->GetValues()[3] = value;
    std::string command = "op " + std::to_string(opcode);
    for (int i = 0; i < kCells; ++i)
      command += (i == 0 && variableFirst) ? " v:3" : " i:" + std::to_string(value);
    const std::string name = "s" + std::to_string(++files_);
    GetGlobalScenarioVariables()->GetValues()[1] = 0;
    bench_.Add(name, "@A probe\n" + command + "\ntext number=1 \"続き\"\n"
                     "@A idle\nop 33 v:g1 i:1\nop 105\nop 14 s:\"idle\" i:0\n");
    HRESULT h = CreateScenarioTask(&adv_->scenarioTask, adv_->task, 100, &bench_.List(), GetGlobalScenarioVariables(),
                                   &locals_, kScenarioVariableBoundary, GetAdvCommandTable(), GetAdvCommandCount(),
                                   ScenarioStdSkip, AdvScenarioEnd,
                                   reinterpret_cast<uintptr_t>(static_cast<ITaskWork*>(adv_)));
    if (!Failed(h)) h = ScenarioStartFile(adv_->scenarioTask, &bench_.List(), plat::Utf8ToUtf16(name).c_str(), u"", false);
    if (Failed(h)) return "the script did not start: " + std::to_string(h);
    CScenarioThread* root = GetScenarioRootThread(adv_->scenarioTask);
    if (!root || !root->Record()) return "no thread";
    const u32 probe = root->Record()->GetScriptOffset();
    for (int f = 0; f < kFramesPerCase && !Idle(); ++f) {
      gInput.pressed = f % 3 == 2 ? skipinput::LeftClick : 0;
      driver_.Frame();
      gInput.pressed = 0;
      // A jump back into the script loops without waiting: the value was
      // taken, and the frames after this one would only loop again.
      if (!HasFatalError() && trace_.Count(u"steps without waiting") > 0) return "";
      if (HasFatalError()) {
        CScenarioThread* t = GetScenarioRootThread(adv_->scenarioTask);
        const u32 at = t && t->Record() ? t->Record()->GetScriptOffset() : probe;
        if (at == probe) return "";
        std::string traced;
        for (const auto& l : trace_.Lines()) traced += "\n  " + plat::Utf16ToUtf8(l.text);
        return "failed at offset " + std::to_string(at) + " after the command at " + std::to_string(probe) + ":" +
               traced;
      }
    }
    return "";
  }
  int files_ = 0;
  lwtest::TraceCapture trace_;
};

// The opcodes run in shards, each one test on one screen: setting up the
// screen costs as much as a dozen cases.
constexpr u32 kShards = 8;

TEST_P(AdvArgumentSweep, EachCommandRefusesOrUsesTheEdgesOfItsIntegers) {
  for (u32 opcode = GetParam(); opcode < GetAdvCommandCount(); opcode += kShards) {
    // The screens these open are not on this one (the save window's pictures,
    // the field map): their own tests take their arguments.
    if (opcode == kAdvOpOpenSaveWindow || opcode == kAdvOpEnterFieldMap) continue;
    // The engine's compares and arithmetic take a variable first.
    const bool takesVariable = opcode >= 15 && opcode <= 51;
    for (int layout = 0; layout < (takesVariable ? 2 : 1); ++layout) {
      const bool variableFirst = layout == 1;
      for (const i32 value : kEdges) {
        SCOPED_TRACE(std::to_string(opcode) + " " + kAdvOpcodeNames[opcode] + " value " + std::to_string(value) +
                     (variableFirst ? " after a variable" : ""));
        EXPECT_EQ(RunCase(opcode, variableFirst, value), "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, AdvArgumentSweep, ::testing::Range(0u, kShards));

}  // namespace
