// A whole compiled scenario file, read from a file the way a script thread
// opens it, with the trailers of the header, the three label tables, the
// commands and the pool patched when the first byte asks for it; then every
// label is looked up and sought, and every command's parameters fetched.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ChecksumPatch.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/cdreader/CdReader3.h"
#include "FuzzFile.h"
#include "Lib/app/FormatKeys.h"

namespace {

constexpr u32 kHeader = kScenarioHeaderSize;

// A table's CRC runs over each record's value as stored and its length and
// name unscrambled, as far as the records can be walked.
void PatchTable(std::vector<u8>& b, size_t start, u32 count, u32 size) {
  if (start > b.size() || size > b.size() - start) return;
  u16 crc = 0;
  size_t at = start;
  const size_t end = start + size;
  for (u32 i = 0; i < count; ++i) {
    if (end - at < 8) return;
    Crc16(b.data() + at, 4, &crc);
    u8 len[4];
    for (int k = 0; k < 4; ++k) len[k] = b[at + 4 + k] ^ fmtkey::kScenario;
    Crc16(len, 4, &crc);
    const u32 length = len[0] | len[1] << 8 | len[2] << 16 | static_cast<u32>(len[3]) << 24;
    at += 8;
    if (length > end - at) return;
    for (u32 k = 0; k < length; ++k) {
      const u8 c = b[at + k] ^ fmtkey::kScenario;
      Crc16(&c, 1, &crc);
    }
    at += length;
  }
  fuzzcrc::PutTrailer(b, end, crc);
}

void PatchScenario(std::vector<u8>& b) {
  fuzzcrc::FixTrailer(b, 0, kHeader);
  size_t at = kHeader + 2;
  for (int t = 0; t < 3; ++t) {
    const u32 count = fuzzcrc::GetU32(b, 8 + 8 * t), size = fuzzcrc::GetU32(b, 12 + 8 * t);
    PatchTable(b, at, count, size);
    at += static_cast<size_t>(size) + 2;
    if (at > b.size()) return;
  }
  for (int s = 0; s < 2; ++s) {
    const u32 size = fuzzcrc::GetU32(b, 32 + 4 * s);
    fuzzcrc::FixTrailer(b, at, size);
    at += static_cast<size_t>(size) + 2;
    if (at > b.size()) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  std::vector<u8> bytes;
  if (fuzzcrc::SplitInput(data, size, &bytes)) PatchScenario(bytes);
  const std::u16string path = FuzzFolder() + u"scenario.bin";
  if (!WriteFuzzFile(path, bytes.data(), bytes.size())) return 0;
  plat::FileHandle file = plat::kInvalidFile;
  if (!plat::OpenFile(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting, &file)) return 0;
  CCdReader3Factor reader;
  if (Failed(reader.Load(file, static_cast<u32>(bytes.size())))) {
    plat::CloseFile(file);
    return 0;
  }
  i32 globals[50] = {}, locals[500] = {};
  CParamAccess3 access;
  access.BindVariables(globals, 50, 0x8000, locals, 500);
  access.BindFile(&reader);
  auto walk = [&]() {
    // The command under the cursor and its parameters, as a thread runs it.
    for (int steps = 0; steps < 64 && !access.Cursor().AtEnd(); ++steps) {
      std::unique_ptr<SParamStackFactor> params;
      const u32 at = access.Cursor().RecordOffset();
      if (Succeeded(access.ParamSetup(&params, access.Cursor().Word1() % 16)))
        for (u32 i = 0; i < params->Count(); ++i) {
          (void)access.GetParamValue(i, params.get());
          (void)access.GetParamString(i, params.get());
        }
      access.Seek(at);
      if (access.Cursor().NextRecord() != 0) break;
    }
  };
  const CdLabel* tables[3] = {reader.TableA(), reader.TableB(), reader.TableC()};
  const u32 counts[3] = {reader.CountA(), reader.CountB(), reader.CountC()};
  for (int t = 0; t < 3; ++t)
    for (u32 i = 0; i < counts[t] && i < 64; ++i) {
      const CdLabel& label = tables[t][i];
      const std::u16string name(label.name, label.name + (label.length < 32 ? label.length : 32));
      (void)CCdReader3Factor::FindLabel(tables[t], counts[t], name.c_str());
      access.Seek(label.value);
      walk();
    }
  access.Seek(0);
  walk();
  return 0;
}
