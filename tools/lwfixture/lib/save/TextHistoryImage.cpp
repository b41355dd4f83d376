/*
 * Serialises a text history: a head block, then one chunk per line in the order given.
 * AppendTextHistory writes into an image the caller may already have filled, while
 * TextHistoryImage starts from an empty one. AppendLine writes each chunk header before its
 * payload and patches the size in once the payload's end is known.
 */
#include "lwfixture/lib/save/TextHistoryImage.h"

namespace lwfix {

namespace {

void AppendLine(FixtureImage* image, const TextLineParams& line, const std::string& name) {
  const u64 chunk = image->AppendU16(0xDAFA);
  // Placeholder for the size at chunk + 2; marker 2, size 4 and 2 closing bytes make the 8-byte
  // header.
  image->AppendU32(0);
  image->CloseBlock(name + "Chunk", chunk);
  const u64 fields = image->AppendTag({'T', 'L', 'I', 'N'});
  image->AppendU32(line.voiceCountField >= 0 ? static_cast<u32>(line.voiceCountField)
                                             : static_cast<u32>(line.voices.size()));
  for (u32 v : line.voices) image->AppendU32(v);
  image->AppendU32(static_cast<u32>(line.reserved));
  image->AppendU16(line.kind);
  image->AppendU16(line.serial);
  image->AppendU32(line.fontId);
  // Counts bytes, so a two-byte character adds 2.
  image->AppendU32(line.lengthField >= 0 ? static_cast<u32>(line.lengthField) : static_cast<u32>(line.text.size()));
  image->CloseBlock(name, fields);
  const u64 text = image->Append(line.text.data(), line.text.size());
  image->CloseBlock(name + "Text", text);
  AppendRuby(image, line.ruby, name + "Ruby");
  // The chunk's size counts the payload after its 8-byte header.
  image->SetU32(chunk + 2, static_cast<u32>(image->Size() - chunk - 8));
  // The header was closed while its size was still 0, so its CRC must be made again after the
  // patch.
  image->RecomputeCrc(name + "Chunk");
}

}  // namespace

TextLineParams HistoryLine(u16 kind, u16 serial, u32 fontId, std::string text, std::vector<u32> voices,
                           std::vector<RubyRecordParams> ruby) {
  TextLineParams line;
  line.kind = kind;
  line.serial = serial;
  line.fontId = fontId;
  line.text = std::move(text);
  line.voices = std::move(voices);
  line.ruby = std::move(ruby);
  return line;
}

TextLineParams BlankHistoryLine() { return HistoryLine(2, 0, 0, ""); }

void AppendTextHistory(FixtureImage* image, const TextHistoryParams& p) {
  const u64 head = image->AppendTag({'T', 'R', 'E', 'C'});
  image->AppendU16(p.serial);
  image->AppendU32(p.lastLineCount);
  image->AppendU32(p.lineCountField >= 0 ? static_cast<u32>(p.lineCountField) : static_cast<u32>(p.lines.size()));
  image->CloseBlock("TREC", head);
  for (size_t i = 0; i < p.lines.size(); ++i) AppendLine(image, p.lines[i], "TLIN" + std::to_string(i));
}

FixtureImage TextHistoryImage(const TextHistoryParams& params) {
  FixtureImage image;
  AppendTextHistory(&image, params);
  return image;
}

}  // namespace lwfix
