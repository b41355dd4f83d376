/*
 * Builds the external-character database as a list of definition statements and leaves both file
 * forms to DefWriter. BuildEuddStatements is the shared step, so text and binary hold the same
 * fonts and characters. RunEuddCommand fills the same EuddSource from a line-based source file and
 * passes numbers and codes on as the strings it read, without checking them.
 */
#include "lwfixture/lib/EuddWriter.h"

#include <cstdio>

#include "Lib/app/MD5.h"
#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

namespace lwfix {

namespace {
// Formats as upper-case hexadecimal, so 0x8140 gives "0x8140" and 0 gives "0x0". The longest
// result has ten characters and fits the buffer with its terminator.
std::u16string Number(u32 v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return plat::Utf8ToUtf16(buf);
}
}  // namespace

EuddChar::EuddChar(std::u16string p, u32 a, u32 b) : placeholder(std::move(p)), first(Number(a)), second(Number(b)) {}

EuddFont::EuddFont(EuddFontKind k, u32 n, std::u16string m, bool b, std::vector<EuddChar> c)
    : kind(k), number(plat::Utf8ToUtf16(std::to_string(n))), md5(std::move(m)), block(b), chars(std::move(c)) {}

std::vector<DefStatementSource> BuildEuddStatements(const EuddSource& source) {
  std::vector<DefStatementSource> out;
  for (const EuddFont& f : source.fonts) {
    // Characters force a block even when the flag is off, because "char" statements need one
    // around them. A font with neither becomes a plain statement ended by a semicolon.
    const bool open = f.block || !f.chars.empty();
    out.push_back({open ? kDefBlockStart : kDefStatement,
                   {Id(f.kind == EuddFontKind::Single ? u"ExternalSingleByteFont" : u"ExternalDoubleByteFont"),
                    Num(f.number), Str(f.md5)}});
    for (const EuddChar& c : f.chars)
      out.push_back({kDefStatement, {Id(u"char"), Str(c.placeholder), Num(c.first), Num(c.second)}});
    if (open) out.push_back({kDefBlockEnd, {}});
  }
  return out;
}

std::string BuildEuddText(const EuddSource& source) {
  // The comment is put in front as raw bytes; only the statements go through the conversion to
  // code page 932.
  return "# " + source.comment + "\n" + BuildDefText(BuildEuddStatements(source));
}

FixtureImage BuildEuddBinary(const EuddSource& source) { return BuildDefBinary(BuildEuddStatements(source)); }

bool WriteEudd(const std::u16string& dir, const EuddSource& source, bool binary) {
  // The file name is appended directly, so `dir` has to end with a path separator.
  if (binary) return BuildEuddBinary(source).Save(dir + u"eudd.bin");
  const std::string text = BuildEuddText(source);
  return WriteFileBytes(plat::Utf16ToUtf8(dir + u"eudd.dtax"), text.data(), text.size());
}

std::u16string Md5HexOfFile(const std::u16string& path) {
  std::vector<u8> bytes;
  if (!ReadFileBytes(plat::Utf16ToUtf8(path), &bytes)) return {};
  CMD5 md5;
  md5.Init();
  md5.Update(bytes.data(), static_cast<u32>(bytes.size()));
  std::u16string hex = md5.FinalHex();
  // Folds the digits A to F to lower case, whichever case FinalHex() delivers.
  for (char16_t& c : hex)
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
  return hex;
}

// eudd (--text | --binary) OUT SOURCE: SOURCE lines (UTF-8)
//   single|double NUMBER (MD5 | file:PATH) [block]
//   char PLACEHOLDER A B          (inside the font above)
int RunEuddCommand(const CommandArgs& args) {
  const char* usage = "eudd (--text | --binary) OUT SOURCE";
  if (args.size() != 3 || (args[0] != "--text" && args[0] != "--binary")) {
    std::fprintf(stderr, "usage: lwfixture %s\n", usage);
    return 2;
  }
  std::vector<u8> bytes;
  if (!ReadFileBytes(args[2], &bytes)) {
    std::fprintf(stderr, "lwfixture eudd: cannot read %s\n", args[2].c_str());
    return 1;
  }
  EuddSource src;
  std::string text(bytes.begin(), bytes.end());
  size_t lineNo = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    // A last line without a newline runs to the end of the text; `pos` then lands one past the
    // size and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    std::vector<std::string> w;
    // Splits the line into words at spaces, tabs and carriage returns, so files with CRLF line
    // ends read the same. Runs of separators give no empty words.
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      if (j > i) w.push_back(line.substr(i, j - i));
      i = j;
    }
    // Blank lines and comments are skipped only after the line was counted, so the number in the
    // error message matches the file.
    if (w.empty() || w[0][0] == '#') continue;
    auto u = [](const std::string& s) { return plat::Utf8ToUtf16(s); };
    if ((w[0] == "single" || w[0] == "double") && (w.size() == 3 || w.size() == 4)) {
      // "file:PATH" is replaced by the MD5 of that file; other text is taken as the digest itself.
      std::u16string md5 = w[2].rfind("file:", 0) == 0 ? Md5HexOfFile(u(w[2].substr(5))) : u(w[2]);
      EuddFont f(w[0] == "single" ? EuddFontKind::Single : EuddFontKind::Double, 0, md5, w.size() == 4);
      // Replaces the 0 given to the constructor with the word from the source, so "0x10" or "256"
      // reaches the output unchanged.
      f.number = u(w[1]);
      src.fonts.push_back(std::move(f));
    } else if (w[0] == "char" && w.size() == 4 && !src.fonts.empty()) {
      // Empty strings select the string constructor; the numeric one would reformat the codes. A
      // "char" line belongs to the font read last, hence the check for an empty font list.
      EuddChar c(u(w[1]), std::u16string(), std::u16string());
      c.first = u(w[2]);
      c.second = u(w[3]);
      src.fonts.back().chars.push_back(std::move(c));
    } else {
      std::fprintf(stderr, "lwfixture eudd: %s:%zu: cannot read \"%s\"\n", args[2].c_str(), lineNo, line.c_str());
      return 1;
    }
  }
  if (args[0] == "--binary") return BuildEuddBinary(src).Save(plat::Utf8ToUtf16(args[1])) ? 0 : 1;
  const std::string out = BuildEuddText(src);
  return WriteFileBytes(args[1], out.data(), out.size()) ? 0 : 1;
}

}  // namespace lwfix
