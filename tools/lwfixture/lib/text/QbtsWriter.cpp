/*
 * Writes message lines as a header block and, unless there is no buffer, a data block with its own
 * CRC. PackLines forms the data first because the header states its length.
 */
#include "lwfixture/lib/text/QbtsWriter.h"

namespace lwfix {

std::vector<u8> PackLines(const std::vector<std::string>& lines) {
  FixtureImage packed;
  packed.AppendU32(static_cast<u32>(lines.size()));
  for (const std::string& line : lines) {
    packed.AppendU32(static_cast<u32>(line.size()));
    packed.Append(line.data(), line.size());
  }
  return packed.Bytes();
}

void AppendQbts(FixtureImage* image, const QbtsParams& params, const std::string& prefix) {
  std::vector<u8> data;
  if (!params.noBuffer) {
    data = PackLines(params.lines);
    // Overwrites the count before the block is closed, so the CRC matches the altered value. Even
    // without lines, the packed data has these four bytes.
    if (params.lineCountField >= 0) {
      const u32 v = static_cast<u32>(params.lineCountField);
      for (int k = 0; k < 4; ++k) data[k] = static_cast<u8>(v >> (8 * k));
    }
  }
  // An overriding length changes only the header; the data keeps its real size.
  const u32 n = params.dataLengthField >= 0 ? static_cast<u32>(params.dataLengthField) : static_cast<u32>(data.size());
  const u64 head = image->AppendTag({'Q', 'B', 'T', 'S'});
  image->AppendU32(n);
  image->AppendU32(params.committedCount);
  image->AppendU32(params.committedLength);
  image->CloseBlock(prefix + "Head", head);
  if (data.empty()) return;
  const u64 start = image->Append(data.data(), data.size());
  image->CloseBlock(prefix + "Data", start);
}

FixtureImage QbtsImage(const QbtsParams& params) {
  FixtureImage image;
  AppendQbts(&image, params);
  return image;
}

}  // namespace lwfix
