/*
 * Binds each scene-object opcode to its handler and copies the bindings into a handler table owned
 * by the caller. The opcode itself is the index of the slot, so the order of the rows does not
 * matter, and slots no row names keep what they held.
 */
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommandTable.h"

#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"
#include "Game/AdvPart/ScriptHandlers/ObjectMotionCommands.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

const ScriptCommandRow kAdvObjectCommandRows[] = {
    {kOpObjectCreate, ObjectCreate},
    {kOpObjectDelete, ObjectDelete},
    {kOpObjectShow, ObjectShow},
    {kOpObjectAlign, ObjectAlign},
    {kOpObjectAnchor, ObjectAnchor},
    {kOpObjectPosition, ObjectPosition},
    {kOpObjectScale, ObjectScale},
    {kOpObjectRotation, ObjectRotation},
    {kOpObjectOpacity, ObjectOpacity},
    {kOpObjectColor, ObjectColor},
    {kOpObjectBlend, ObjectBlend},
    {kOpObjectImage, ObjectImage},
    {kOpObjectImageLoadWait, ObjectImageLoadWait},
    {kOpObjectMotionMove, ObjectMotionMove},
    {kOpObjectMotionOpacity, ObjectMotionOpacity},
    {kOpObjectMotionScale, ObjectMotionScale},
    {kOpObjectMotionRotation, ObjectMotionRotation},
    {kOpObjectMotionWait, ObjectMotionWait},
};
// The header declares the array without a bound, so other files cannot take its size and need this
// count.
const u32 kAdvObjectCommandRowCount = sizeof(kAdvObjectCommandRows) / sizeof(kAdvObjectCommandRows[0]);

bool InstallAdvObjectCommands(ScenarioStep* table, u32 rows) {
  // 159 is the highest opcode in the rows, so 160 entries are the least that hold them all. The
  // check comes before the first write, which leaves a refused table untouched.
  if (table == nullptr || rows <= kOpObjectMotionWait) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (const ScriptCommandRow& row : kAdvObjectCommandRows) table[row.opcode] = row.handler;
  return true;
}
