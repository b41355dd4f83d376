/*
 * Guards the whole-record copy behind parameter calls such as the picture animation's GetParams.
 */
#include "Common/AdvObject/Module/ModuleSupport.h"

#include <cstring>

namespace AdvObject {

bool CopyModuleRecord(const SourcePos* where, void* to, const void* from, u32 size, u32 expected) {
  if (to == nullptr || from == nullptr || size != expected) {
    TraceLog(where, kTraceError, u"error");
    return false;
  }
  // Size equals expected here; the two records must not overlap.
  std::memcpy(to, from, size);
  return true;
}

}  // namespace AdvObject
