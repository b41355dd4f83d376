#pragma once
// Battle words: groups of short texts in older compiled-data files (the
// entries of the archive "bw.bin"). The command area starts with one group
// marker per group (opcode 3; aux = number of alternatives; its pool
// parameters a table of jump indexes, one per alternative) and an end
// record; an alternative is a run of up to three word lines ended by an end
// record. A word line's parameters are {u32 value; u32 unused; u32 text
// count n; n scrambled texts}.
//
// The reader holds three lines of three texts: a group of more lines, a
// line of more texts, an unknown opcode or a call chain that does not end is
// refused as broken data rather than written past the slots.
#include "Common/ScenarioControl/cdreader/CdReader1CRC.h"
#include "Lib/app/Result.h"

constexpr u32 kBattleWordSlots = 3;
constexpr u32 kBattleWordTextUnits = 45;  // with the terminator

namespace bwop {
constexpr u16 End = 0;
constexpr u16 Word = 1;
constexpr u16 WordAlt = 2;
constexpr u16 Group = 3;
constexpr u16 Call = 4;
constexpr u16 Nothing = 5;
}  // namespace bwop

struct BattleWordLine {
  u32 value = 0;
  u32 zero = 0;
  u32 textCount = 0;
  u32 textLength[kBattleWordSlots] = {};
  char16_t text[kBattleWordSlots][kBattleWordTextUnits] = {};
};

// The source of the random alternative (tests install their own).
using BattleWordRandom = u32 (*)();

class CBattleWordReader {
 public:
  CBattleWordReader() = default;
  virtual ~CBattleWordReader() = default;

  // An entry of the archive that does not read fails naming it with what
  // ails it; a group past its groups is the caller's E_INVALIDARG.
  Result ReadGroupByNumber(u32 entry, u32 group, u32 choice);  // entry numbers start at 1
  Result ReadGroupByName(const char16_t* entryName, u32 group, u32 choice);
  Result ReadAtByNumber(u32 entry, u32 offset);
  Result ReadAtByName(const char16_t* entryName, u32 offset);
  void Clear();

  // The same on a file already loaded. `choice` 1 … m takes that
  // alternative; 0 or one past the number takes a random one.
  HRESULT ReadGroup(CCdReader1CRC* file, u32 group, u32 choice);
  HRESULT ReadAt(CCdReader1CRC* file, u32 offset);

  void SetRandom(BattleWordRandom random) { random_ = random; }

  u32 StartOffset() const { return start_; }
  u32 EndOffset() const { return end_; }
  u32 LineCount() const { return count_; }
  const BattleWordLine& Line(u32 i) const { return lines_[i < kBattleWordSlots ? i : 0]; }

 private:
  // Opens the entry (by number when `entryName` is null) and reads it.
  Result ReadEntry(const char16_t* entryName, u32 entry, bool group, u32 a, u32 b);
  HRESULT RunRecord(CCdReader1CRC* file, BattleWordLine* line, int depth);
  HRESULT ReadWordLine(CCdReader1CRC* file, const CdRecord& record, BattleWordLine* line);

  u32 start_ = 0;
  u32 end_ = 0;
  u32 count_ = 0;
  BattleWordLine lines_[kBattleWordSlots];
  BattleWordRandom random_ = nullptr;
};
