/*
 * Frames a sound module's own state as a saved record and ends modules through their factory.
 * WriteState and ReadState pass one running CRC through the tag, key, order and the virtual
 * SaveState or LoadState, so both sides must handle the same bytes in the same order.
 */
#include "Common/SoundControl/Module/SndModule.h"

#include <new>

#include "Lib/app/CRC.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvSound {

namespace {
constexpr u8 kModlTag[4] = {'M', 'o', 'd', 'l'};
}

bool CSndModule::Update(u32) { return true; }

HRESULT CSndModule::WriteState(SndWriteCursor& c) {
  u16 crc = 0;
  if (!SndPut(c, kModlTag, 4, &crc) || !SndPutU32(c, key_, &crc) || !SndPutU32(c, order_, &crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  const HRESULT h = SaveState(c, &crc);
  if (Failed(h)) return h;
  if (!SndPutCrc(c, crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

HRESULT CSndModule::ReadState(SndReadCursor& c) {
  u16 crc = 0;
  u8 tag[4];
  if (!SndGet(c, tag, 4, &crc)) return hr::Fail;
  if (tag[0] != kModlTag[0] || tag[1] != kModlTag[1] || tag[2] != kModlTag[2] ||
      tag[3] != kModlTag[3]) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  if (!SndGetU32(c, &key_, &crc) || !SndGetU32(c, &order_, &crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  const HRESULT h = LoadState(c, &crc);
  if (Failed(h)) return h;
  u8 field[2];
  // The stored CRC is taken into the running one as well, which brings an intact record to the
  // value Crc16Checks accepts.
  if (!SndGet(c, field, 2, &crc)) return hr::Fail;
  if (!Crc16Checks(crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  return hr::Ok;
}

void CSndModule::Destroy(CSndModule* module) {
  if (!module) return;
  const SndModuleFactory f = module->factory_;
  if (!f) return;
  // Cleared first because the factory deletes the module, which must not be touched after the
  // call.
  module->factory_ = nullptr;
  f(module);
}

CSndModule* CSndModule_Null::Factory(CSndModule* module) {
  if (module) {
    delete module;
    return nullptr;
  }
  return new (std::nothrow) CSndModule_Null();
}

}  // namespace AdvSound
