// System file reader on arbitrary bytes, the checksums of every block patched
// when the first byte asks for it, so the value checks and the key and analog
// blocks behind them are reached.
#include <cstddef>
#include <cstdint>

#include "ChecksumPatch.h"
#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "FuzzFile.h"
#include "lwfixture/lib/SystemFileFixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  std::vector<u8> bytes;
  const bool patch = fuzzcrc::SplitInput(data, size, &bytes);
  lwfix::SystemFileImage image = lwfix::SystemFileImage::FromBytes(std::move(bytes));
  if (patch) image.RecomputeCrcs();
  const std::u16string path = FuzzFolder() + u"sys.bin";
  if (!image.WriteTo(path)) return 0;
  CSystemInf record;
  ResetSystemInfDefaults(&record);
  CKeyAssignInfo keys;
  CAnalogKeySettingPack analog;
  u32 read = 0;
  if (Succeeded(ReadSystemFileAtPath(path.c_str(), &record, &keys, &analog, &read))) {
    // What a load accepts is what the setters would have accepted.
    if (!IsStoredRecordValid(record)) __builtin_trap();
  }
  return 0;
}
