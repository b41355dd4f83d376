/*
 * Builds scenario and parameter files as flat byte vectors, and reads scenario sources from a
 * line-based text. BuildLegacyScenario appends the fields in file order and stamps the MD5 last,
 * because it covers all the bytes before it. ParseLegacyScenarioSource fills a source that can
 * then be passed to that builder.
 */
#include "lwfixture/lib/scenario/LegacyScenarioWriter.h"

#include <cstring>
#include <sstream>

#include "Lib/app/FormatKeys.h"
#include "Lib/app/MD5.h"
#include "platform/base/Text.h"

namespace lwfix {
namespace {

void Put32(std::vector<u8>* b, u32 v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<u8>(v >> (8 * i)));
}

}  // namespace

std::vector<u8> BuildLegacyScenario(const LegacyScenarioSource& s) {
  std::vector<u8> b(16);
  ComputeNameDigest(s.fileId, s.runKey.c_str(), b.data());
  b.insert(b.end(), s.contentId, s.contentId + 16);
  std::string name = plat::Utf16ToCp932(s.sourceName);
  // Pads or cuts the name to 260 bytes, which keeps the label count at 16 + 16 + 260 = 292. The
  // padding is scrambled too.
  name.resize(260, '\0');
  for (char c : name) b.push_back(static_cast<u8>(c) ^ fmtkey::kSourceName);
  Put32(&b, static_cast<u32>(s.labels.size()));
  // A size in bytes, not a count: each command takes 2 + 2 + 4 + 4 = 12, so three give 36.
  Put32(&b, static_cast<u32>(s.commands.size() * 12));
  Put32(&b, s.third);
  for (const LegacyLabelSource& l : s.labels) {
    Put32(&b, l.a);
    Put32(&b, l.b);
    Put32(&b, l.offset);
  }
  for (const LegacyCommandSource& c : s.commands) {
    b.push_back(static_cast<u8>(c.code));
    b.push_back(static_cast<u8>(c.code >> 8));
    b.push_back(static_cast<u8>(c.word));
    b.push_back(static_cast<u8>(c.word >> 8));
    Put32(&b, c.value);
    Put32(&b, c.paramOffset);
  }
  b.insert(b.end(), s.extra.begin(), s.extra.end());
  // Makes room for the digest, since StampLegacyMd5 overwrites the last 16 bytes and does not grow
  // the vector.
  b.resize(b.size() + 16);
  StampLegacyMd5(&b);
  return b;
}

void StampLegacyMd5(std::vector<u8>* bytes) {
  // Too short to hold a digest; size() - 16 would wrap round.
  if (bytes->size() < 16) return;
  CMD5 md5;
  md5.Init();
  md5.Update(bytes->data(), static_cast<u32>(bytes->size() - 16));
  md5.Final(bytes->data() + bytes->size() - 16);
}

LegacyParamFile::LegacyParamFile(const u8 id[16], std::u16string_view name) {
  bytes_.assign(id, id + 16);
  const std::string sjis = plat::Utf16ToCp932(name);
  Put32(&bytes_, static_cast<u32>(sjis.size()));
  bytes_.insert(bytes_.end(), sjis.begin(), sjis.end());
}

u32 LegacyParamFile::AddChain(const std::vector<std::pair<u32, std::string>>& blocks) {
  // Taken before appending. After a 4-byte name the first chain starts at 16 + 4 + 4 = 24.
  const u32 at = static_cast<u32>(bytes_.size());
  for (const auto& [value, payload] : blocks) {
    Put32(&bytes_, value);
    Put32(&bytes_, static_cast<u32>(payload.size()));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  }
  return at;
}

// Adds to what *out already holds, and entries read before a bad line stay in it.
bool ParseLegacyScenarioSource(const std::string& text, LegacyScenarioSource* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string head;
    if (!(words >> head) || head[0] == '#') continue;
    unsigned long a = 0, b = 0, c = 0;
    if (head == "source") {
      std::string name;
      words >> name;
      out->sourceName = plat::Utf8ToUtf16(name);
    } else if (head == "third" && (words >> a)) {
      out->third = static_cast<u32>(a);
    } else if (head == "label" && (words >> a >> b >> c)) {
      // RECORD is a command index, stored as a byte offset: 3 becomes 36.
      out->labels.push_back({static_cast<u32>(a), static_cast<u32>(b), static_cast<u32>(c * 12)});
    } else if (head == "op" && (words >> a)) {
      if (!(words >> b)) b = 0;
      out->commands.push_back({static_cast<u16>(a), 0, 0, static_cast<u32>(b)});
    } else {
      *error = "line " + std::to_string(number) + ": expected source, third, label or op";
      return false;
    }
  }
  return true;
}

}  // namespace lwfix
