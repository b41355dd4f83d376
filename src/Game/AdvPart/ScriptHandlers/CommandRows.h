#pragma once
// Writing one family's rows into the adventure's handler table.
#include <span>

#include "Game/AdvPart/ScriptHandlers/AdvObjectCommandTable.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

// False, traced, when the table is missing or too short for a row; then
// nothing is written.
inline bool InstallCommandRows(ScenarioStep* table, u32 rows, std::span<const ScriptCommandRow> list) {
  bool fits = table != nullptr;
  for (const ScriptCommandRow& row : list) fits = fits && row.opcode < rows;
  if (!fits) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (const ScriptCommandRow& row : list) table[row.opcode] = row.handler;
  return true;
}

}  // namespace AdvPart
