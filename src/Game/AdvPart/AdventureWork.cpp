#include "Game/AdvPart/AdventureWork.h"

#include <algorithm>

#include "Common/SaveControl/LocalSceneParam.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "Lib/app/Trace.h"

namespace AdvPart {

namespace {

// Copies at most kAdvReturnChars - 1 characters and clears the rest, so the
// saved field holds nothing of an earlier, longer text.
void CopyReturnText(char16_t (&out)[kAdvReturnChars], const char16_t* text) {
  std::fill(std::begin(out), std::end(out), u'\0');
  for (u32 i = 0; text && text[i] && i < kAdvReturnChars - 1; ++i) out[i] = text[i];
}

}  // namespace

HRESULT CTWork_Adventure::SetFieldMapReturn(const char16_t* file, const char16_t* label) {
  if (!saveData.fieldMapOpen || !IsTaskActive(fieldMapTask))
    return TraceLogHr(kHrFieldMapNotOpen, LW_HERE, kTraceError, u"error");
  if (!file || !*file) file = sceneList ? sceneList->GetScriptName() : nullptr;
  CopyReturnText(saveData.returnFile, file);
  CopyReturnText(saveData.returnLabel, label);
  const HRESULT h = SetFieldMapInputEnabled(fieldMapTask, true);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

}  // namespace AdvPart
