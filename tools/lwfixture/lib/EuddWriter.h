#pragma once
// The external-character database "eudd" in its text (".dtax") and binary
// (".bin") definition-file forms.
//
//   EuddSource src;
//   src.fonts.push_back({EuddFontKind::Single, 3, Md5HexOfFile(fontPath), true,
//                        {{u"[a]", 0x8140, 0x41}}});
//   WriteEudd(dir, src, false);         // dir + "eudd.dtax"
//
// Fields are written as given, so broken variants are one field away
// (number 256, a 31-digit MD5, a placeholder twice).
#include <string>
#include <vector>

#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/FixtureImage.h"

namespace lwfix {

enum class EuddFontKind { Single, Double };

struct EuddChar {
  std::u16string placeholder;
  std::u16string first;   // single-byte: text code; double-byte: character code
  std::u16string second;  // single-byte: character code; double-byte: read, not used
  EuddChar(std::u16string p, u32 a, u32 b);
  EuddChar(std::u16string p, std::u16string a, std::u16string b)
      : placeholder(std::move(p)), first(std::move(a)), second(std::move(b)) {}
};

struct EuddFont {
  EuddFontKind kind = EuddFontKind::Single;
  std::u16string number;  // as written: "3", "0x10", "256"
  std::u16string md5;     // 32 hexadecimal digits, normally
  bool block = false;     // a block of "char" statements (also when empty)
  std::vector<EuddChar> chars;
  EuddFont(EuddFontKind k, u32 n, std::u16string m, bool b = false, std::vector<EuddChar> c = {});
};

struct EuddSource {
  std::vector<EuddFont> fonts;
  std::string comment = "external characters";  // a text file is never empty
};

std::vector<DefStatementSource> BuildEuddStatements(const EuddSource& source);
// Code page 932 text, starting with a '#' comment line.
std::string BuildEuddText(const EuddSource& source);
FixtureImage BuildEuddBinary(const EuddSource& source);
// Writes "<dir>eudd.dtax" or "<dir>eudd.bin"; false on failure.
bool WriteEudd(const std::u16string& dir, const EuddSource& source, bool binary);

// The MD5 of a file as 32 lower-case hexadecimal digits (empty when unreadable).
std::u16string Md5HexOfFile(const std::u16string& path);

}  // namespace lwfix
