/*
 * Gives modules their default behaviour and saves or restores one module as a tagged, checksummed
 * record. WriteRecord and ReadRecord run the tag, the header and the derived class's parameters
 * through one CRC, so both sides must handle the same fields in the same order.
 */
#include "Common/AdvObject/Module.h"

#include "Common/Utilitys/GeneralUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvObject {
namespace {
constexpr u8 kModlTag[4] = {'M', 'o', 'd', 'l'};
}

bool CModule::Apply(CDividedTexture*, void*, const Rect*, const DirtyList*) { return true; }
bool CModule::Update(u32) { return true; }
bool CModule::IsRunning() { return false; }
bool CModule::Finish() { return true; }

// The factory is copied and cleared first, because the module may be gone once the call returns;
// touch no member after it. Without a factory the module stays alive and the answer is still null.
CModule* CModule::Destroy() {
  ModuleFactory factory = factory_;
  if (factory == nullptr) return nullptr;
  factory_ = nullptr;
  return factory(this);
}

HRESULT CModule::WriteHeader(u8** cursor, u32* remaining, u16* crc) {
  ByteBlock blocks[] = {{&slot_, 4}, {&applyOrder_, 4}, {&updateOrder_, 4}};
  if (!WriteBlocksWithCrc(blocks, 3, cursor, remaining, crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  HRESULT h = WriteParams(cursor, remaining, crc);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CModule::ReadHeader(const u8** cursor, u32* remaining, u16* crc) {
  ByteBlock blocks[] = {{&slot_, 4}, {&applyOrder_, 4}, {&updateOrder_, 4}};
  if (!ReadBlocksWithCrc(blocks, 3, cursor, remaining, crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  HRESULT h = ReadParams(cursor, remaining, crc);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CModule::WriteRecord(u8** cursor, u32* remaining) {
  u16 crc = 0;
  if (!WriteBytesWithCrc(cursor, remaining, kModlTag, 4, &crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  HRESULT h = WriteHeader(cursor, remaining, &crc);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The sum goes out high byte first, so 0x1234 becomes 0x12, 0x34. It is written with no CRC
  // argument, since it must not count itself.
  u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  if (!WriteBytesWithCrc(cursor, remaining, trailer, 2, nullptr)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

HRESULT CModule::ReadRecord(const u8** cursor, u32* remaining) {
  u16 crc = 0;
  u8 tag[4];
  if (!ReadBytesWithCrc(cursor, remaining, tag, 4, &crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  if (tag[0] != kModlTag[0] || tag[1] != kModlTag[1] || tag[2] != kModlTag[2] || tag[3] != kModlTag[3]) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  // This fills the members directly, so a later checksum failure leaves them already overwritten;
  // the caller must not use a module whose read failed.
  HRESULT h = ReadHeader(cursor, remaining, &crc);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  u8 trailer[2];
  if (!ReadBytesWithCrc(cursor, remaining, trailer, 2, &crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  // Running the stored sum through the same CRC brings an intact record to zero.
  if (crc != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  return hr::Ok;
}

}  // namespace AdvObject
