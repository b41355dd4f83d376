/*
 * Forwards to the header's template; the explicit template arguments keep it from calling itself.
 */
#include "Common/SaveControl/KeyAssignApply.h"

#include "Lib/app/InputPlus.h"
#include "Lib/dx/360Controller.h"

bool ApplyKeyAssign(CInputPlus* input, C360KeyMap* keyMap, const CKeyAssignInfo* set) {
  return ApplyKeyAssign<CInputPlus, C360KeyMap>(input, keyMap, set);
}
