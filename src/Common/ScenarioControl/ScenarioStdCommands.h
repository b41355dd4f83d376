#pragma once
// The standard script commands every scenario needs: nothing, jumps, calls
// with and without arguments, returns, comparisons and branches, a
// multi-way branch, timed waits, yielding to the next frame, and further
// script threads (create, kill, await, end). The arithmetic commands live in
// ScenarioMathCommands.h. Each is a step of the command table.
#include "Common/ScenarioControl/ScenarioThread.h"

#define LW_SCENARIO_STEP(name) Result name(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced)

LW_SCENARIO_STEP(ScenarioStdNop);
LW_SCENARIO_STEP(ScenarioStdSkip);
LW_SCENARIO_STEP(ScenarioStdReturn);
LW_SCENARIO_STEP(ScenarioStdIgnore1);
LW_SCENARIO_STEP(ScenarioStdIgnore1Forward);
LW_SCENARIO_STEP(ScenarioStdCallWithArgs);
LW_SCENARIO_STEP(ScenarioStdGoto);
LW_SCENARIO_STEP(ScenarioStdIfRv);
LW_SCENARIO_STEP(ScenarioStdIfEqual);
LW_SCENARIO_STEP(ScenarioStdIfNotEqual);
LW_SCENARIO_STEP(ScenarioStdIfLess);
LW_SCENARIO_STEP(ScenarioStdIfGreater);
LW_SCENARIO_STEP(ScenarioStdIfLessEqual);
LW_SCENARIO_STEP(ScenarioStdIfGreaterEqual);
LW_SCENARIO_STEP(ScenarioStdSwitch);
LW_SCENARIO_STEP(ScenarioStdCall);
LW_SCENARIO_STEP(ScenarioStdIgnore2);
LW_SCENARIO_STEP(ScenarioStdWaitTime);
LW_SCENARIO_STEP(ScenarioStdWaitTimeStep);
LW_SCENARIO_STEP(ScenarioStdYield);
LW_SCENARIO_STEP(ScenarioStdCreateThread);
LW_SCENARIO_STEP(ScenarioStdKillThread);
LW_SCENARIO_STEP(ScenarioStdKillAllThreads);
LW_SCENARIO_STEP(ScenarioStdWaitThread);
LW_SCENARIO_STEP(ScenarioStdWaitThreadStep);
LW_SCENARIO_STEP(ScenarioStdEndThread);
// Handlers no table row holds: one fetches nothing and moves past the
// command's records; the other tells that the command is not implemented
// and moves on.
LW_SCENARIO_STEP(ScenarioStdPass);
LW_SCENARIO_STEP(ScenarioStdNotImplemented);
// Also outside the table: store (parameter 1 file, parameter 0 label) as the
// first or second jump target of the game state's main position record; an
// absent file names the thread's current file.
LW_SCENARIO_STEP(ScenarioStdSetJumpTarget1);
LW_SCENARIO_STEP(ScenarioStdSetJumpTarget2);

// Wait of opcode 186: the awaited child's id and whether skipping ends it.
class CQelWork_ThreadWait : public IScriptCommandWork {
 public:
  CQelWork_ThreadWait(u16 id, bool endOnSkip, u32 count) : id(id), endOnSkip(endOnSkip), count(count) {}
  u16 id;
  bool endOnSkip;
  u32 count;  // parameter records of the command
};

// Wait of opcode 104. Each waiting thread has its own remaining time.
class CQelWork_TimeWait : public IScriptCommandWork {
 public:
  CQelWork_TimeWait(u32 remaining, bool skippable, u32 count)
      : remaining(remaining), skippable(skippable), count(count) {}
  u32 remaining;  // milliseconds
  bool skippable;
  u32 count;
};

// Puts the standard and arithmetic commands into a command table at their
// opcodes (0, 2-53, 104, 105, 182-187); other rows are left as they are.
void InstallStandardScenarioCommands(ScenarioStep* table, u32 rows);

// Shared by the command families: moves on after a command whose record has
// `count` parameter records of which `fetched` were fetched.
HRESULT ScenarioMoveOn(CScenarioThread* thread, u32 fetched, u32 count);
