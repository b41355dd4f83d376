/*
 * Turns assembly text into the sections of a scenario image, then serialises that image with a CRC
 * after every block. Assembly runs once over the lines, appending to the command section and the
 * pool as it goes. Labels wait until the next command fixes their offset, and names of pool data
 * are patched in after the last line, so they may be used before they are defined. The writer
 * takes the pool as already scrambled but sorts and scrambles the label tables itself. Its knobs
 * let a caller produce deliberately broken files.
 */
#include "lwfixture/lib/scenario/ScenarioAsm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Lib/app/CRC.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Lib/app/FormatKeys.h"
#include "platform/base/Text.h"

namespace lwfix {
namespace {

void Put16(std::vector<u8>* v, u32 x) {
  v->push_back(static_cast<u8>(x));
  v->push_back(static_cast<u8>(x >> 8));
}
void ScenarioAsmPut32(std::vector<u8>* v, u32 x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// Covers everything from `from` to the current end, so it must run directly after the block's last
// byte. The CRC is stored high byte first, unlike the other numbers here. Spoiling flips one bit
// in each CRC byte, so the result always differs from the right value.
void PutTrailer(std::vector<u8>* v, size_t from, bool spoil) {
  u16 crc = Crc16(v->data() + from, static_cast<u32>(v->size() - from), nullptr);
  if (spoil) crc ^= 0x0101;
  v->push_back(static_cast<u8>(crc >> 8));
  v->push_back(static_cast<u8>(crc));
}

// Compares as unsigned bytes, which matters for code page 932 lead bytes above 0x7F. When one name
// is a prefix of the other, the shorter comes first.
bool LabelLess(const ScenarioLabel& a, const ScenarioLabel& b) {
  const size_t n = std::min(a.name.size(), b.name.size());
  int c = std::memcmp(a.name.data(), b.name.data(), n);
  return c != 0 ? c < 0 : a.name.size() < b.name.size();
}

std::string Cp932(std::string_view utf8) { return plat::Utf16ToCp932(plat::Utf8ToUtf16(utf8)); }

// Splits a line into tokens; a double-quoted part stays in one token with its quotes.
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char ch : line) {
    // Quotes only toggle a state and cannot be escaped. Blanks and '#' inside them are ordinary
    // text, and an unclosed quote takes in the rest of the line.
    if (ch == '"') quoted = !quoted;
    if (!quoted && (ch == ' ' || ch == '\t' || ch == '\r')) {
      if (!cur.empty()) out.push_back(cur), cur.clear();
      continue;
    }
    // A comment starts only where a token would: "p:#16" keeps its offset.
    if (!quoted && ch == '#' && cur.empty()) break;
    cur += ch;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Signs and the 0x and leading-zero prefixes are accepted. On failure *out may already have been
// overwritten, so callers must go by the result.
bool ParseInt(std::string_view s, i64* out) {
  if (s.empty()) return false;
  std::string t(s);
  char* end = nullptr;
  *out = std::strtoll(t.c_str(), &end, 0);
  return end && *end == 0;
}

// A reference to pool data whose offset is filled in at the end; the line is kept so that an
// unknown name is reported where it was used.
struct Fixup {
  size_t at;  // byte position of the value in D
  std::string name;
  size_t line;
};

// The labels met since the last command name the command about to be written.
void AttachLabels(std::vector<std::pair<char, std::string>>* pending, ScenarioImage* out) {
  const u32 here = static_cast<u32>(out->commands.size());
  for (auto& [table, name] : *pending) {
    auto& t = table == 'A' ? out->jump : table == 'B' ? out->call : out->ret;
    t.push_back({name, here});
  }
  pending->clear();
}

// ---- The text command's form ----

// A string cell: its bytes scrambled into the pool, the length in the aux word.
void PutStringCell(std::vector<u8>* pool, std::vector<u8>* rec, const std::string& cp932) {
  const u32 at = static_cast<u32>(pool->size());
  for (char ch : cp932) pool->push_back(static_cast<u8>(ch) ^ fmtkey::kScenario);
  Put16(rec, 5);
  Put16(rec, static_cast<u32>(cp932.size()));
  ScenarioAsmPut32(rec, at);
}

// ruby:<line>:<col>:<base>:<placement>[:<stored length>]:"text", or ruby:-1
// for a cell without a pool record. The record goes into the pool: four
// plain u16 fields, the length scrambled with the four-byte key, then the
// scrambled text.
bool PutRubyCell(std::string_view field, std::vector<u8>* pool, std::vector<u8>* rec, std::string* why) {
  if (field == "-1") {
    Put16(rec, 3);
    Put16(rec, 0);
    ScenarioAsmPut32(rec, 0xFFFFFFFFu);
    return true;
  }
  const size_t quote = field.find('"');
  // The size test makes sure the closing quote is not the opening one again.
  if (quote == std::string_view::npos || quote == 0 || field[quote - 1] != ':' || field.back() != '"' ||
      field.size() < quote + 2) {
    *why = "ruby needs numbers and a quoted text";
    return false;
  }
  std::vector<i64> fields;
  // Drops the colon before the quote. In 0:2:1:0:"ab" the quote is at 8, so the numbers are the
  // first 7 characters.
  std::string_view numbers = field.substr(0, quote - 1);
  while (!numbers.empty()) {
    const size_t colon = numbers.find(':');
    i64 v = 0;
    if (!ParseInt(numbers.substr(0, colon), &v)) {
      *why = "bad ruby number in " + std::string(field);
      return false;
    }
    fields.push_back(v);
    numbers = colon == std::string_view::npos ? std::string_view() : numbers.substr(colon + 1);
  }
  if (fields.size() != 4 && fields.size() != 5) {
    *why = "ruby needs line, column, base count, placement and an optional length";
    return false;
  }
  const std::string text = Cp932(field.substr(quote + 1, field.size() - quote - 2));
  // An explicit fifth number changes only the stored length; the bytes written are still those of
  // the real text.
  const u32 length = fields.size() == 5 ? static_cast<u32>(fields[4]) : static_cast<u32>(text.size());
  const u32 at = static_cast<u32>(pool->size());
  for (int i = 0; i < 4; ++i) Put16(pool, static_cast<u32>(fields[i]));
  // Multiplying by 0x01010101 repeats the one-byte key in all four bytes. The text thus begins 12
  // bytes into the record, after four u16 fields and this length.
  ScenarioAsmPut32(pool, length ^ (0x01010101u * fmtkey::kScenario));
  for (char ch : text) pool->push_back(static_cast<u8>(ch) ^ fmtkey::kScenario);
  Put16(rec, 3);
  Put16(rec, 0);
  ScenarioAsmPut32(rec, at);
  return true;
}

// text [op=<opcode>] [name] [number=<n>] [voice=<n>] "line"... ruby:...
//   the header cell (aux 1 with `name`: the first line is the speaker's
//   name) points at the pool pair {number, voice}; `lines=` and `rubies=`
//   override the counts in the command word, `count=` the cell count.
bool AssembleTextCommand(const std::vector<std::string>& tok, ScenarioImage* out, std::string* why) {
  i64 opcode = 1, number = 0, voice = 0;
  bool name = false;
  std::optional<i64> lines, rubies, count;
  std::vector<u8> cells;
  std::vector<std::vector<u8>> rubyCells;
  u32 lineCount = 0;
  for (size_t i = 1; i < tok.size(); ++i) {
    const std::string& t = tok[i];
    const size_t eq = t.find('=');
    if (t == "name") {
      name = true;
    } else if (!t.empty() && t.front() == '"') {
      if (t.size() < 2 || t.back() != '"') {
        *why = "bad line " + t;
        return false;
      }
      PutStringCell(&out->pool, &cells, Cp932(std::string_view(t).substr(1, t.size() - 2)));
      ++lineCount;
    } else if (t.rfind("ruby:", 0) == 0) {
      rubyCells.emplace_back();
      if (!PutRubyCell(std::string_view(t).substr(5), &out->pool, &rubyCells.back(), why)) return false;
    } else if (eq != std::string::npos) {
      const std::string key = t.substr(0, eq), arg = t.substr(eq + 1);
      i64 v = 0;
      if (!ParseInt(arg, &v)) {
        // Only op may be given by name; for other keys the -1 leads to the error below.
        v = key == "op" ? AdvPart::FindAdvOpcode(arg) : -1;
        if (key != "op" || v < 0) {
          *why = "bad number " + t;
          return false;
        }
      }
      if (key == "op") opcode = v;
      else if (key == "number") number = v;
      else if (key == "voice") voice = v;
      else if (key == "lines") lines = v;
      else if (key == "rubies") rubies = v;
      else if (key == "count") count = v;
      else {
        *why = "unknown setting " + key;
        return false;
      }
    } else {
      *why = "unknown text part " + t;
      return false;
    }
  }
  // The pair is added after the loop, so it lies behind this command's strings and ruby records in
  // the pool.
  const u32 pair = static_cast<u32>(out->pool.size());
  ScenarioAsmPut32(&out->pool, static_cast<u32>(number));
  ScenarioAsmPut32(&out->pool, static_cast<u32>(voice));
  // The header cell is counted too: two lines and one ruby give 1 + 2 + 1 = 4.
  const u32 cellCount = 1 + lineCount + static_cast<u32>(rubyCells.size());
  Put16(&out->commands, static_cast<u32>(opcode));
  Put16(&out->commands, static_cast<u32>(count.value_or(cellCount)));
  Put16(&out->commands, static_cast<u32>(lines.value_or(lineCount)));
  Put16(&out->commands, static_cast<u32>(rubies.value_or(static_cast<i64>(rubyCells.size()))));
  Put16(&out->commands, 3);
  Put16(&out->commands, name ? 1 : 0);
  ScenarioAsmPut32(&out->commands, pair);
  out->commands.insert(out->commands.end(), cells.begin(), cells.end());
  for (const auto& r : rubyCells) out->commands.insert(out->commands.end(), r.begin(), r.end());
  return true;
}

}  // namespace

// Writes the header, tables A, B and C, the commands and the pool, in that order. The tables are
// serialised first because the header needs their byte sizes, which exclude the two CRC bytes. A
// label entry is value, name length and name.
std::vector<u8> WriteScenarioImage(const ScenarioImage& image, const ScenarioWriteKnobs& knobs) {
  const std::vector<ScenarioLabel>* src[3] = {&image.jump, &image.call, &image.ret};
  std::vector<u8> tableBytes[3];
  for (int t = 0; t < 3; ++t) {
    std::vector<ScenarioLabel> labels = *src[t];
    // A stable sort keeps labels of equal name in source order. With sorting off, the tables are
    // written in the order given.
    if (image.sortLabels) std::stable_sort(labels.begin(), labels.end(), LabelLess);
    for (const auto& l : labels) {
      ScenarioAsmPut32(&tableBytes[t], l.value);
      ScenarioAsmPut32(&tableBytes[t], static_cast<u32>(l.name.size()));
      tableBytes[t].insert(tableBytes[t].end(), l.name.begin(), l.name.end());
    }
    // The CRC runs over the plain lengths and names; they are scrambled below.
  }
  std::vector<u8> out;
  // Stored low byte first, the default value reads "TIRN" in the file.
  ScenarioAsmPut32(&out, knobs.magic.value_or(0x4E524954));
  ScenarioAsmPut32(&out, knobs.version.value_or(0x00010000));
  for (int t = 0; t < 3; ++t) {
    ScenarioAsmPut32(&out, knobs.count[t].value_or(static_cast<u32>(src[t]->size())));
    ScenarioAsmPut32(&out, knobs.size[t].value_or(static_cast<u32>(tableBytes[t].size())));
  }
  ScenarioAsmPut32(&out, knobs.sizeD.value_or(static_cast<u32>(image.commands.size())));
  ScenarioAsmPut32(&out, knobs.sizeE.value_or(static_cast<u32>(image.pool.size())));
  // The header is 8 bytes of magic and version, 24 of table counts and sizes and 8 of section
  // sizes, so this CRC covers 40 bytes.
  PutTrailer(&out, 0, knobs.badCrc == 0);
  for (int t = 0; t < 3; ++t) {
    std::vector<u8>& b = tableBytes[t];
    // Taken here instead of through PutTrailer because it must come before the scrambling. The
    // pool's CRC further down covers its bytes as stored, scrambled strings included.
    u16 crc = Crc16(b.data(), static_cast<u32>(b.size()), nullptr);
    if (knobs.badCrc == t + 1) crc ^= 0x0101;
    // Scramble lengths (key repeated four times) and names in place.
    for (size_t at = 0; at + 8 <= b.size();) {
      // The length is read before its bytes are scrambled, as it also leads to the next entry. The
      // entry's value stays plain.
      const u32 len = b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | (static_cast<u32>(b[at + 7]) << 24);
      for (int k = 4; k < 8; ++k) b[at + k] ^= fmtkey::kScenario;
      for (u32 k = 0; k < len; ++k) b[at + 8 + k] ^= fmtkey::kScenario;
      at += 8 + len;
    }
    out.insert(out.end(), b.begin(), b.end());
    out.push_back(static_cast<u8>(crc >> 8));
    out.push_back(static_cast<u8>(crc));
  }
  size_t from = out.size();
  out.insert(out.end(), image.commands.begin(), image.commands.end());
  PutTrailer(&out, from, knobs.badCrc == 4);
  from = out.size();
  out.insert(out.end(), image.pool.begin(), image.pool.end());
  PutTrailer(&out, from, knobs.badCrc == 5);
  return out;
}

bool AssembleScenario(std::string_view source, const std::map<std::string, u32>& variables, ScenarioImage* out,
                      std::string* error) {
  *out = {};
  std::vector<std::pair<char, std::string>> pending;  // labels waiting for their command
  std::map<std::string, u32> data;
  std::vector<Fixup> fixups;
  size_t lineNo = 0;
  // Reads lineNo at the time of the call, so a later check can point to another line by setting it
  // first.
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  auto addString = [&](std::string_view quoted, bool cont, std::vector<u8>* rec) -> bool {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    const std::string text = Cp932(quoted.substr(1, quoted.size() - 2));
    const u32 at = static_cast<u32>(out->pool.size());
    for (char ch : text) out->pool.push_back(static_cast<u8>(ch) ^ fmtkey::kScenario);
    Put16(rec, 5);
    Put16(rec, static_cast<u32>(text.size()));
    // A continuing string is still appended to the pool; only the offset in its record is replaced
    // by the marker.
    ScenarioAsmPut32(rec, cont ? 0xFFFFFFFFu : at);
    return true;
  };
  size_t start = 0;
  // The bound includes the size itself, so a last line without a newline is handled; start then
  // passes the size and the loop ends.
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    std::vector<std::string> tok = Tokens(line);
    if (tok.empty()) continue;
    if (tok[0] == "@A" || tok[0] == "@B" || tok[0] == "@C") {
      if (tok.size() != 2) return fail("label needs one name");
      // Tokens keep their quotes, so an empty name has to be written as "" and is turned into an
      // empty string here.
      pending.push_back({tok[0][1], Cp932(tok[1] == "\"\"" ? "" : tok[1])});
      continue;
    }
    if (tok[0] == "data") {
      if (tok.size() < 2) return fail("data needs a name");
      // Defining a name again replaces its offset, and since references are resolved at the end,
      // all of them then get the last one. Labels still pending pass over data lines to the next
      // command.
      data[tok[1]] = static_cast<u32>(out->pool.size());
      for (size_t i = 2; i < tok.size(); ++i) {
        i64 v;
        if (!ParseInt(tok[i], &v)) return fail("bad number " + tok[i]);
        ScenarioAsmPut32(&out->pool, static_cast<u32>(v));
      }
      continue;
    }
    if (tok[0] == "text") {
      AttachLabels(&pending, out);
      std::string why;
      if (!AssembleTextCommand(tok, out, &why)) return fail(why);
      continue;
    }
    if (tok[0] != "op" || tok.size() < 2) return fail("unknown line");
    i64 opcode;
    if (!ParseInt(tok[1], &opcode)) {
      // The adventure's commands go by name as well as by number.
      opcode = AdvPart::FindAdvOpcode(tok[1]);
      if (opcode < 0) return fail("unknown opcode " + tok[1]);
    }
    if (opcode < 0 || opcode > 0xFFFF) return fail("bad opcode");
    AttachLabels(&pending, out);
    std::optional<u32> value, count;
    std::vector<u8> params;
    u32 nParams = 0;
    for (size_t i = 2; i < tok.size(); ++i) {
      const std::string& p = tok[i];
      // The first ':' or '=' decides between parameter and setting, so s:"a=b" remains a string.
      const size_t colon = p.find_first_of(":=");
      if (colon == std::string::npos) return fail("bad parameter " + p);
      const std::string kind = p.substr(0, colon);
      const std::string arg = p.substr(colon + 1);
      i64 v = 0;
      if (p[colon] == '=') {
        if (!ParseInt(arg, &v)) return fail("bad number " + p);
        if (kind == "mode")
          value = (value.value_or(0) & 0xFFFF0000u) | static_cast<u32>(v & 0xFFFF);
        else if (kind == "value")
          value = static_cast<u32>(v);
        else if (kind == "count")
          count = static_cast<u32>(v);
        else
          return fail("unknown setting " + kind);
        continue;
      }
      // Settings have already left the loop body, so only real parameter records are counted.
      ++nParams;
      if (kind == "i" || kind == "r" || kind == "a" || kind == "as") {
        if (!ParseInt(arg, &v)) return fail("bad number " + p);
        Put16(&params, kind == "i" ? 4 : kind == "r" ? 9 : kind == "a" ? 7 : 8);
        Put16(&params, 0);
        ScenarioAsmPut32(&params, static_cast<u32>(v));
      } else if (kind == "v") {
        auto it = variables.find(arg);
        // The map is tried first, so a name listed there wins even if it also reads as a number.
        // The id goes into the aux word and the value stays zero.
        if (it != variables.end())
          v = it->second;
        else if (!ParseInt(arg, &v))
          return fail("unknown variable " + arg);
        Put16(&params, 6);
        Put16(&params, static_cast<u32>(v));
        ScenarioAsmPut32(&params, 0);
      } else if (kind == "s" || kind == "s+") {
        if (!addString(arg, kind == "s+", &params)) return fail("bad string " + p);
      } else if (kind == "p" || kind.rfind("p@", 0) == 0) {
        i64 aux = 0;
        if (kind != "p" && (!ParseInt(kind.substr(2), &aux) || aux < 0 || aux > 0xFFFF)) return fail("bad aux " + p);
        Put16(&params, 3);
        Put16(&params, static_cast<u32>(aux));
        if (!arg.empty() && arg[0] == '#') {
          if (!ParseInt(arg.substr(1), &v)) return fail("bad offset " + p);
          ScenarioAsmPut32(&params, static_cast<u32>(v));
        } else {
          // The command word's 8 bytes are not written yet and must be added. For the first
          // parameter of the first command, type and aux are already in params, giving 0 + 8 + 4 =
          // 12, the place of the value. This holds because the command section does not grow until
          // the line is done.
          fixups.push_back({out->commands.size() + 8 + params.size(), arg, lineNo});
          ScenarioAsmPut32(&params, 0);
        }
      } else if (kind == "raw") {
        if (arg.size() != 12) return fail("raw needs 12 hex digits");
        // Only the type word is fixed here; the six bytes given fill the aux word and the value in
        // file order.
        Put16(&params, 2);
        for (size_t k = 0; k < 12; k += 2) params.push_back(static_cast<u8>(std::strtoul(arg.substr(k, 2).c_str(), nullptr, 16)));
      } else if (kind == "t") {
        i64 type, aux, val;
        const size_t c1 = arg.find(':'), c2 = arg.find(':', c1 == std::string::npos ? 0 : c1 + 1);
        if (c1 == std::string::npos || c2 == std::string::npos || !ParseInt(arg.substr(0, c1), &type) ||
            !ParseInt(arg.substr(c1 + 1, c2 - c1 - 1), &aux) || !ParseInt(arg.substr(c2 + 1), &val))
          return fail("bad record " + p);
        Put16(&params, static_cast<u32>(type));
        Put16(&params, static_cast<u32>(aux));
        ScenarioAsmPut32(&params, static_cast<u32>(val));
      } else {
        return fail("unknown parameter kind " + kind);
      }
    }
    Put16(&out->commands, static_cast<u32>(opcode));
    // A count setting changes just this field; the parameters that follow are written in full
    // regardless.
    Put16(&out->commands, count.value_or(nParams));
    ScenarioAsmPut32(&out->commands, value.value_or(0));
    out->commands.insert(out->commands.end(), params.begin(), params.end());
  }
  // A label's value is the offset of a following command, so one left at the end has nothing to
  // point to.
  if (!pending.empty()) return fail("label " + pending.front().second + " has no command after it");
  for (const Fixup& f : fixups) {
    auto it = data.find(f.name);
    if (it == data.end()) {
      // Moves the reported line back to the one that used the name.
      lineNo = f.line;
      return fail("unknown data " + f.name);
    }
    for (int k = 0; k < 4; ++k) out->commands[f.at + k] = static_cast<u8>(it->second >> (8 * k));
  }
  return true;
}

std::vector<u8> BuildScenario(std::string_view source, const std::map<std::string, u32>& variables,
                              std::string* error, const ScenarioWriteKnobs& knobs) {
  ScenarioImage image;
  std::string message;
  // An empty result can only mean an error: even an empty source gives 42 header bytes with CRC
  // and five 2-byte trailers, 52 bytes in all.
  if (!AssembleScenario(source, variables, &image, &message)) {
    if (error) *error = message;
    return {};
  }
  return WriteScenarioImage(image, knobs);
}

}  // namespace lwfix
