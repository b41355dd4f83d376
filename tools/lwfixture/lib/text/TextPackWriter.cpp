/*
 * Assembles a whole text pack in memory: an outer chunk header, a body of page settings, the line
 * stream, and then the lists of ruby, links, fonts, positions and face commands. Each list has a
 * header block with its tag and count, and each part is closed under a name of its own, which lets
 * a test find it again. The outer size is known only at the end, so it is first written as zero
 * and filled in last.
 */
#include "lwfixture/lib/text/TextPackWriter.h"

namespace lwfix {

namespace {

// Writes exactly `chars` units whatever the text's length: a longer text is cut, with no
// terminator added, and a shorter one padded with zeros. The fields that follow thus keep fixed
// offsets.
void AppendU16Text(FixtureImage* image, const std::u16string& s, size_t chars) {
  for (size_t i = 0; i < chars; ++i) image->AppendU16(i < s.size() ? s[i] : 0);
}

// The count is closed in a block apart from the records, named for example "RubyAHead".
void AppendHeader(FixtureImage* image, const char (&tag)[4], u32 count, const std::string& name) {
  const u64 start = image->AppendTag(tag);
  image->AppendU32(count);
  image->CloseBlock(name + "Head", start);
}

}  // namespace

void AppendRuby(FixtureImage* image, const std::vector<RubyRecordParams>& records, const std::string& name) {
  AppendHeader(image, {'R', 'U', 'B', 'Y'}, static_cast<u32>(records.size()), name);
  for (size_t i = 0; i < records.size(); ++i) {
    const RubyRecordParams& r = records[i];
    // The offset of the first field is kept so that the record's block runs from there to the end
    // of its text. Records are named by index, "RubyA0", "RubyA1" and so on.
    const u64 start = image->AppendU16(r.line);
    image->AppendU16(r.column);
    image->AppendU16(r.baseCount);
    image->AppendU16(r.type);
    image->AppendU32(r.ownerKey);
    // A lengthField of zero or more replaces the stated length only; the text is still appended
    // whole.
    image->AppendU32(r.lengthField >= 0 ? static_cast<u32>(r.lengthField) : static_cast<u32>(r.text.size()));
    image->Append(r.text.data(), r.text.size());
    image->CloseBlock(name + std::to_string(i), start);
  }
}

void AppendLinks(FixtureImage* image, const std::vector<LinkRecordParams>& records, const std::string& name) {
  AppendHeader(image, {'H', 'Y', 'L', 'K'}, static_cast<u32>(records.size()), name);
  for (size_t i = 0; i < records.size(); ++i) {
    const LinkRecordParams& r = records[i];
    // `first` stands ahead of the line and column, while the other two u32 values follow the
    // count. The order of these calls is the layout.
    const u64 start = image->AppendU32(r.first);
    image->AppendU16(r.line);
    image->AppendU16(r.column);
    image->AppendU16(r.count);
    image->AppendU32(r.second);
    image->AppendU32(r.third);
    image->AppendU32(r.lengthField >= 0 ? static_cast<u32>(r.lengthField) : static_cast<u32>(r.payload.size()));
    image->Append(r.payload.data(), r.payload.size());
    image->CloseBlock(name + std::to_string(i), start);
  }
}

void AppendFonts(FixtureImage* image, const std::vector<FontRecordParams>& records, const std::string& name) {
  AppendHeader(image, {'F', 'O', 'N', 'T'}, static_cast<u32>(records.size()), name);
  for (size_t i = 0; i < records.size(); ++i) {
    const FontRecordParams& r = records[i];
    const u64 start = image->AppendU32(r.faceId);
    image->AppendU16(r.line);
    image->AppendU16(r.column);
    image->AppendU16(r.count);
    image->AppendU16(static_cast<u16>(r.sizeCode));
    image->AppendU32(r.colourCode);
    image->AppendU32(r.subColourCode);
    image->CloseBlock(name + std::to_string(i), start);
  }
}

void AppendPositions(FixtureImage* image, const std::vector<PositionRecordParams>& records, bool withValue,
                     const std::string& name) {
  // The flag picks the tag here and the extra u32 in each record below, so a record has 4 bytes of
  // fields without the value and 8 with it.
  if (withValue)
    AppendHeader(image, {'C', 'D', 'C', 'l'}, static_cast<u32>(records.size()), name);
  else
    AppendHeader(image, {'I', 'N', 'D', 'T'}, static_cast<u32>(records.size()), name);
  for (size_t i = 0; i < records.size(); ++i) {
    const u64 start = image->AppendU16(records[i].line);
    image->AppendU16(records[i].column);
    if (withValue) image->AppendU32(records[i].value);
    image->CloseBlock(name + std::to_string(i), start);
  }
}

void AppendFaceCommands(FixtureImage* image, const std::vector<FaceCommandWords>& commands) {
  AppendHeader(image, {'F', 'A', 'M', 's'}, static_cast<u32>(commands.size()), "FAMs");
  // The commands share one data block, unlike the other lists, which close a block per record.
  // With no commands the block is still closed, over no bytes.
  const u64 start = image->Size();
  for (const FaceCommandWords& c : commands)
    for (u32 w : c) image->AppendU32(w);
  image->CloseBlock("FAMsData", start);
}

FixtureImage TextPackImage(const TextPackParams& p) {
  FixtureImage image;
  image.AppendU16(0xDAFA);
  // Holds the place of the size, at offset 2 just after the u16.
  image.AppendU32(0);
  image.CloseBlock("Chunk", 0);
  const u64 body = image.AppendTag({'A', 'T', 'x', 'I'});
  image.AppendU32(p.pageFlags);
  // An override changes the stated count alone; the loop below still writes all of p.voices.
  image.AppendU32(p.voiceCountField >= 0 ? static_cast<u32>(p.voiceCountField) : static_cast<u32>(p.voices.size()));
  image.AppendU32(p.textNumber);
  // Takes 129 units, or 258 bytes, even for an empty speaker; the skin below likewise takes 65
  // units, or 130 bytes.
  AppendU16Text(&image, p.speaker, 129);
  image.AppendU32(p.modeWord);
  image.Append(&p.displayMode, 1);
  image.AppendU32(static_cast<u32>(p.defaultColourValue));
  image.AppendU32(static_cast<u32>(p.faceId));
  image.AppendU32(static_cast<u32>(p.windowX));
  image.AppendU32(static_cast<u32>(p.windowY));
  image.AppendU32(static_cast<u32>(p.pairA));
  image.AppendU32(static_cast<u32>(p.pairB));
  AppendU16Text(&image, p.skin, 65);
  image.AppendU32(p.reserved);
  image.AppendU32(p.windowValue);
  for (u32 v : p.voices) image.AppendU32(v);
  image.CloseBlock("ATxI", body);
  AppendQbts(&image, p.text);
  AppendRuby(&image, p.rubyA, "RubyA");
  AppendRuby(&image, p.rubyB, "RubyB");
  AppendLinks(&image, p.linkA, "LinkA");
  AppendLinks(&image, p.linkB, "LinkB");
  AppendFonts(&image, p.fontA, "FontA");
  AppendFonts(&image, p.fontB, "FontB");
  AppendPositions(&image, p.indent, false, "Indent");
  AppendPositions(&image, p.colours, true, "Colour");
  AppendFaceCommands(&image, p.face);
  // The size leaves out the first 8 bytes: a pack of 1000 bytes in all states 992. This must come
  // after the last append, and the CRC after this, since the chunk's block was closed while the
  // size was still zero.
  image.SetU32(2, static_cast<u32>(image.Size() - 8));
  image.RecomputeCrc("Chunk");
  return image;
}

}  // namespace lwfix
