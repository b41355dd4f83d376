#pragma once
// Writer of a game state's text history for tests, from the byte layout
// alone: the "TREC" head {tag, committed serial, committed line count of the
// last text, number of lines, CRC} and per line one data chunk (marker FA DA,
// payload size, CRC) whose payload is the "TLIN" fields with their CRC, the
// text with its own CRC and the line's "RUBY" block.
//
//   TextHistoryParams p;
//   p.serial = 2;
//   p.lastLineCount = 1;
//   p.lines.push_back(HistoryLine(1, 2, 0, "line"));
//   std::vector<u8> bytes = TextHistoryImage(p).Bytes();
//
// Block names for the knobs: "TREC"; per line i "TLIN<i>Chunk" (the chunk
// header), "TLIN<i>" (fields 1 to 8), "TLIN<i>Text", "TLIN<i>RubyHead" and
// "TLIN<i>Ruby<j>".
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "lwfixture/lib/text/TextPackWriter.h"
#include "platform/base/Types.h"

namespace lwfix {

struct TextLineParams {
  std::vector<u32> voices;  // at most 6 are valid
  i32 reserved = -1;
  u16 kind = 0;             // 1 first line of a text, 0 further line, 2 blank separator
  u16 serial = 0;           // the text's serial (0 for blank lines)
  u32 fontId = 0;
  std::string text;         // code page 932 bytes, no terminator
  // The line's ruby, positions relative to the line (line 0).
  std::vector<RubyRecordParams> ruby;
  // Knobs: a voice count and a text length written in place of the real ones.
  i64 voiceCountField = -1;
  i64 lengthField = -1;
};

struct TextHistoryParams {
  u16 serial = 1;          // the committed serial
  u32 lastLineCount = 0;   // the committed line count of the last text
  std::vector<TextLineParams> lines;  // oldest first
  i64 lineCountField = -1;  // knob: a count written in place of lines.size()
};

// A line with its usual fields (kind, text serial, font id, text, voices,
// ruby); the knobs keep their defaults. A blank separator line.
TextLineParams HistoryLine(u16 kind, u16 serial, u32 fontId, std::string text, std::vector<u32> voices = {},
                           std::vector<RubyRecordParams> ruby = {});
TextLineParams BlankHistoryLine();

// Appends the block to `image`.
void AppendTextHistory(FixtureImage* image, const TextHistoryParams& params);
FixtureImage TextHistoryImage(const TextHistoryParams& params);

}  // namespace lwfix
