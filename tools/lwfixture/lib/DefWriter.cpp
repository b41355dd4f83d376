/*
 * Turns one list of statements into either form of a definition file. BuildDefText joins the
 * tokens into indented lines, while BuildDefBinary writes a header and then, for each statement, a
 * record followed by two blocks per token. ConvertDefTextToBinary goes the long way round: text,
 * scratch file, the engine's statement reader, a statement list again, and from there the same
 * binary builder.
 */
#include "lwfixture/lib/DefWriter.h"

#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

namespace lwfix {

DefToken Id(std::u16string_view text) { return {std::u16string(text), kDefTokenIdentifier}; }
DefToken Str(std::u16string_view text) { return {std::u16string(text), kDefTokenString}; }
DefToken Num(std::u16string_view text) { return {std::u16string(text), kDefTokenNumber}; }

std::string BuildDefText(const std::vector<DefStatementSource>& statements) {
  std::u16string text;
  size_t depth = 0;
  for (const DefStatementSource& s : statements) {
    // The closing brace stands at the indentation of the line that opened its block, so the depth
    // drops before the line is indented. An unmatched block end leaves the depth at 0, as the
    // unsigned count would otherwise wrap.
    if (s.kind == kDefBlockEnd && depth > 0) --depth;
    text.append(depth * 4, u' ');
    for (size_t i = 0; i < s.tokens.size(); ++i) {
      if (i) text += u' ';
      const DefToken& t = s.tokens[i];
      text += t.type == kDefTokenString ? u"\"" + t.text + u"\"" : t.text;
    }
    // Separates the brace from the tokens before it: a block start reads "name {", a plain
    // statement "name;", and a block end without tokens is just "}".
    if (!s.tokens.empty() && s.kind != kDefStatement) text += u' ';
    text += s.kind == kDefStatement ? u";" : s.kind == kDefBlockStart ? u"{" : u"}";
    text += u'\n';
    if (s.kind == kDefBlockStart) ++depth;
  }
  return plat::Utf16ToCp932(text);
}

namespace {

std::string Name(const char* base, size_t i) { return std::string(base) + "[" + std::to_string(i) + "]"; }

void AppendStatement(FixtureImage& img, FixtureSequence& seq, size_t index, u32 kind,
                     const std::vector<DefToken>& tokens) {
  // A statement record takes 12 bytes: tag 4, kind 4, token count 2, trailer 2. The offsets in
  // deffield count from this start.
  u64 start = img.AppendTag(kDefBinaryStatementTag);
  img.AppendU32(kind);
  img.AppendU16(static_cast<u16>(tokens.size()));
  img.CloseBlock(Name("stmt", index), start);
  for (size_t j = 0; j < tokens.size(); ++j) {
    // The stored length counts code page 932 bytes, not UTF-16 units: a single kana is one unit
    // but two bytes.
    const std::string sjis = plat::Utf16ToCp932(tokens[j].text);
    std::vector<u8> bytes(sjis.begin(), sjis.end());
    // Scrambling comes before the append, so the trailer of the text block covers the scrambled
    // bytes.
    DefScrambleToken(bytes.data(), bytes.size());
    const std::string tok = Name("tok", index) + Name("", j);
    // The first two bytes of a token head are filler from the sequence; the length follows at
    // offset 2 and the type at offset 4.
    start = img.AppendU16(seq.NextOdd());
    img.AppendU16(static_cast<u16>(bytes.size()));
    img.AppendU32(tokens[j].type);
    img.CloseBlock(tok + ".head", start);
    start = img.Append(bytes.data(), bytes.size());
    img.CloseBlock(tok + ".text", start);
  }
}

}  // namespace

FixtureImage BuildDefBinary(const std::vector<DefStatementSource>& statements, bool withEnd) {
  FixtureImage img;
  FixtureSequence seq;
  const u64 start = img.Append(kDefBinaryMagic, 4);
  img.AppendU32(kDefBinaryVersion);
  img.CloseBlock("header", start);
  for (size_t i = 0; i < statements.size(); ++i) {
    AppendStatement(img, seq, i, statements[i].kind, statements[i].tokens);
  }
  // The end record takes the index after the last statement, so three statements give it the name
  // "stmt[3]".
  if (withEnd) AppendStatement(img, seq, statements.size(), kDefEndOfFile, {});
  return img;
}

namespace {
// Keeps the first message only, so a follow-up error can't hide the cause. `user` must point to a
// std::string.
void CollectError(const SourcePos*, const char16_t* message, void* user) {
  auto* error = static_cast<std::string*>(user);
  if (error->empty()) *error = plat::Utf16ToUtf8(message);
}
}  // namespace

bool ConvertDefTextToBinary(std::string_view sjis, FixtureImage* out, std::string* error) {
  std::string scratch;
  // Callers may pass a null `error`; the messages then go to a local string.
  std::string& message = error ? *error : scratch;
  message.clear();
  // Empty text becomes a header and an end record without passing through the reader.
  if (sjis.empty()) {
    *out = BuildDefBinary({});
    return true;
  }
  TempDir dir;
  const std::u16string path = dir / u"source.dtax";
  if (!dir.WriteFile(u"source.dtax", sjis)) {
    message = "cannot write a scratch file";
    return false;
  }
  plat::File file;
  if (!file.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) {
    message = "cannot read the scratch file";
    return false;
  }
  std::vector<DefFileRawStatement> raw;
  // The reader works on an open file handle, which is why the text went through a scratch file.
  // CollectError receives &message as its user pointer.
  if (Failed(ReadDefinitionStatements(file.Get(), static_cast<u32>(sjis.size()), false, &raw, &CollectError,
                                      &message))) {
    // Covers a reader that fails without having reported anything.
    if (message.empty()) message = "the text is not a definition file";
    return false;
  }
  std::vector<DefStatementSource> statements;
  for (const DefFileRawStatement& r : raw) {
    DefStatementSource s{r.kind, {}};
    for (const DefFileToken& t : r.tokens) s.tokens.push_back({t.text, t.type});
    statements.push_back(std::move(s));
  }
  *out = BuildDefBinary(statements);
  return true;
}

}  // namespace lwfix
