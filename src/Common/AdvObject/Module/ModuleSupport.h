#pragma once
// What the scene-object modules share: the size of a description text, the
// factory every module type registers, and the traced little-endian field
// copies of their saved parameters.
#include <new>

#include "Common/AdvObject/Module.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvObject {

// Units of the text buffer that Describe writes into.
constexpr u32 kModuleDescribeUnits = 256;

// The factory of one module class: a new module for null, else deletes it.
template <class M>
CModule* MakeModule(CModule* module) {
  if (module != nullptr) {
    delete module;
    return nullptr;
  }
  return new (std::nothrow) M();
}

// Saved parameter fields are written in the machine's (little-endian) order,
// each into the record's running CRC; a short buffer is traced at the call.
inline HRESULT ReadModuleFields(const SourcePos* where, const ByteBlock* blocks, u32 count, const u8** cursor,
                                u32* remaining, u16* crc) {
  if (!ReadBlocksWithCrc(blocks, count, cursor, remaining, crc)) {
    TraceLog(where, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

inline HRESULT WriteModuleFields(const SourcePos* where, const ByteBlock* blocks, u32 count, u8** cursor,
                                 u32* remaining, u16* crc) {
  if (!WriteBlocksWithCrc(blocks, count, cursor, remaining, crc)) {
    TraceLog(where, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

// Copies a parameter record of exactly `size` bytes in or out; anything else
// is traced and refused.
bool CopyModuleRecord(const SourcePos* where, void* to, const void* from, u32 size, u32 expected);

}  // namespace AdvObject
