/*
 * Opens one entry of a word archive, runs a stretch of its command records and keeps the resulting
 * lines, each a value with its texts. The public reads all pass through ReadEntry, which loads the
 * whole entry into memory and then either starts at a given offset or lets a group marker choose
 * the start. From there records run up to the next end record, one line slot per record. The steps
 * share the cursor of the command area, so each must leave it where the next one expects it.
 */
#include "Common/ScenarioControl/cdreader/BattleWordReader.h"

#include <cstdlib>
#include <vector>

#include "Common/Utilitys/Utility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "Lib/app/VaunArc.h"

namespace {

constexpr const char16_t* kBattleWordArchive = u"bw.bin";
// Calls may lead to further calls; a chain this deep is a loop.
constexpr int kMaxCallDepth = 8;

HRESULT Broken(const SourcePos* where, const char16_t* what) {
  return TraceLogHr(kHrBrokenData, where, kTraceError, u"error : %s", what);
}

// Used when no random source has been set; std::rand repeats its sequence from run to run unless
// the program seeds it.
u32 DefaultRandom() { return static_cast<u32>(std::rand()); }

}  // namespace

void CBattleWordReader::Clear() {
  start_ = end_ = count_ = 0;
  for (BattleWordLine& line : lines_) line = BattleWordLine{};
}

Result CBattleWordReader::ReadGroupByNumber(u32 entry, u32 group, u32 choice) {
  return ReadEntry(nullptr, entry, true, group, choice);
}
Result CBattleWordReader::ReadGroupByName(const char16_t* entryName, u32 group, u32 choice) {
  if (entryName == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  return ReadEntry(entryName, 0, true, group, choice);
}
Result CBattleWordReader::ReadAtByNumber(u32 entry, u32 offset) { return ReadEntry(nullptr, entry, false, offset, 0); }
Result CBattleWordReader::ReadAtByName(const char16_t* entryName, u32 offset) {
  if (entryName == nullptr) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  return ReadEntry(entryName, 0, false, offset, 0);
}

Result CBattleWordReader::ReadEntry(const char16_t* entryName, u32 entry, bool group, u32 a, u32 b) {
  // Entry numbers count from 1 while the archive index counts from 0; number 0 would wrap to
  // 0xFFFFFFFF in the subtraction below.
  if (entryName == nullptr && entry == 0)
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error : entry numbers start at 1");
  CArchiveReader file;
  const Result opened = entryName ? OpenArchiveEntry(&file, kBattleWordArchive, entryName, nullptr)
                                  : OpenArchiveEntryByIndex(&file, kBattleWordArchive, entry - 1, nullptr);
  if (Failed(opened)) {
    TraceLog(LW_HERE, kTraceError, u"error : open %s : hr=0x%08x", kBattleWordArchive, opened.Code());
    return opened;
  }
  u32 size = 0;
  HRESULT h = file.GetSize32(&size);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // An empty entry is a success without lines, whatever group or offset was asked for, so callers
  // must look at the line count too.
  if (size == 0) {
    Clear();
    return hr::Ok;
  }
  std::vector<u8> bytes(size);
  if (Failed(h = file.Read(bytes.data(), size))) return file.Refused(TraceLogHr(h, LW_HERE, kTraceError, u"error"));
  CCdReader1CRC reader;
  if (Failed(h = reader.LoadFromMemory(bytes.data(), size)))
    return file.Refused(TraceLogHr(h, LW_HERE, kTraceError, u"error : load"));
  // A group past the entry's groups is the caller's mistake; every other
  // refusal is the entry's contents.
  h = group ? ReadGroup(&reader, a, b) : ReadAt(&reader, a);
  return Failed(h) && h != hr::InvalidArg ? file.Refused(h) : Result(h);
}

HRESULT CBattleWordReader::ReadGroup(CCdReader1CRC* file, u32 group, u32 choice) {
  CdCommandArea& area = file->Area();
  area.SetCursor(0);
  // The group markers at the start, then their end record.
  u32 markers = 0;
  // An entry without commands has no current record to look at, so the loop must not start.
  bool ended = area.CommandSize() == 0;
  while (!ended && area.Current().opcode == bwop::Group) {
    ++markers;
    ended = area.Next();
  }
  if (ended || area.Current().opcode != bwop::End)
    return TraceLogHr(hr::FromWin32(13), LW_HERE, kTraceError, u"error : no end after the group markers");
  if (group >= markers) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error : group %u of %u", group, markers);
  // The markers are the first records of the area, so the group number times the record size is
  // the marker's offset.
  const CdRecord marker = area.At(group * kCdRecordSize);
  const u32 m = marker.aux;
  if (m == 0) return Broken(LW_HERE, u"a group without alternatives");
  // A choice counts from 1; 0 or a number past the alternatives means a random pick. With three
  // alternatives, choice 2 gives pick 1, while 0 or 4 draws from 0 to 2. The test for m == 0 above
  // keeps the remainder from dividing by zero.
  const u32 pick = (choice >= 1 && choice - 1 < m) ? choice - 1 : (random_ ? random_() : DefaultRandom()) % m;
  u32 index = 0;
  // The marker points at a table of 32-bit jump indexes in the pool. With pick 2 the index lies 8
  // bytes in, so 12 bytes must remain. The product is formed in 64 bits because a large pick times
  // 4 could wrap and pass the test.
  if (!area.SetPoolCursor(marker.poolOffset) || static_cast<u64>(pick) * 4 + 4 > area.PoolSize() - area.PoolCursor() ||
      !area.SetPoolCursor(area.PoolCursor() + 4 * pick) || !area.ReadPoolU32(&index))
    return Broken(LW_HERE, u"group table outside the pool");
  if (index >= file->JumpCount()) return Broken(LW_HERE, u"jump index past the jump table");
  return ReadAt(file, file->JumpOffset(index));
}

HRESULT CBattleWordReader::ReadAt(CCdReader1CRC* file, u32 offset) {
  CdCommandArea& area = file->Area();
  // Lines of an earlier read last until here: a failure before this point, such as a group out of
  // range, leaves them in place, and a later one leaves none.
  Clear();
  if (area.CommandSize() == 0) return Broken(LW_HERE, u"no commands");
  // An offset at or past the end of the commands falls back to the first record instead of
  // failing.
  if (offset >= area.CommandSize()) offset = 0;
  if (!area.SetCursor(offset)) return Broken(LW_HERE, u"offset between records");
  start_ = offset;
  // The records up to the next end record.
  u32 n = 0;
  // Looks ahead with At, which takes an offset, so the cursor stays on the first record for the
  // run below. The end record is not counted.
  for (u32 at = offset;; at += kCdRecordSize, ++n) {
    if (at >= area.CommandSize()) return TraceLogHr(hr::FromWin32(13), LW_HERE, kTraceError, u"error : no end record");
    if (area.At(at).opcode == bwop::End) break;
  }
  // Must come before the run, which writes one element of lines_ for each record counted.
  if (n > kBattleWordSlots) return Broken(LW_HERE, u"more lines than the reader holds");
  for (u32 i = 0; i < n; ++i) {
    HRESULT h = RunRecord(file, &lines_[i], 0);
    if (Failed(h)) {
      Clear();
      return h;
    }
    // RunRecord returns with the cursor on the record it was given, even after a call, so one step
    // reaches the next line's record.
    area.Next();
  }
  area.Next();  // past the end record
  end_ = area.Cursor();
  count_ = n;
  return hr::Ok;
}

HRESULT CBattleWordReader::RunRecord(CCdReader1CRC* file, BattleWordLine* line, int depth) {
  CdCommandArea& area = file->Area();
  const CdRecord record = area.Current();
  switch (record.opcode) {
    // The line stays blank but the record has still used its slot, so line i always belongs to the
    // i-th record from the start.
    case bwop::End:
    case bwop::Group:
    case bwop::Nothing:
      return hr::Ok;
    case bwop::Word:
    case bwop::WordAlt:
      return ReadWordLine(file, record, line);
    // A call fills the caller's line from the single record at its target. A jump index past the
    // table, or a call to itself, leaves the line blank and succeeds.
    case bwop::Call: {
      if (record.aux >= file->JumpCount()) return hr::Ok;
      // Depth starts at 0, so eight nested calls are followed and a ninth is refused.
      if (depth >= kMaxCallDepth) return Broken(LW_HERE, u"calls that do not end");
      const u32 back = area.Cursor();
      const u32 target = file->JumpOffset(record.aux);
      HRESULT h = hr::Ok;
      if (target != back) {
        area.SetCursor(target);
        h = RunRecord(file, line, depth + 1);
      }
      // Put back on failure as well as success, since callers go on from their own record.
      area.SetCursor(back);
      return h;
    }
    default:
      return Broken(LW_HERE, u"unknown opcode");
  }
}

// The parameters are three 32-bit numbers, of which the second is skipped, followed directly by
// the texts one after another; reading them in order moves the pool cursor along.
HRESULT CBattleWordReader::ReadWordLine(CCdReader1CRC* file, const CdRecord& record, BattleWordLine* line) {
  CdCommandArea& area = file->Area();
  u32 value = 0, unused = 0, n = 0;
  if (record.poolOffset == kCdNoParameters || !area.SetPoolCursor(record.poolOffset) || !area.ReadPoolU32(&value) ||
      !area.ReadPoolU32(&unused) || !area.ReadPoolU32(&n))
    return Broken(LW_HERE, u"word line parameters outside the pool");
  // The count comes from the entry and bounds the writes to the line's text slots, so it is
  // checked before the line is touched.
  if (n > kBattleWordSlots) return Broken(LW_HERE, u"more texts than the line holds");
  *line = BattleWordLine{};
  line->value = value;
  line->textCount = n;
  for (u32 t = 0; t < n; ++t) {
    // Set anew for each text, because the call takes the slot's room in this variable and hands a
    // length back in it.
    int capacity = static_cast<int>(kBattleWordTextUnits);
    HRESULT h = area.ReadScrambledText(line->text[t], &capacity, fmtkey::kBattleWord);
    // Changed to the broken-data code because ReadEntry takes InvalidArg to mean a wrong group
    // number from the caller.
    if (h == hr::InvalidArg) return Broken(LW_HERE, u"a text longer than its slot");
    if (Failed(h)) return h;
    // The returned length counts one unit more than is kept here: 6 becomes 5, and 0 stays 0
    // instead of wrapping.
    line->textLength[t] = capacity > 0 ? static_cast<u32>(capacity - 1) : 0;
  }
  return hr::Ok;
}
