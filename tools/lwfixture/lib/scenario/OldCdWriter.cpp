/*
 * Builds the byte images of two related file forms from plain source structures, and turns
 * line-based text into those structures. Data flows one way: a parser or the battle-word maker
 * fills commands, offsets and a pool, then a builder flattens them into sections behind a header
 * of sizes. Everything is written low byte first. Commands refer to the pool by byte offset and
 * jumps refer to commands by byte offset, so pool bytes may only be appended to or patched in
 * place once an offset has been handed out.
 */
#include "lwfixture/lib/scenario/OldCdWriter.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "Lib/app/FormatKeys.h"
#include "platform/base/Text.h"

namespace lwfix {

u32 OldCdPool::AddU32(u32 v) {
  const u32 at = Size();
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
  return at;
}

// The answered offset is that of the length word, four bytes before the text. The length counts
// the converted code page 932 bytes, not the UTF-16 units, so conversion has to come first.
u32 OldCdPool::AddScrambledText(std::u16string_view text, u8 key) {
  const std::string sjis = plat::Utf16ToCp932(text);
  const u32 at = AddU32(static_cast<u32>(sjis.size()) ^ fmtkey::kCdPoolLength);
  for (char c : sjis) bytes.push_back(static_cast<u8>(c) ^ key);
  return at;
}

// Neither a length nor a terminator is added; a caller that needs one must add it separately.
u32 OldCdPool::AddWideText(std::u16string_view text) {
  const u32 at = Size();
  for (char16_t c : text) {
    bytes.push_back(static_cast<u8>(c));
    bytes.push_back(static_cast<u8>(c >> 8));
  }
  return at;
}

namespace {

// Each record becomes exactly 8 bytes: opcode, aux, then the pool offset. The factor 8 used for
// jump and label offsets elsewhere depends on this size.
std::vector<u8> CommandBytes(const std::vector<OldCdRecord>& commands) {
  std::vector<u8> out;
  for (const OldCdRecord& r : commands) {
    const u8 b[8] = {static_cast<u8>(r.opcode),          static_cast<u8>(r.opcode >> 8),
                     static_cast<u8>(r.aux),             static_cast<u8>(r.aux >> 8),
                     static_cast<u8>(r.poolOffset),      static_cast<u8>(r.poolOffset >> 8),
                     static_cast<u8>(r.poolOffset >> 16), static_cast<u8>(r.poolOffset >> 24)};
    out.insert(out.end(), b, b + 8);
  }
  return out;
}

void AppendSection(FixtureImage* image, const char* name, const std::vector<u8>& bytes, bool checked) {
  // An empty section adds nothing to the image, while its size still stands in the header as zero.
  if (bytes.empty()) return;
  const u64 start = image->Append(bytes.data(), bytes.size());
  if (checked) image->CloseBlock(name, start);
}

}  // namespace

// The three header sizes are taken from the section bytes before anything is appended, so they
// don't include what closing a block may add. The sections must follow in the same order as their
// sizes.
FixtureImage BuildCd1File(const Cd1Source& source) {
  FixtureImage image;
  std::vector<u8> jumps;
  for (u32 j : source.jumps)
    for (int i = 0; i < 4; ++i) jumps.push_back(static_cast<u8>(j >> (8 * i)));
  const std::vector<u8> commands = CommandBytes(source.commands);
  const u64 start = image.AppendU32(static_cast<u32>(jumps.size()));
  image.AppendU32(static_cast<u32>(commands.size()));
  image.AppendU32(source.pool.Size());
  image.CloseBlock("header", start);
  AppendSection(&image, "jump", jumps, true);
  AppendSection(&image, "commands", commands, true);
  AppendSection(&image, "pool", source.pool.bytes, true);
  return image;
}

// Names are converted before sorting because the order is that of the stored bytes, not of the
// UTF-16 text. Labels with equal names end up ordered by offset, since the pair compares its
// second member next.
FixtureImage BuildCd2File(const Cd2Source& source, bool checked) {
  std::vector<std::pair<std::string, u32>> labels;
  for (const Cd2LabelSource& l : source.labels) labels.emplace_back(plat::Utf16ToCp932(l.name), l.offset);
  // Unsigned bytes over the shorter length, then the shorter first: exactly
  // std::string's order.
  std::sort(labels.begin(), labels.end());
  std::vector<u8> area;
  for (const auto& [name, offset] : labels) {
    // An entry is offset, name length, then the name unscrambled and without terminator. A
    // three-byte name therefore takes 4 + 4 + 3 = 11 bytes.
    for (u32 v : {offset, static_cast<u32>(name.size())})
      for (int i = 0; i < 4; ++i) area.push_back(static_cast<u8>(v >> (8 * i)));
    area.insert(area.end(), name.begin(), name.end());
  }
  const std::vector<u8> commands = CommandBytes(source.commands);
  // Unlike the first form, the header is never closed as a block, even when checked is set; the
  // flag reaches only the three sections.
  FixtureImage image;
  image.AppendU32(static_cast<u32>(area.size()));
  image.AppendU32(static_cast<u32>(labels.size()));
  image.AppendU32(static_cast<u32>(commands.size()));
  image.AppendU32(source.pool.Size());
  AppendSection(&image, "labels", area, checked);
  AppendSection(&image, "commands", commands, checked);
  AppendSection(&image, "pool", source.pool.bytes, checked);
  return image;
}

// Works in two passes because a marker's table holds jump indices that exist only once the
// alternatives are laid out. For one group with two alternatives, the first holding one line, the
// marker is at 0 and the end record at 8. The first alternative then starts at 16 with its own end
// at 24, so jumps become 16 and 32.
Cd1Source MakeBattleWordSource(const std::vector<BattleWordGroupSource>& groups) {
  Cd1Source s;
  // Markers first (their tables filled in once the alternatives have
  // offsets), then the end record, then each alternative's lines and end.
  std::vector<u32> tables;
  for (const BattleWordGroupSource& g : groups) {
    s.commands.push_back({3, static_cast<u16>(g.alternatives.size()), 0});
    tables.push_back(s.pool.Size());
    // Reserves four zero bytes per alternative now, so that the group's table stays contiguous in
    // the pool before any line data follows.
    for (size_t a = 0; a < g.alternatives.size(); ++a) s.pool.AddU32(0);
  }
  s.commands.push_back({0, 0, 0xFFFFFFFF});
  for (size_t g = 0; g < groups.size(); ++g) {
    // Command g is the marker of group g because the first pass pushed exactly one record per
    // group before the end record.
    s.commands[g].poolOffset = tables[g];
    for (size_t a = 0; a < groups[g].alternatives.size(); ++a) {
      const u32 index = static_cast<u32>(s.jumps.size());
      // The table stores the index into the jump list, not the command offset itself. The pool
      // pointer is fetched anew each time because adding line data can move the vector's storage.
      std::memcpy(s.pool.bytes.data() + tables[g] + 4 * a, &index, 4);
      s.jumps.push_back(static_cast<u32>(s.commands.size() * 8));
      for (const BattleWordLineSource& line : groups[g].alternatives[a]) {
        // A line's pool data is value, a zero word and the text count, followed by its texts. The
        // command points at the value, so the first text begins 12 bytes later.
        const u32 at = s.pool.AddU32(line.value);
        s.pool.AddU32(0);
        s.pool.AddU32(static_cast<u32>(line.texts.size()));
        for (const std::u16string& t : line.texts) s.pool.AddScrambledText(t, fmtkey::kBattleWord);
        s.commands.push_back({1, 0, at});
      }
      s.commands.push_back({0, 0, 0xFFFFFFFF});
    }
  }
  return s;
}

// Jumps were pushed group by group, so the index is a plus the alternatives of all earlier groups.
// With groups of 2 and 3, g = 1 and a = 1 give index 3. The groups must be those the source was
// made from; an index past the whole list throws std::out_of_range.
u32 BattleWordAlternativeOffset(const Cd1Source& source, const std::vector<BattleWordGroupSource>& groups, size_t g,
                                size_t a) {
  size_t index = a;
  for (size_t i = 0; i < g; ++i) index += groups[i].alternatives.size();
  return source.jumps.at(index);
}

namespace {

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading zero, so "010" reads as 8. The
// whole word must be used up, and *out is left alone on failure.
bool ParseU32(const std::string& word, u32* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(word.c_str(), &end, 0);
  if (word.empty() || *end != 0 || v > 0xFFFFFFFFul) return false;
  *out = static_cast<u32>(v);
  return true;
}

}  // namespace

// Lines: "jump RECORD" (first form) or "label NAME RECORD" (second form);
// "op OPCODE AUX [PARAM...]" where a PARAM is a number, "t:TEXT" (scrambled
// with the battle-word key) or "w:TEXT" (UTF-16); "#" starts a comment.
bool ParseOldCdSource(const std::string& text, bool withLabels, Cd1Source* cd1, Cd2Source* cd2, std::string* error) {
  std::istringstream in(text);
  std::string line;
  // Pool and commands are gathered locally and handed over only after the last line parsed,
  // whereas jumps and labels go straight to the output and may remain after a failure. Only the
  // output chosen by withLabels is touched.
  OldCdPool pool;
  std::vector<OldCdRecord> commands;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.empty()) continue;
    auto fail = [&](const char* what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    u32 a = 0, b = 0;
    if (w[0] == "jump" && !withLabels && w.size() == 2 && ParseU32(w[1], &a)) {
      // Sources count records while files hold byte offsets, so "jump 3" is stored as 24.
      cd1->jumps.push_back(a * 8);
    } else if (w[0] == "label" && withLabels && w.size() == 3 && ParseU32(w[2], &a)) {
      cd2->labels.push_back({plat::Utf8ToUtf16(w[1]), a * 8});
    } else if (w[0] == "op" && w.size() >= 3 && ParseU32(w[1], &a) && ParseU32(w[2], &b)) {
      OldCdRecord r{static_cast<u16>(a), static_cast<u16>(b), 0xFFFFFFFF};
      for (size_t i = 3; i < w.size(); ++i) {
        u32 v = 0, at = 0;
        if (w[i].rfind("t:", 0) == 0)
          at = pool.AddScrambledText(plat::Utf8ToUtf16(w[i].substr(2)), fmtkey::kBattleWord);
        else if (w[i].rfind("w:", 0) == 0)
          at = pool.AddWideText(plat::Utf8ToUtf16(w[i].substr(2)));
        else if (ParseU32(w[i], &v))
          at = pool.AddU32(v);
        else
          return fail("bad parameter");
        // The command points at its first parameter only; the others lie directly behind it in the
        // pool. Without parameters the offset stays 0xFFFFFFFF.
        if (i == 3) r.poolOffset = at;
      }
      commands.push_back(r);
    } else {
      return fail("expected jump, label or op");
    }
  }
  if (withLabels) {
    cd2->commands = commands;
    cd2->pool = pool;
  } else {
    cd1->commands = commands;
    cd1->pool = pool;
  }
  return true;
}

// Lines: "group", "alt", "line VALUE TEXT|TEXT|TEXT".
bool ParseBattleWordSource(const std::string& text, std::vector<BattleWordGroupSource>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string head;
    // A comment is recognised only at the first word, so a '#' inside a text is kept.
    if (!(words >> head) || head[0] == '#') continue;
    auto fail = [&](const char* what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (head == "group") {
      out->emplace_back();
    } else if (head == "alt") {
      // Each keyword extends the item opened last, hence the order checks: back() on an empty
      // vector would be undefined. A new group also needs its own "alt" before a line.
      if (out->empty()) return fail("alt before group");
      out->back().alternatives.emplace_back();
    } else if (head == "line") {
      std::string value, rest;
      if (out->empty() || out->back().alternatives.empty()) return fail("line before alt");
      if (!(words >> value)) return fail("line without value");
      BattleWordLineSource l;
      if (!ParseU32(value, &l.value)) return fail("bad value");
      std::getline(words, rest);
      rest.erase(0, rest.find_first_not_of(' '));
      // Empty parts count as texts: "A||B" gives three and "A|" gives two, while nothing after the
      // value gives none. At the last part bar is npos, and the oversized count makes substr run
      // to the end.
      for (size_t start = 0; !rest.empty() && start <= rest.size();) {
        const size_t bar = rest.find('|', start);
        l.texts.push_back(plat::Utf8ToUtf16(rest.substr(start, bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      out->back().alternatives.back().push_back(l);
    } else {
      return fail("expected group, alt or line");
    }
  }
  return true;
}

}  // namespace lwfix
