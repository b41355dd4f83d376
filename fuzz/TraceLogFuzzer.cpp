// Trace log reader (and the dump built on it) on arbitrary bytes; with the
// first byte odd, the header's and every record's CRC are patched while the
// records can be walked, so the record fields behind them are reached.
#include <cstddef>
#include <cstdint>

#include "ChecksumPatch.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/LogReader.h"

namespace {

// Walks the records as the reader does and rewrites each trailer; stops
// where the structure does.
void PatchLog(std::vector<u8>& b) {
  fuzzcrc::FixTrailer(b, 0, kTraceLogHeaderSize - 2);
  size_t at = kTraceLogHeaderSize;
  auto block = [&](size_t* p) {
    const u32 n = fuzzcrc::GetU32(b, *p);
    if (b.size() - *p < 4 || n > b.size() - *p - 4) return false;
    *p += 4 + n;
    return true;
  };
  while (at + 4 <= b.size()) {
    size_t p = at + 4 + 4 + 16;  // "DATA", kind, time
    if (p > b.size()) return;
    const u32 kind = fuzzcrc::GetU32(b, at + 4);
    if (!block(&p)) return;  // source path
    p += 8;                  // line, thread
    if (p > b.size() || !block(&p)) return;  // message or payload
    (void)kind;
    if (b.size() - p < 2) return;
    fuzzcrc::FixTrailer(b, at, p - at);
    at = p + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  std::vector<u8> bytes;
  if (fuzzcrc::SplitInput(data, size, &bytes)) PatchLog(bytes);
  lwfix::TraceLogContents log;
  lwfix::ReadTraceLog(bytes, &log);
  (void)lwfix::FormatTraceLog(log);
  return 0;
}
