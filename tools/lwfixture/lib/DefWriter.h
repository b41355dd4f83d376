#pragma once
// Writes definition files: the text form ".dtax" (code page 932) and the
// binary form "DTFA", from one list of statements, so tests can check that
// both give the same handler calls.
//
// Binary block names (for the knobs of FixtureImage): "header", "stmt[i]"
// (statement record i), "tok[i][j].head" and "tok[i][j].text" (token j of
// statement i). The closing end-of-file record is "stmt[n]".
#include <string>
#include <string_view>
#include <vector>

#include "Lib/user/DefFileFormA.h"
#include "lwfixture/lib/FixtureImage.h"

namespace lwfix {

struct DefToken {
  std::u16string text;
  u32 type = kDefTokenIdentifier;
};

struct DefStatementSource {
  u32 kind = kDefStatement;
  std::vector<DefToken> tokens;  // name first; none for a block end
};

namespace deffield {
constexpr u64 kHeaderVersion = 4;
constexpr u64 kStatementKind = 4;
constexpr u64 kStatementCount = 8;
constexpr u64 kTokenLength = 2;
constexpr u64 kTokenType = 4;
}  // namespace deffield

// Convenience builders.
DefToken Id(std::u16string_view text);
DefToken Str(std::u16string_view text);
DefToken Num(std::u16string_view text);

// Text form in code page 932: one statement per line, strings in quotes,
// blocks indented.
std::string BuildDefText(const std::vector<DefStatementSource>& statements);
// Binary form; `withEnd` = false leaves out the closing end-of-file record.
FixtureImage BuildDefBinary(const std::vector<DefStatementSource>& statements, bool withEnd = true);

// Converts text-form data (code page 932) into the binary form through the
// reader's own statement reader. False with *error on a syntax fault.
bool ConvertDefTextToBinary(std::string_view sjis, FixtureImage* out, std::string* error);

}  // namespace lwfix
