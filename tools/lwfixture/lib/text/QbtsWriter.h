#pragma once
// Writer of message-text line streams ("QBTS" blocks) for tests: the header
// with the committed cursor, its CRC, then (when there is data) the line
// count, the lines and their CRC. Blocks are named "<prefix>Head" and
// "<prefix>Data" so a test can break a field and still give it a valid CRC.
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "platform/base/Types.h"

namespace lwfix {

struct QbtsParams {
  std::vector<std::string> lines;  // code-page-932 bytes with control codes
  bool noBuffer = false;           // a stream that never held a line: no data at all
  u32 committedCount = 0;
  u32 committedLength = 0;
  // Knobs: a line count written in place of lines.size(), and a data length
  // in place of the real one.
  i64 lineCountField = -1;
  i64 dataLengthField = -1;
};

// Appends the block to `image`.
void AppendQbts(FixtureImage* image, const QbtsParams& params, const std::string& prefix = "QBTS");
FixtureImage QbtsImage(const QbtsParams& params);
// The packed buffer form (u32 count, then each line as u32 length + bytes).
std::vector<u8> PackLines(const std::vector<std::string>& lines);

}  // namespace lwfix
