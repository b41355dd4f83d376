#pragma once
// Writers of the older compiled-data files: the CRC-checked data file with a
// jump table, its battle-word form, and the older compiled scenario with a
// sorted label table (checked or plain).
//
// Images name their blocks for the knobs of FixtureImage: "header", "jump",
// "commands", "pool" (the first form; an empty section has no block) and
// "labels", "commands", "pool" (the checked second form). Field offsets are
// in cdfield.
#include <string>
#include <string_view>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"

namespace lwfix {

namespace cdfield {
constexpr u64 kCd1JumpSize = 0;  // header: u32 s1, s2, s3
constexpr u64 kCd1CommandSize = 4;
constexpr u64 kCd1PoolSize = 8;
constexpr u64 kCd2LabelSize = 0;  // header: u32 h0, N, h2, h3 (no trailer)
constexpr u64 kCd2LabelCount = 4;
constexpr u64 kCd2CommandSize = 8;
constexpr u64 kCd2PoolSize = 12;
}  // namespace cdfield

struct OldCdRecord {
  u16 opcode = 0;
  u16 aux = 0;
  u32 poolOffset = 0xFFFFFFFF;
};

// A pool under construction; each Add answers the offset of what it added.
class OldCdPool {
 public:
  u32 AddU32(u32 v);
  // {u32 length ^ pool length key; code page 932 bytes ^ key}
  u32 AddScrambledText(std::u16string_view text, u8 key);
  u32 AddWideText(std::u16string_view text);  // UTF-16 units, no length
  u32 Size() const { return static_cast<u32>(bytes.size()); }
  std::vector<u8> bytes;
};

struct Cd1Source {
  std::vector<u32> jumps;  // command-area offsets
  std::vector<OldCdRecord> commands;
  OldCdPool pool;
};
FixtureImage BuildCd1File(const Cd1Source& source);

struct Cd2LabelSource {
  std::u16string name;  // written as code page 932; the writer sorts the table
  u32 offset = 0;
};
struct Cd2Source {
  std::vector<Cd2LabelSource> labels;
  std::vector<OldCdRecord> commands;
  OldCdPool pool;
};
FixtureImage BuildCd2File(const Cd2Source& source, bool checked);

// Battle words: groups of alternatives of up to three lines of texts. The
// writer does not stop at three, so that tests can write what the reader
// must refuse.
struct BattleWordLineSource {
  u32 value = 0;
  std::vector<std::u16string> texts;
};
using BattleWordAlternative = std::vector<BattleWordLineSource>;
struct BattleWordGroupSource {
  std::vector<BattleWordAlternative> alternatives;
};
Cd1Source MakeBattleWordSource(const std::vector<BattleWordGroupSource>& groups);
// Command-area offset of alternative `a` of group `g` in the made source.
u32 BattleWordAlternativeOffset(const Cd1Source& source, const std::vector<BattleWordGroupSource>& groups, size_t g,
                                size_t a);

// Text sources of the command-line rows (see Commands.h); false with *error.
bool ParseOldCdSource(const std::string& text, bool withLabels, Cd1Source* cd1, Cd2Source* cd2, std::string* error);
bool ParseBattleWordSource(const std::string& text, std::vector<BattleWordGroupSource>* out, std::string* error);

}  // namespace lwfix
