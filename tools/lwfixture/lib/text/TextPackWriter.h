#pragma once
// Writer of a message window's saved text state for tests: the data chunk
// (marker, body size, CRC) whose body is the "ATxI" header with the voice
// keys, the "QBTS" lines, two "RUBY", two "HYLK" and two "FONT" blocks, an
// "INDT" and a "CDCl" block and the face block "FAMs". Each attribute block
// also stands alone (AppendRuby and the others) for the buffers' own tests.
//
// Block names for the knobs: "Chunk", "ATxI", "QBTSHead", "QBTSData", and
// for each attribute block "<name>Head" and "<name><i>" per record, with the
// names "RubyA", "RubyB", "LinkA", "LinkB", "FontA", "FontB", "Indent",
// "Colour"; the face block "FAMsHead" and "FAMsData".
#include <array>
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "lwfixture/lib/text/QbtsWriter.h"
#include "platform/base/Types.h"

namespace lwfix {

struct RubyRecordParams {
  u16 line = 0, column = 0, baseCount = 1, type = 1;
  u32 ownerKey = 0;
  std::string text;  // code page 932
  i64 lengthField = -1;  // knob: a length written in place of text.size()
};
struct LinkRecordParams {
  u32 first = 0;
  u16 line = 0, column = 0, count = 1;
  u32 second = 0, third = 0;
  std::vector<u8> payload;
  i64 lengthField = -1;
};
struct FontRecordParams {
  u32 faceId = 0xFFFFFFFFu;
  u16 line = 0, column = 0, count = 1;
  i16 sizeCode = -1;
  u32 colourCode = 0xFF000000u, subColourCode = 0xFF000000u;
};
struct PositionRecordParams {
  u16 line = 0, column = 0;
  u32 value = 0;  // colour records only
};
using FaceCommandWords = std::array<u32, 6>;

void AppendRuby(FixtureImage* image, const std::vector<RubyRecordParams>& records, const std::string& name);
void AppendLinks(FixtureImage* image, const std::vector<LinkRecordParams>& records, const std::string& name);
void AppendFonts(FixtureImage* image, const std::vector<FontRecordParams>& records, const std::string& name);
// "INDT" (withValue false) or "CDCl" (withValue true).
void AppendPositions(FixtureImage* image, const std::vector<PositionRecordParams>& records, bool withValue,
                     const std::string& name);
void AppendFaceCommands(FixtureImage* image, const std::vector<FaceCommandWords>& commands);

struct TextPackParams {
  u32 pageFlags = 0;
  u32 textNumber = 0;
  std::u16string speaker;  // at most 128 characters
  u32 modeWord = 0;
  u8 displayMode = 0;
  i32 defaultColourValue = -1, faceId = -1;
  i32 windowX = 0, windowY = 465, pairA = -1, pairB = -1;
  std::u16string skin;  // at most 64 characters
  u32 reserved = 0, windowValue = 0;
  std::vector<u32> voices;
  i64 voiceCountField = -1;  // knob: a count written in place of voices.size()
  QbtsParams text;
  std::vector<RubyRecordParams> rubyA, rubyB;
  std::vector<LinkRecordParams> linkA, linkB;
  std::vector<FontRecordParams> fontA, fontB;
  std::vector<PositionRecordParams> indent, colours;
  std::vector<FaceCommandWords> face;
};

FixtureImage TextPackImage(const TextPackParams& params);

}  // namespace lwfix
