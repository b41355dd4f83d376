#pragma once
// The arithmetic script commands (opcodes 32 to 52): assignment and the
// compound operations, the same with an operand chosen by "rv", bit arrays
// in runs of variables, and a random number. Results wrap in 32 bits; a
// division by zero, a target that names no variable, or a bit array that
// would leave its variable array is a traced script error, never a crash.
#include "Common/ScenarioControl/ScenarioStdCommands.h"

LW_SCENARIO_STEP(ScenarioMathAssign);
LW_SCENARIO_STEP(ScenarioMathAdd);
LW_SCENARIO_STEP(ScenarioMathSub);
LW_SCENARIO_STEP(ScenarioMathMul);
LW_SCENARIO_STEP(ScenarioMathDiv);
LW_SCENARIO_STEP(ScenarioMathAnd);
LW_SCENARIO_STEP(ScenarioMathOr);
LW_SCENARIO_STEP(ScenarioMathXor);
LW_SCENARIO_STEP(ScenarioMathAssignByRv);
LW_SCENARIO_STEP(ScenarioMathAddByRv);
LW_SCENARIO_STEP(ScenarioMathSubByRv);
LW_SCENARIO_STEP(ScenarioMathMulByRv);
LW_SCENARIO_STEP(ScenarioMathDivByRv);
LW_SCENARIO_STEP(ScenarioMathAndByRv);
LW_SCENARIO_STEP(ScenarioMathOrByRv);
LW_SCENARIO_STEP(ScenarioMathXorByRv);
LW_SCENARIO_STEP(ScenarioMathSetBits);
LW_SCENARIO_STEP(ScenarioMathClearBits);
LW_SCENARIO_STEP(ScenarioMathTestAllBits);
LW_SCENARIO_STEP(ScenarioMathTestAnyBit);
LW_SCENARIO_STEP(ScenarioStdRandom);

void InstallMathScenarioCommands(ScenarioStep* table, u32 rows);
