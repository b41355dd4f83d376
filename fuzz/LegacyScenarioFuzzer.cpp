// An older compiled scenario opened through the three-file cache. When the
// first byte asks for it, the run-key digest and the MD5 trailer are
// rewritten so that the checks behind them are reached; then every label is
// followed and every record's parameter chain walked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ChecksumPatch.h"
#include "FuzzFile.h"
#include "Lib/app/MD5.h"
#include "Lib/user/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  std::vector<u8> b;
  if (fuzzcrc::SplitInput(data, size, &b) && b.size() >= 32) {
    ComputeLegacyRunKeyDigest(u"key", 1, b.data());
    CMD5 md5;
    md5.Init();
    md5.Update(b.data(), static_cast<u32>(b.size() - 16));
    md5.Final(b.data() + b.size() - 16);
  }
  const std::u16string path = FuzzFolder() + u"legacy.bin";
  if (!WriteFuzzFile(path, b.data(), b.size())) return 0;
  int aux = 0;
  CScenario s;
  if (Failed(s.Open(path.c_str(), &aux, 1, u"key"))) return 0;
  (void)ReadScenarioSourceName(path.c_str(), nullptr);
  for (int i = 0; i < 16; ++i) {
    if (!s.JumpToLabel(i)) break;
    (void)s.CountSame(s.CurrentCode());
  }
  for (int steps = 0; steps < 64; ++steps) {
    for (LegacyParam p = s.GetParam(); p.valid; p = s.NextParam(p)) {
    }
    if (s.Next()) break;
  }
  return 0;
}
