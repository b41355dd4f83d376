#pragma once
// The adventure's own command table on a test bench: every row of the table
// the adventure work hands its scenario task, except the bench's two test
// commands (200 records its parameters, 201 waits one frame).
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Game/AdvPart/AdvCommandTable.h"

namespace advtest {

inline void InstallRealAdvTable(ScenarioStep* table, u32 rows) {
  const ScenarioStep* real = AdvPart::GetAdvCommandTable();
  for (u32 op = 0; op < rows && op < AdvPart::GetAdvCommandCount(); ++op) {
    if (op != 200 && op != 201) table[op] = real[op];
  }
}

}  // namespace advtest
