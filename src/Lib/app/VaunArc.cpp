/*
 * Opens entries of an archive, kept in one file or split into an index and volumes, and hands back
 * a file handle placed at the entry's content. The path runs from the "ARCC" chunk and the header
 * to a name or number index, whose slot leads through a name record and an address slot to the
 * entry's "FILE" chunk. Order matters: a header read leaves the file at the name index, and both
 * lookups start from that position. Failures travel up as kArc codes. Calls share a mutex-guarded
 * table of how name indexes are sorted. CXarxContentInfo instead reads the whole listing once and
 * answers from memory.
 */
#include "Lib/app/VaunArc.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/posix/FileSystem.h"

namespace {

// Archives state positions as u64, but a seek takes an i64. A value such as 0x8000000000000000
// would turn negative in the cast, so positions are held against this limit first.
constexpr i64 kMaxSeekPosition = 0x7FFFFFFFFFFFFFFFll;

// Hands the code back unchanged, so a failure can be logged and returned in one statement at the
// place where it is found.
u32 Fail(const SourcePos* where, u32 code) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// A layer that passes a failure upwards names its code.
u32 Pass(const SourcePos* where, u32 code) {
  TraceLog(where, kTraceError, u"xr=%u", code);
  return code;
}

// Reads the fields of one checked block with the CRC running along.
class BlockReader {
 public:
  explicit BlockReader(plat::FileHandle file) : file_(file) {}
  // One reader serves several blocks in a row. Each block has its own CRC, so the sum must go back
  // to 0 before the next one starts, or the bytes of the block before would count towards it.
  void Restart() { crc_ = 0; }
  bool Bytes(void* p, u32 n) {
    if (ReadFileCrc16(file_, p, n, &crc_)) return true;
    // The last error is looked at right away, because a later system call may replace it before
    // Failure() is asked.
    endedEarly_ = plat::GetLastError() == win32err::HandleEof;
    return false;
  }
  // The code of the read that failed: an archive that ends before the block
  // it states is of no valid form (broken data); only a read the system
  // refused is a failed read.
  u32 Failure() const { return endedEarly_ ? kArcBadType : kArcReadFailed; }
  // Numbers are stored low byte first: the bytes 34 12 give 0x1234. *v is left alone when the read
  // fails.
  bool U16(u16* v) {
    u8 b[2];
    if (!Bytes(b, 2)) return false;
    *v = static_cast<u16>(b[0] | (b[1] << 8));
    return true;
  }
  // The casts come before the shifts: a byte of 0x80 or more shifted by 24 as a plain int would
  // run into the sign bit.
  bool U32(u32* v) {
    u8 b[4];
    if (!Bytes(b, 4)) return false;
    *v = static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8) | (static_cast<u32>(b[2]) << 16) |
         (static_cast<u32>(b[3]) << 24);
    return true;
  }
  // The low half is stored first. Both halves go through the same CRC, so this counts as eight
  // bytes of the block.
  bool U64(u64* v) {
    u32 lo = 0, hi = 0;
    if (!U32(&lo) || !U32(&hi)) return false;
    *v = (static_cast<u64>(hi) << 32) | lo;
    return true;
  }
  // The return value speaks only of the read. A wrong tag still returns true with *matches false,
  // which lets the caller choose between kArcBadType and kArcBadValue.
  bool Tag(const char (&expected)[4], bool* matches) {
    char t[4];
    if (!Bytes(t, 4)) return false;
    *matches = std::memcmp(t, expected, 4) == 0;
    return true;
  }
  // The trailer closes the block: kArcOk, Failure() or kArcBadCrc.
  u32 Trailer() {
    // The stored CRC is read through Bytes, so it enters the running sum too. Crc16Checks then
    // judges the sum over data and stored CRC together, with no separate comparison.
    u8 b[2];
    if (!Bytes(b, 2)) return Failure();
    return Crc16Checks(crc_) ? kArcOk : kArcBadCrc;
  }

 private:
  plat::FileHandle file_;
  u16 crc_ = 0;
  // Set anew by each failed read and meaningful only after one. Restart() leaves it alone.
  bool endedEarly_ = false;
};

u32 SeekTo(plat::FileHandle file, u64 position) {
  // The range test stands first so that the cast in the second half is never made with a value
  // that does not fit.
  if (position > static_cast<u64>(kMaxSeekPosition) ||
      !plat::SetFilePointer(file, static_cast<i64>(position), plat::kSeekBegin, nullptr)) {
    // No system call has failed in this case, so an error is set by hand. Otherwise the log below
    // would show whatever error was left over.
    if (position > static_cast<u64>(kMaxSeekPosition)) plat::SetLastError(win32err::NegativeSeek);
    LogHResultError(LW_HERE, plat::HResultFromLastError());
    return kArcSeekFailed;
  }
  return kArcOk;
}

// A seek by 0 from the current place moves nothing and reports where the file stands.
u32 Tell(plat::FileHandle file, u64* position) {
  i64 p = 0;
  if (!plat::SetFilePointer(file, 0, plat::kSeekCurrent, &p)) {
    LogHResultError(LW_HERE, plat::HResultFromLastError());
    return kArcSeekFailed;
  }
  *position = static_cast<u64>(p);
  return kArcOk;
}

// A failed size query is reported as kArcSeekFailed as well. Callers cannot tell it from a failed
// seek.
u32 SizeOf(plat::FileHandle file, u64* size) {
  i64 s = 0;
  if (!plat::GetFileSize(file, &s)) {
    LogHResultError(LW_HERE, plat::HResultFromLastError());
    return kArcSeekFailed;
  }
  *size = static_cast<u64>(s);
  return kArcOk;
}

// Resetting the handle makes a second call harmless. Exit paths lean on this: FindInSplit closes
// the index file early, and ArchiveOpenEntry calls this again on the same variable.
void CloseIfValid(plat::FileHandle* file) {
  if (*file != plat::kInvalidFile) plat::CloseFile(*file);
  *file = plat::kInvalidFile;
}

// Copies a terminated text into a fixed buffer, cut to cap - 1 units.
void CopyCut(char16_t* out, size_t cap, std::u16string_view text) {
  // cap must be at least 1, as the terminator takes one unit. With cap 4, "abcdef" becomes "abc"
  // and a zero.
  const size_t n = std::min(text.size(), cap - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

// A null pointer gives an empty view, so the helpers that go through View accept null as empty
// text.
std::u16string_view View(const char16_t* s) { return s ? std::u16string_view(s, plat::StrLen16(s)) : std::u16string_view(); }

// Stored names: unscrambled, converted from code page 932, cut to 260 units.
void DecodeName(u8* bytes, u32 n, char16_t* out) {
  // The scrambling is an XOR, so applying it once more restores the bytes. This happens in place:
  // the caller's buffer holds the plain name afterwards.
  ArchiveScrambleName(bytes, n);
  CopyCut(out, kArcPathUnits, plat::Cp932ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), n)));
}

// A split archive's base name and extension become a file name in the index's
// folder: they must not climb out of it or name another folder.
bool IsPlainFileNamePart(std::u16string_view s) {
  // An empty part passes, since a split archive may have no extension. The two dot names are
  // refused because they mean folders.
  if (s == u"." || s == u"..") return false;
  for (char16_t c : s) {
    // Both slash kinds and the colon are refused whatever the platform, along with control
    // characters.
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
  }
  return true;
}

u32 OpenForReading(const char16_t* path, plat::FileHandle* out) {
  if (!plat::OpenFile(View(path), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting, out)) {
    // The system's last error must still be the one from OpenFile here, so nothing may be called
    // in between.
    return ArchiveErrorFromWin32(plat::GetLastError());
  }
  return kArcOk;
}

// A volume lies beside its index: a link at a volume's name is followed only
// to a place inside the index's own folder (which may itself be a link).
u32 OpenVolumeFile(const char16_t* volumePath, const char16_t* indexPath, plat::FileHandle* out) {
  const std::u16string_view index = View(indexPath);
  const size_t cut = index.find_last_of(u"\\/");
  // The cut keeps the separator: "data\main.x" gives "data\". An index path without a separator
  // gives an empty folder.
  const std::u16string_view folder = cut == std::u16string_view::npos ? std::u16string_view() : index.substr(0, cut + 1);
  if (!plat::OpenFileWithin(folder, View(volumePath), plat::kAccessRead, plat::kShareRead,
                            plat::FileDisposition::OpenExisting, out)) {
    return ArchiveErrorFromWin32(plat::GetLastError());
  }
  return kArcOk;
}

// The header chunk without the kind's own part.
u32 ReadHeaderFields(plat::FileHandle file, ArchiveHeaderInfo* header) {
  BlockReader r(file);
  u16 marker = 0;
  if (!r.U16(&marker)) return Fail(LW_HERE, r.Failure());
  // The marker opens the header block as well as index slots, name records and address slots. A
  // mismatch means the position does not lead to such a block.
  if (marker != kArcRecordMarker) return Fail(LW_HERE, kArcBadValue);
  u32 flags = 0, count = 0;
  // All four words are read for every kind, because the block's CRC covers them. Only a split
  // index uses two of them.
  u32 words[4] = {};
  if (!r.U32(&flags) || !r.U32(&count)) return Fail(LW_HERE, r.Failure());
  // An archive without entries is refused, so the code after the header can count on at least one.
  if (count == 0) return Fail(LW_HERE, kArcBadValue);
  for (u32& w : words) {
    if (!r.U32(&w)) return Fail(LW_HERE, r.Failure());
  }
  // The caller's header is written only after the CRC has passed. Up to here a failure leaves it
  // untouched.
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  *header = ArchiveHeaderInfo{};
  header->flags = flags;
  header->entryCount = count;
  // A split index states its address table here, low word first: low 0x10 and high 1 give
  // 0x100000010. A single archive states it in the name chunk that follows, and a volume has it at
  // a fixed place.
  if ((flags & kArcKindMask) == kArcKindSplitIndex) {
    header->addressTablePosition =
        (static_cast<u64>(words[kArcSplitAddressWord + 1]) << 32) | words[kArcSplitAddressWord];
  }
  return kArcOk;
}

// For a single archive this chunk carries no name, only the position of the address table. It must
// be read directly after the header fields, and leaves the file at the name index.
u32 ReadSingleNameChunk(plat::FileHandle file, ArchiveHeaderInfo* header) {
  BlockReader r(file);
  bool ok = false;
  if (!r.Tag(kArcTagName, &ok)) return Fail(LW_HERE, r.Failure());
  if (!ok) return Fail(LW_HERE, kArcBadValue);
  u64 position = 0;
  if (!r.U64(&position)) return Fail(LW_HERE, r.Failure());
  // A set top bit would make the position negative as a seek target. A high half of 0x80000000 is
  // refused, 0x7FFFFFFF is let through.
  if (static_cast<i32>(position >> 32) < 0) return Fail(LW_HERE, kArcBadValue);
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  header->addressTablePosition = position;
  return kArcOk;
}

// Two checked blocks follow each other: first the lengths and the digit count, then the bytes of
// both names. Volume names are later built from these parts.
u32 ReadSplitNameChunk(plat::FileHandle file, ArchiveHeaderInfo* header) {
  BlockReader r(file);
  bool ok = false;
  if (!r.Tag(kArcTagName, &ok)) return Fail(LW_HERE, r.Failure());
  if (!ok) return Fail(LW_HERE, kArcBadValue);
  u16 baseLength = 0, extensionLength = 0, digits = 0;
  if (!r.U16(&baseLength) || !r.U16(&extensionLength) || !r.U16(&digits)) return Fail(LW_HERE, r.Failure());
  // The lengths size the read into a buffer of 2 * kArcNameMax bytes, so they must be limited
  // before that read.
  if (baseLength > kArcNameMax || extensionLength > kArcNameMax || digits > kArcDigitsMax) {
    return Fail(LW_HERE, kArcBadValue);
  }
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  // The name bytes form a block with a CRC of their own.
  r.Restart();
  u8 bytes[2 * kArcNameMax];
  // Base name and extension lie back to back, without a terminator or gap. The length of the first
  // is the offset of the second.
  if (!r.Bytes(bytes, baseLength + extensionLength)) return Fail(LW_HERE, r.Failure());
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  DecodeName(bytes, baseLength, header->baseName);
  DecodeName(bytes + baseLength, extensionLength, header->extension);
  header->digits = digits;
  // The test needs the decoded text. In the stored, scrambled bytes a separator would not look
  // like one.
  if (!IsPlainFileNamePart(View(header->baseName)) || !IsPlainFileNamePart(View(header->extension))) {
    return Fail(LW_HERE, kArcBadValue);
  }
  // This position came from the header words in ReadHeaderFields, which did not test its sign. The
  // rule is the same as for a single archive.
  if (static_cast<i32>(header->addressTablePosition >> 32) < 0) return Fail(LW_HERE, kArcBadValue);
  return kArcOk;
}

// The index tables of n entries, or a volume's address stretch, must lie
// inside the file; this bounds every count taken from the header.
u32 CheckCountAgainstFile(plat::FileHandle file, const ArchiveHeaderInfo& header) {
  // Measures from the current position, so it must run while the file still stands directly behind
  // the header chunks.
  u64 size = 0, position = 0;
  if (u32 e = SizeOf(file, &size); e != kArcOk) return e;
  if (u32 e = Tell(file, &position); e != kArcOk) return e;
  // Widened to u64 so that the products below cannot wrap for a count near the u32 limit.
  const u64 n = header.entryCount;
  const u64 needed = (header.flags & kArcKindMask) == kArcKindVolume
                         ? ArchiveAddressTableSize(n)
                         : 2 * u64{ArchiveIndexTableSize(0)} + 2 * kArcIndexSlotSize * n;
  // The first test guards the subtraction, which is unsigned and would wrap to a huge value if the
  // position lay past the end.
  if (position > size || size - position < needed) return Fail(LW_HERE, kArcBadValue);
  return kArcOk;
}

// Whether a failure to read an entry's own part says that part is not what
// the index states (the entry's fault), rather than that the system refused
// the read (the archive file's).
bool IsEntryDataFault(u32 code) { return code == kArcBadType || code == kArcBadValue || code == kArcBadCrc; }

// A failure of the entry `record` names: its own part lies.
u32 EntryFault(u32 code, const ArchiveIndexRecord& record, ArchiveEntryInfo* outInfo) {
  // Other codes, such as kArcReadFailed, leave faultEntry as it was. The code itself comes back
  // unchanged, so the call can wrap a return value.
  if (outInfo && IsEntryDataFault(code)) CopyCut(outInfo->faultEntry, kArcPathUnits, View(record.name));
  return code;
}

// Checks the entry's "FILE" chunk and fills outInfo, except for its path, which the callers set.
// The file is left behind the chunk. For an entry in a volume, filePosition must already be the
// place in the volume.
u32 FillFileChunk(plat::FileHandle file, const ArchiveIndexRecord& record, u64 filePosition, i32 entryNumber,
                  ArchiveEntryInfo* outInfo) {
  // A place no file can reach is the entry's, as one past this file's end.
  if (filePosition > static_cast<u64>(kMaxSeekPosition)) return EntryFault(Fail(LW_HERE, kArcBadValue), record, outInfo);
  // A refused seek or size query names no entry, because it says nothing about what the index
  // states.
  if (u32 e = SeekTo(file, filePosition); e != kArcOk) return e;
  u32 word = 0, size = 0;
  SystemTime time;
  if (u32 e = ArchiveReadFileChunk(file, &word, &time, &size); e != kArcOk)
    return EntryFault(Pass(LW_HERE, e), record, outInfo);
  // The content must be there: an archive that ends inside it is broken, and
  // a caller reading it would otherwise stop short.
  u64 fileSize = 0;
  if (u32 e = SizeOf(file, &fileSize); e != kArcOk) return e;
  // Cannot wrap: filePosition is at most the i64 limit, and the chunk size is small beside the
  // rest of the u64 range.
  const u64 contentPosition = filePosition + kArcFileChunkSize;
  // Compares with the room left instead of adding the size. With a file of 1000 bytes and content
  // at 900, a size of 100 fits and 101 does not.
  if (contentPosition > fileSize || fileSize - contentPosition < size)
    return EntryFault(Fail(LW_HERE, kArcBadType), record, outInfo);
  // Filled only after the checks have passed, so a failing entry leaves no half-written
  // description apart from faultEntry.
  if (outInfo) {
    outInfo->entryNumber = entryNumber;
    CopyCut(outInfo->name, kArcPathUnits, View(record.name));
    outInfo->contentPosition = contentPosition;
    outInfo->contentSize = size;
    outInfo->fileWord = word;
    outInfo->time = time;
  }
  return kArcOk;
}

// Steps 1 and 2 shared by single archives and split indexes: the record of the
// entry, looked up by name or by number, and its entry number.
u32 LookupRecord(plat::FileHandle file, const ArchiveHeaderInfo& header, const char16_t* entryName,
                 u32 entryNumber, bool byName, bool resolveEntryNumber, ArchiveIndexRecord* record,
                 i32* outEntryNumber) {
  // The file must stand at the name index's tag on entry. The place is kept because the lookups
  // below move away from it.
  u64 start = 0;
  if (u32 e = Tell(file, &start); e != kArcOk) return e;
  if (!byName) {
    // ArchiveLookupIndex takes the wanted number from the record itself and fills the rest of it.
    record->entryNumber = entryNumber;
    u32 namePosition = 0;
    if (u32 e = ArchiveLookupIndex(file, header, record, &namePosition, true); e != kArcOk) return Pass(LW_HERE, e);
    *outEntryNumber = static_cast<i32>(entryNumber);
    return kArcOk;
  }
  // The wanted name travels in the record. A successful lookup replaces it with the name as
  // stored, which may differ in case.
  CopyCut(record->name, kArcPathUnits, View(entryName));
  u32 found = 0;
  if (u32 e = ArchiveLookupName(file, header, record, &found); e != kArcOk) {
    // A missing name is an ordinary answer and goes up without a log line. Anything else is a
    // fault and is logged.
    return e == kArcNotFound ? e : Pass(LW_HERE, e);
  }
  *outEntryNumber = -1;
  // The number stays -1 when it is not asked for, which spares the scan below.
  if (!resolveEntryNumber) return kArcOk;
  // The name index does not hold entry numbers. Both indexes point to the same name records, so
  // the number is the slot of the number index with the same name position. If the name was found
  // at 5000 and number slot 3 also says 5000, the entry is number 3.
  for (u32 i = 0; i < header.entryCount; ++i) {
    // ArchiveLookupIndex works from the current position and leaves the file elsewhere, so each
    // round must go back to the start.
    if (u32 e = SeekTo(file, start); e != kArcOk) return e;
    ArchiveIndexRecord probe;
    probe.entryNumber = i;
    u32 namePosition = 0;
    // Without the record only the slot is read, which is enough for the comparison and saves the
    // reads of name and address.
    if (u32 e = ArchiveLookupIndex(file, header, &probe, &namePosition, false); e != kArcOk) return Pass(LW_HERE, e);
    // If no slot matches, the number stays -1 and the lookup still succeeds.
    if (namePosition == found) {
      *outEntryNumber = static_cast<i32>(i);
      break;
    }
  }
  return kArcOk;
}

// Whether the last entry of a single archive -- the one whose "FILE" chunk
// lies last before the file's end, by the places its index gives -- is
// whole. An archive cut short loses its last entries; one of them running
// past the end is then the archive's loss, not a lie of that entry's index.
// False too when the index does not read whole. `tablesStart` is where the
// name index's tag lies.
bool LastEntryIsWhole(plat::FileHandle file, const ArchiveHeaderInfo& header, u64 tablesStart) {
  u64 size = 0;
  if (SizeOf(file, &size) != kArcOk) return false;
  // ArchiveIndexTableSize counts the name index with its tag, so this lands on the number index's
  // tag. Adding the tag's size gives the first slot, the table start that ArchiveReadIndexRecord
  // expects.
  const u64 numberTable = tablesStart + ArchiveIndexTableSize(header.entryCount) + sizeof(kArcTagEidx);
  bool any = false;
  u64 last = 0;
  for (u32 i = 0; i < header.entryCount; ++i) {
    ArchiveIndexRecord record;
    if (ArchiveReadIndexRecord(file, numberTable, header.addressTablePosition, i, &record, nullptr) != kArcOk)
      return false;
    // Entries that claim to start at or past the end are passed over. `any` is needed because 0 in
    // `last` does not tell whether an entry was found.
    if (record.filePosition < size && (!any || record.filePosition > last)) {
      last = record.filePosition;
      any = true;
    }
  }
  u32 contentSize = 0;
  if (!any || SeekTo(file, last) != kArcOk || ArchiveReadFileChunk(file, nullptr, nullptr, &contentSize) != kArcOk)
    return false;
  // last is below size, so the subtraction cannot wrap. The sum is made in u64 because a content
  // size near the u32 limit plus the chunk would not fit 32 bits.
  return size - last >= u64{kArcFileChunkSize} + contentSize;
}

u32 FindInSingle(plat::FileHandle file, const char16_t* entryName, u32 entryNumber, bool byName,
                 const ArchiveHeaderInfo& header, ArchiveEntryInfo* outInfo, bool resolveEntryNumber) {
  // Taken before the lookup moves the file. LastEntryIsWhole needs it afterwards.
  u64 tablesStart = 0;
  if (u32 e = Tell(file, &tablesStart); e != kArcOk) return e;
  ArchiveIndexRecord record;
  i32 number = -1;
  // The entry number is searched for only when there is an outInfo to put it in.
  if (u32 e = LookupRecord(file, header, entryName, entryNumber, byName, resolveEntryNumber && outInfo, &record,
                           &number);
      e != kArcOk) {
    return e;
  }
  // A single archive's address slot already holds the place in this file, so it is used as it
  // stands.
  const u32 e = FillFileChunk(file, record, record.filePosition, number, outInfo);
  // Past the end (kArcBadType): the entry's own lie only while the archive
  // still ends where its last entry does.
  if (e == kArcBadType && outInfo && outInfo->faultEntry[0] && !LastEntryIsWhole(file, header, tablesStart))
    outInfo->faultEntry[0] = 0;
  return e;
}

// Opens one volume of a split archive and checks that it is one. outFile is set only on success,
// and the caller then owns the handle. volumePath must hold kArcPathUnits units and is written
// before the file is opened.
u32 OpenVolume(const ArchiveHeaderInfo& indexHeader, u16 volume, const char16_t* indexPath,
               plat::FileHandle* outFile, ArchiveHeaderInfo* volumeHeader, char16_t* volumePath) {
  if (!ArchiveVolumeFileName(volumePath, indexHeader.baseName, indexHeader.extension, indexHeader.digits, volume,
                             indexPath)) {
    return Fail(LW_HERE, kArcBadValue);
  }
  plat::FileHandle file = plat::kInvalidFile;
  if (u32 e = OpenVolumeFile(volumePath, indexPath, &file); e != kArcOk) {
    LogHResultError(LW_HERE, hr::FromWin32(plat::GetLastError()));
    return e;
  }
  u32 version = 0;
  // Each step runs only if those before it succeeded, because each reads on from where the last
  // one stopped. A failure falls through to one place that closes the file.
  u32 e = ArchiveReadArccChunk(file, &version);
  if (e == kArcOk && version != kArcVersion) e = Fail(LW_HERE, kArcBadVersion);
  if (e == kArcOk) e = ReadHeaderFields(file, volumeHeader);
  if (e == kArcOk) {
    const u32 kind = volumeHeader->flags & kArcKindMask;
    // A known kind in the wrong role is a wrong type, while an unknown kind is a wrong value.
    // ArchiveOpenEntry makes the same distinction.
    if (kind == kArcKindSingle || kind == kArcKindSplitIndex) {
      e = Fail(LW_HERE, kArcBadType);
    } else if (kind != kArcKindVolume) {
      e = Fail(LW_HERE, kArcBadValue);
    }
  }
  if (e == kArcOk) {
    // ReadHeaderFields gives a volume no address table position, since that table follows the
    // chunks at a fixed offset.
    volumeHeader->addressTablePosition = kArcVolumeChunksSize;
    e = CheckCountAgainstFile(file, *volumeHeader);
  }
  if (e != kArcOk) {
    CloseIfValid(&file);
    return e;
  }
  *outFile = file;
  return kArcOk;
}

// Looks the entry up in the index, then continues in the volume its record names. On success
// outVolume receives the handle, which the caller must close.
u32 FindInSplit(plat::FileHandle* indexFile, const char16_t* indexPath, const char16_t* entryName, u32 entryNumber,
                bool byName, const ArchiveHeaderInfo& header, ArchiveEntryInfo* outInfo, bool resolveEntryNumber,
                plat::FileHandle* outVolume) {
  ArchiveIndexRecord record;
  i32 number = -1;
  if (u32 e = LookupRecord(*indexFile, header, entryName, entryNumber, byName, resolveEntryNumber && outInfo,
                           &record, &number);
      e != kArcOk) {
    return e;
  }
  // The index is no longer needed. It is closed through the caller's pointer, which also marks the
  // caller's handle invalid and prevents a second close.
  CloseIfValid(indexFile);
  plat::FileHandle volume = plat::kInvalidFile;
  ArchiveHeaderInfo volumeHeader;
  char16_t volumePath[kArcPathUnits] = {};
  if (u32 e = OpenVolume(header, record.volume, indexPath, &volume, &volumeHeader, volumePath); e != kArcOk) {
    return Pass(LW_HERE, e);
  }
  // Positions this large cannot be in a file and would wrap below.
  if (record.filePosition > static_cast<u64>(kMaxSeekPosition) / 2) {
    CloseIfValid(&volume);
    return EntryFault(Fail(LW_HERE, kArcBadValue), record, outInfo);
  }
  // The index states positions that do not yet count the volume's own leading part. Its length
  // depends on the volume's entry count, so the volume's header must have been read by now.
  const u64 position = ArchiveVolumeFilePosition(record.filePosition, volumeHeader.entryCount);
  if (u32 e = FillFileChunk(volume, record, position, number, outInfo); e != kArcOk) {
    CloseIfValid(&volume);
    return e;
  }
  // The path reported is that of the volume, as the content position refers to that file and not
  // to the index.
  if (outInfo) CopyCut(outInfo->path, kArcPathUnits, View(volumePath));
  *outVolume = volume;
  return kArcOk;
}

// Opens an archive and reads its "ARCC" and header chunks (version 2 only).
u32 OpenAndReadHeader(const char16_t* archivePath, plat::FileHandle* outFile, ArchiveHeaderInfo* header,
                      u32* outVersion) {
  plat::FileHandle file = plat::kInvalidFile;
  if (u32 e = OpenForReading(archivePath, &file); e != kArcOk) {
    TraceLog(LW_HERE, kTraceError, u"error : hr=0x%08x, file=\"%s\"", hr::FromWin32(plat::GetLastError()),
             archivePath);
    return e;
  }
  u32 version = 0;
  u32 e = ArchiveReadArccChunk(file, &version);
  // Handed out before the version is judged, so a caller can still learn the version of an archive
  // that is refused.
  if (e == kArcOk && outVersion) *outVersion = version;
  if (e == kArcOk && version != kArcVersion) e = Fail(LW_HERE, kArcBadVersion);
  // On success the file stands where the index tables begin, which is where LookupRecord,
  // ArchiveLookupName and Load take over.
  if (e == kArcOk) e = ArchiveReadHeaderChunk(file, header);
  if (e != kArcOk) {
    CloseIfValid(&file);
    return e;
  }
  *outFile = file;
  return kArcOk;
}

// Indexed directly by kArc code, so the order must follow the codes. kErrorResults has the same 24
// places: a new code needs an entry at the same place in both.
const char16_t* const kErrorTexts[] = {
    u"正常に終了した",
    u"未定義のエラー",
    u"ユーザー（コールバック）によってキャンセルされた",
    u"ユーザー（コールバック）サイドでエラー発生",
    u"読み込み失敗",
    u"書き込み失敗",
    u"ファイルが開けなかった",
    u"必要なメモリが確保できなかった",
    u"無効な引数",
    u"要素が多すぎる",
    u"無効なタイプ（あるいは形式）",
    u"CRC が不正",
    u"コンテンツが見つからなかった",
    u"コンテンツ名が重複している",
    u"サイズオーバー",
    u"指定されたインデックスは範囲外",
    u"ファイルシークに失敗した",
    u"コンテンツが登録されていない",
    u"サポートしないファイルバージョン",
    u"無効な値",
    u"ファイルのアクセス権がない",
    u"ファイルが排他されている",
    u"ファイルが無い",
    u"パスが無い",
};

// Literals such as 0x8007001E do not fit a signed HRESULT, and the braces of the table would
// refuse the narrowing without this cast.
constexpr HRESULT H(u32 v) { return static_cast<HRESULT>(v); }
// Several codes share one result, for example a bad type and a bad CRC both give kHrBrokenData, so
// a result cannot be turned back into its code.
const HRESULT kErrorResults[] = {
    hr::Ok,         hr::Fail,        H(0x800704C7), hr::Fail,         H(0x8007001E),     H(0x8007001D),
    H(0x8007006E),  hr::OutOfMemory, hr::InvalidArg, hr::Fail,        kHrBrokenData,     kHrBrokenData,
    kHrBrokenData,  hr::Fail,        hr::Fail,       hr::Fail,         H(0x80070019),     hr::Fail,
    kHrBrokenData,  H(0x8007000D),   hr::AccessDenied, hr::SharingViolation, hr::FileNotFound, hr::PathNotFound,
};

}  // namespace

// The order the index search relies on. ReadNameOrder tests an index against it and
// CXarxContentInfo sorts by it, so a change here affects all of them alike.
int ArchiveCompareNames(std::u16string_view a, std::u16string_view b) { return plat::CompareNoCase(a, b); }

// XOR with one fixed byte is its own inverse: the same call scrambles plain names and restores
// scrambled ones.
void ArchiveScrambleName(u8* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) bytes[i] ^= fmtkey::kArchiveName;
}

// A code past the end of the table gives the general failure instead of reading outside it.
HRESULT ArchiveErrorToHresult(u32 code) { return code < std::size(kErrorResults) ? kErrorResults[code] : hr::Fail; }

// Unknown codes get the text of kArcCompareFailed, so the result is never null.
const char16_t* ArchiveErrorText(u32 code) {
  return code < std::size(kErrorTexts) ? kErrorTexts[code] : kErrorTexts[kArcCompareFailed];
}

// Four causes keep a code of their own. Any other system error becomes kArcOpenFailed, so the
// exact cause has to be logged from the last error.
u32 ArchiveErrorFromWin32(u32 win32Error) {
  switch (win32Error) {
    case win32err::FileNotFound: return kArcNoFile;
    case win32err::PathNotFound: return kArcNoPath;
    case win32err::AccessDenied: return kArcAccessDenied;
    case win32err::SharingViolation: return kArcLocked;
    default: return kArcOpenFailed;
  }
}

// Reads from the current position, which must be the start of the file for a whole archive. The
// version is only reported here; whether it is supported is for the caller to decide.
u32 ArchiveReadArccChunk(plat::FileHandle file, u32* outVersion) {
  BlockReader r(file);
  bool ok = false;
  if (!r.Tag(kArcTagArcc, &ok)) return Fail(LW_HERE, r.Failure());
  // A wrong first tag means the file is no such archive at all, hence kArcBadType. Wrong tags
  // further in give kArcBadValue.
  if (!ok) return Fail(LW_HERE, kArcBadType);
  u32 version = 0, word = 0;
  // The second word is read only because the CRC covers it.
  if (!r.U32(&version) || !r.U32(&word)) return Fail(LW_HERE, r.Failure());
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  if (outVersion) *outVersion = version;
  return kArcOk;
}

// Continues where ArchiveReadArccChunk stopped. The kind in the flags decides which chunk follows
// the common fields; a volume has none.
u32 ArchiveReadHeaderChunk(plat::FileHandle file, ArchiveHeaderInfo* header) {
  if (u32 e = ReadHeaderFields(file, header); e != kArcOk) return e;
  u32 e = kArcOk;
  switch (header->flags & kArcKindMask) {
    case kArcKindSingle: e = ReadSingleNameChunk(file, header); break;
    case kArcKindSplitIndex: e = ReadSplitNameChunk(file, header); break;
    case kArcKindVolume: header->addressTablePosition = kArcVolumeChunksSize; break;
    default: return Fail(LW_HERE, kArcBadValue);
  }
  if (e != kArcOk) return Pass(LW_HERE, e);
  // Last on purpose: the check measures from the current position, which is now behind the final
  // header chunk.
  return CheckCountAgainstFile(file, *header);
}

// Follows a slot to its name record, from there to an address slot, and from that to the file
// position. It seeks to absolute places, so the position on entry does not matter, and on return
// the file stands somewhere else. tableStart is the first slot, behind the index's tag.
u32 ArchiveReadIndexRecord(plat::FileHandle file, u64 tableStart, u64 addressTablePosition, u32 slot,
                           ArchiveIndexRecord* record, u32* outNamePosition) {
  if (!record && !outNamePosition) return Fail(LW_HERE, kArcInvalidArg);
  // The slot number is multiplied as u64, so a high slot cannot wrap to a place earlier in the
  // file.
  if (u32 e = SeekTo(file, tableStart + u64{kArcIndexSlotSize} * slot); e != kArcOk) return e;
  BlockReader r(file);
  u16 marker = 0;
  u32 namePosition = 0;
  if (!r.U16(&marker)) return Fail(LW_HERE, r.Failure());
  if (marker != kArcRecordMarker) return Fail(LW_HERE, kArcBadValue);
  if (!r.U32(&namePosition)) return Fail(LW_HERE, r.Failure());
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  // Given out as soon as the slot has passed its CRC, so it may be set even when the record behind
  // it fails.
  if (outNamePosition) *outNamePosition = namePosition;
  // Callers that want only the name position stop here and need no valid name record.
  if (!record) return kArcOk;

  *record = ArchiveIndexRecord{};
  // From here on the record is already reset, so what the caller kept in it is gone.
  // ArchiveLookupIndex therefore saves the entry number beforehand.
  if (u32 e = SeekTo(file, namePosition); e != kArcOk) return e;
  r.Restart();
  u16 volume = 0, addressSlot = 0, length = 0;
  if (!r.U16(&marker)) return Fail(LW_HERE, r.Failure());
  if (marker != kArcRecordMarker) return Fail(LW_HERE, kArcBadValue);
  if (!r.U16(&volume) || !r.U16(&addressSlot) || !r.U16(&length)) return Fail(LW_HERE, r.Failure());
  // Must come before the read into the fixed buffer below.
  if (length > kArcNameMax) return Fail(LW_HERE, kArcBadValue);
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  r.Restart();
  u8 bytes[kArcNameMax];
  if (!r.Bytes(bytes, length)) return Fail(LW_HERE, r.Failure());
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  DecodeName(bytes, length, record->name);
  record->volume = volume;
  record->addressSlot = addressSlot;

  // The address table's tag is compared on every call, although the slot is reached by its own
  // seek. This catches a header that points to the wrong place.
  if (u32 e = SeekTo(file, addressTablePosition); e != kArcOk) return e;
  r.Restart();
  bool ok = false;
  if (!r.Tag(kArcTagAddr, &ok)) return Fail(LW_HERE, r.Failure());
  if (!ok) return Fail(LW_HERE, kArcBadValue);
  if (u32 e = SeekTo(file, addressTablePosition + ArchiveAddressSlotOffset(addressSlot)); e != kArcOk) return e;
  // The tag is not part of the slot's block, so the sum starts again.
  r.Restart();
  u64 filePosition = 0;
  if (!r.U16(&marker)) return Fail(LW_HERE, r.Failure());
  if (marker != kArcRecordMarker) return Fail(LW_HERE, kArcBadValue);
  if (!r.U64(&filePosition)) return Fail(LW_HERE, r.Failure());
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  // For a split index this is still the position as stored, which ArchiveVolumeFilePosition has to
  // convert.
  record->filePosition = filePosition;
  return kArcOk;
}

namespace {

// How one archive's name index is searched. Indexes written by our tools are
// in our order and are searched in the file. Indexes sorted by another tool's
// collation (which folds case alike but orders punctuation apart, so a search
// in our order misses entries) are searched through a table of their
// case-folded names, built once for that archive.
struct ArchiveNameOrder {
  // While true, the folded table is empty and the binary search runs over the file's own slots.
  bool ours = true;
  std::vector<std::pair<std::u16string, u32>> folded;  // folded name, slot; sorted
};

// Folds unit by unit, so the length stays the same. Table and wanted name must both pass through
// here, since they are then compared unit for unit.
std::u16string FoldedName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = plat::FoldCase(c);
  return out;
}

// The file's identity is part of the key, so a file with another identity does not meet the order
// of an earlier one. The defaulted comparison is what lets the struct serve as a map key.
struct NameOrderKey {
  plat::FileIdentity file;
  u64 tableStart;
  u32 count;
  auto operator<=>(const NameOrderKey&) const = default;
};

// The orders found so far, by archive version; shared by every thread that
// opens data files.
class NameOrderCache {
 public:
  // The result is shared, not borrowed: a search can go on with its order even if another thread
  // empties the map meanwhile. Null means the order is not known yet.
  std::shared_ptr<const ArchiveNameOrder> Find(const NameOrderKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = orders_.find(key);
    return it == orders_.end() ? nullptr : it->second;
  }
  void Add(const NameOrderKey& key, std::shared_ptr<const ArchiveNameOrder> order) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With 64 orders held, the next Add drops them all first. They are only a shortcut and are
    // built again when needed.
    if (orders_.size() >= kMaxArchives) orders_.clear();  // replaced archives leave old versions behind
    // Orders are built outside the lock, so two threads may both build the one for the same
    // archive. The later one replaces the earlier.
    orders_[key] = std::move(order);
  }

 private:
  static constexpr size_t kMaxArchives = 64;
  std::mutex mutex_;
  std::map<NameOrderKey, std::shared_ptr<const ArchiveNameOrder>> orders_;
};

NameOrderCache& NameOrders() {
  // A local static is constructed on first use, and the language makes that happen once even when
  // several threads arrive together.
  static NameOrderCache cache;
  return cache;
}

// Reads every name of the index once: whether they are in our order, and if
// not, the folded table to search instead.
u32 ReadNameOrder(plat::FileHandle file, const ArchiveHeaderInfo& header, u64 tableStart, ArchiveNameOrder* out) {
  std::vector<std::pair<std::u16string, u32>> names;
  // The header check has bounded the count by the file's size, so a false count cannot ask for an
  // absurd amount of memory.
  names.reserve(header.entryCount);
  for (u32 slot = 0; slot < header.entryCount; ++slot) {
    ArchiveIndexRecord scratch;
    if (u32 e = ArchiveReadIndexRecord(file, tableStart, header.addressTablePosition, slot, &scratch, nullptr);
        e != kArcOk) {
      return Pass(LW_HERE, e);
    }
    std::u16string name = FoldedName(View(scratch.name));
    // Comparing neighbours is enough to prove the whole order. For a, c, b the pair c, b clears
    // the flag. Equal neighbours clear it too. The names are still collected afterwards, because
    // the table needs them all.
    if (!names.empty() && out->ours && ArchiveCompareNames(names.back().first, name) >= 0) out->ours = false;
    names.emplace_back(std::move(name), slot);
  }
  if (!out->ours) {
    // Sorted by plain unit order, not by ArchiveCompareNames. The search in LookupFolded must use
    // the same comparison. Being stable, the sort keeps equal names in slot order.
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out->folded = std::move(names);
  }
  return kArcOk;
}

// The order of this archive's index, checked on its first lookup. An index
// whose names cannot all be read is searched in the file, as in our order
// (the search then meets the broken slot or not, as it would anyway).
std::shared_ptr<const ArchiveNameOrder> NameOrderOf(plat::FileHandle file, const ArchiveHeaderInfo& header,
                                                    u64 tableStart) {
  NameOrderKey key{};
  // Without an identity there is nothing to file the order under. The caller treats null like an
  // index in our order.
  if (!plat::GetFileIdentity(file, &key.file)) return nullptr;
  key.tableStart = tableStart;
  key.count = header.entryCount;
  if (auto known = NameOrders().Find(key)) return known;
  auto order = std::make_shared<ArchiveNameOrder>();
  // A failed read may have cleared `ours` or stopped halfway, so the order is set back to its
  // defaults. It is stored all the same, which spares later lookups another full read.
  if (ReadNameOrder(file, header, tableStart, order.get()) != kArcOk) *order = ArchiveNameOrder{};
  NameOrders().Add(key, order);
  return order;
}

// Looks the wanted name up in the folded table of an index in another order.
u32 LookupFolded(plat::FileHandle file, const ArchiveHeaderInfo& header, u64 tableStart,
                 const ArchiveNameOrder& order, ArchiveIndexRecord* record, u32* outNamePosition) {
  // Finds the first folded name not below the wanted one, then walks over the equal ones. The slot
  // kept beside the name leads back to the record in the file.
  const std::u16string wanted = FoldedName(View(record->name));
  auto it = std::lower_bound(order.folded.begin(), order.folded.end(), wanted,
                             [](const auto& item, const std::u16string& w) { return item.first < w; });
  for (; it != order.folded.end() && it->first == wanted; ++it) {
    ArchiveIndexRecord scratch;
    u32 namePosition = 0;
    if (u32 e = ArchiveReadIndexRecord(file, tableStart, header.addressTablePosition, it->second, &scratch,
                                       &namePosition);
        e != kArcOk) {
      return Pass(LW_HERE, e);
    }
    // The file may have changed since the table was built: the name read
    // now decides.
    if (ArchiveCompareNames(View(record->name), View(scratch.name)) == 0) {
      *record = scratch;
      if (outNamePosition) *outNamePosition = namePosition;
      return kArcOk;
    }
  }
  return kArcNotFound;
}

}  // namespace

// record->name is the wanted name on entry, and on success the whole record is replaced by the
// stored one. The file must stand at the name index's tag. kArcNotFound comes back without a log
// line and leaves the record as it was.
u32 ArchiveLookupName(plat::FileHandle file, const ArchiveHeaderInfo& header, ArchiveIndexRecord* record,
                      u32* outNamePosition) {
  BlockReader r(file);
  bool ok = false;
  if (!r.Tag(kArcTagNidx, &ok)) return Fail(LW_HERE, r.Failure());
  if (!ok) return Fail(LW_HERE, kArcBadValue);
  u64 tableStart = 0;
  // Building the order moves the file about. The search does not mind, because it seeks from this
  // saved start.
  if (u32 e = Tell(file, &tableStart); e != kArcOk) return e;
  const std::shared_ptr<const ArchiveNameOrder> order = NameOrderOf(file, header, tableStart);
  if (order && !order->ours) return LookupFolded(file, header, tableStart, *order, record, outNamePosition);
  const std::u16string_view wanted = View(record->name);
  // Signed and 64 bits wide, because hi becomes -1 when the name sorts before slot 0. With 5
  // entries the first probe is slot 2; a greater name sets lo to 3 and the next probe is slot 3.
  i64 lo = 0, hi = static_cast<i64>(header.entryCount) - 1;
  while (lo <= hi) {
    const i64 mid = (lo + hi) >> 1;
    ArchiveIndexRecord scratch;
    u32 namePosition = 0;
    if (u32 e = ArchiveReadIndexRecord(file, tableStart, header.addressTablePosition, static_cast<u32>(mid), &scratch,
                                       &namePosition);
        e != kArcOk) {
      return Pass(LW_HERE, e);
    }
    const int c = ArchiveCompareNames(wanted, View(scratch.name));
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      *record = scratch;
      if (outNamePosition) *outNamePosition = namePosition;
      return kArcOk;
    }
  }
  return kArcNotFound;
}

// record->entryNumber is the input in both modes. With withRecord false the record is only read,
// and the name position is the sole result. The file must stand at the name index's tag.
u32 ArchiveLookupIndex(plat::FileHandle file, const ArchiveHeaderInfo& header, ArchiveIndexRecord* record,
                       u32* outNamePosition, bool withRecord) {
  if (record->entryNumber >= header.entryCount) return Fail(LW_HERE, kArcTooManyEntries);
  u64 position = 0;
  if (u32 e = Tell(file, &position); e != kArcOk) return e;
  // The number index follows the name index directly, so the full size of the first leads to the
  // tag of the second.
  if (u32 e = SeekTo(file, position + ArchiveIndexTableSize(header.entryCount)); e != kArcOk) return e;
  BlockReader r(file);
  bool ok = false;
  if (!r.Tag(kArcTagEidx, &ok)) return Fail(LW_HERE, r.Failure());
  if (!ok) return Fail(LW_HERE, kArcBadValue);
  u64 tableStart = 0;
  if (u32 e = Tell(file, &tableStart); e != kArcOk) return e;
  // Kept aside because reading the record resets it. The number is written back at the end.
  const u32 number = record->entryNumber;
  // In this index the slot is the entry number itself, so no search is needed.
  if (u32 e = ArchiveReadIndexRecord(file, tableStart, header.addressTablePosition, number,
                                     withRecord ? record : nullptr, outNamePosition);
      e != kArcOk) {
    return Pass(LW_HERE, e);
  }
  if (withRecord) record->entryNumber = number;
  return kArcOk;
}

// Reads from the current position and leaves the file at the content. The three outputs may be
// null, and they are written only after the CRC has passed.
u32 ArchiveReadFileChunk(plat::FileHandle file, u32* outFileWord, SystemTime* outTime, u32* outSize) {
  BlockReader r(file);
  bool ok = false;
  if (!r.Tag(kArcTagFile, &ok)) return Fail(LW_HERE, r.Failure());
  if (!ok) return Fail(LW_HERE, kArcBadValue);
  u32 word = 0, size = 0;
  u16 t[8] = {};
  if (!r.U32(&word)) return Fail(LW_HERE, r.Failure());
  // Eight u16 values, stored in the order of SystemTime's fields.
  for (u16& v : t) {
    if (!r.U16(&v)) return Fail(LW_HERE, r.Failure());
  }
  if (!r.U32(&size)) return Fail(LW_HERE, r.Failure());
  // Tested before the CRC, so an excessive size gives kArcBadValue even in a damaged chunk.
  if (size > kArcContentMax) return Fail(LW_HERE, kArcBadValue);
  if (!r.Tag(kArcTagDaen, &ok)) return Fail(LW_HERE, r.Failure());
  if (!ok) return Fail(LW_HERE, kArcBadValue);
  if (u32 e = r.Trailer(); e != kArcOk) return Fail(LW_HERE, e);
  if (outFileWord) *outFileWord = word;
  if (outTime) *outTime = SystemTime{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
  if (outSize) *outSize = size;
  return kArcOk;
}

// Pads the number with zeros up to `digits` but never cuts it: "data", "arc" and 3 digits give
// "data007.arc" for volume 7 and "data1234.arc" for volume 1234. An empty extension leaves out the
// dot.
std::u16string ArchiveVolumeName(std::u16string_view baseName, std::u16string_view extension, u16 digits,
                                 u16 volume) {
  char16_t number[16];
  plat::Format(number, std::size(number), u"%u", u32{volume});
  std::u16string text(baseName);
  for (size_t n = plat::StrLen16(number); n < digits; ++n) text += u'0';
  text += number;
  if (!extension.empty()) {
    text += u'.';
    text += extension;
  }
  return text;
}

// Puts the volume's name behind the folder part of the index path. out must hold kArcPathUnits
// units and is written only on success.
bool ArchiveVolumeFileName(char16_t* out, const char16_t* baseName, const char16_t* extension, u16 digits,
                           u16 volume, const char16_t* indexPath) {
  if (!out || !baseName || !extension || !indexPath) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const std::u16string_view index = View(indexPath);
  const size_t cut = index.find_last_of(u"\\/");
  std::u16string path(cut == std::u16string_view::npos ? std::u16string_view() : index.substr(0, cut + 1));
  path += ArchiveVolumeName(View(baseName), View(extension), digits, volume);
  // Refused rather than cut, because a shortened name could be that of another file. The equal
  // case fails too, as the terminator needs a unit.
  if (path.size() >= kArcPathUnits) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  CopyCut(out, kArcPathUnits, path);
  return true;
}

// byName decides which of entryName and entryNumber counts; the other is ignored. On success the
// caller owns *outHandle. On failure *outHandle is not set and files opened here are closed.
u32 ArchiveOpenEntry(plat::FileHandle* outHandle, const char16_t* archivePath, const char16_t* entryName,
                     u32 entryNumber, bool byName, u32* outEntryCount, ArchiveEntryInfo* outInfo,
                     bool resolveEntryNumber) {
  if (!outHandle || !archivePath || (byName && !entryName)) return Fail(LW_HERE, kArcInvalidArg);
  // Emptied first, so a name found there after a failure belongs to this call.
  if (outInfo) outInfo->faultEntry[0] = 0;
  plat::FileHandle file = plat::kInvalidFile;
  ArchiveHeaderInfo header;
  if (u32 e = OpenAndReadHeader(archivePath, &file, &header, nullptr); e != kArcOk) return e;
  u32 e = kArcOk;
  plat::FileHandle result = plat::kInvalidFile;
  switch (header.flags & kArcKindMask) {
    case kArcKindSingle:
      e = FindInSingle(file, entryName, entryNumber, byName, header, outInfo, resolveEntryNumber);
      if (e == kArcOk) {
        // Ownership moves to result. Marking file invalid keeps the common close below from
        // closing the handle that is about to be returned.
        result = file;
        file = plat::kInvalidFile;
        if (outInfo) CopyCut(outInfo->path, kArcPathUnits, View(archivePath));
      }
      break;
    case kArcKindSplitIndex:
      // Takes the address of file because the index is closed inside as soon as the record is
      // known.
      e = FindInSplit(&file, archivePath, entryName, entryNumber, byName, header, outInfo, resolveEntryNumber,
                      &result);
      break;
    // A volume has no name or number index, so an entry cannot be looked up in it directly.
    case kArcKindVolume: e = Fail(LW_HERE, kArcBadType); break;
    default: e = Fail(LW_HERE, kArcBadValue); break;
  }
  CloseIfValid(&file);
  if (e != kArcOk) {
    CloseIfValid(&result);
    return e;
  }
  *outHandle = result;
  if (outEntryCount) *outEntryCount = header.entryCount;
  return kArcOk;
}

u32 ArchiveOpenEntryByName(plat::FileHandle* outHandle, const char16_t* archivePath, const char16_t* entryName,
                           u32* outEntryCount, ArchiveEntryInfo* outInfo, bool resolveEntryNumber) {
  // The 0 is ignored, because byName is true.
  const u32 e = ArchiveOpenEntry(outHandle, archivePath, entryName, 0, true, outEntryCount, outInfo,
                                 resolveEntryNumber);
  if (e != kArcOk) TraceLog(LW_HERE, kTraceError, u"xr=%u", e);
  return e;
}

u32 ArchiveOpenEntryByIndex(plat::FileHandle* outHandle, const char16_t* archivePath, u32 entryNumber,
                            u32* outEntryCount, ArchiveEntryInfo* outInfo) {
  // A null name is accepted because byName is false. The number is known already, so nothing has
  // to be resolved.
  const u32 e = ArchiveOpenEntry(outHandle, archivePath, nullptr, entryNumber, false, outEntryCount, outInfo, false);
  if (e != kArcOk) TraceLog(LW_HERE, kTraceError, u"xr=%u", e);
  return e;
}

// outVersion is required, outHeader optional. When the version is not the supported one the call
// fails, but *outVersion tells which it was.
u32 ArchiveReadHeader(const char16_t* archivePath, u32* outVersion, ArchiveHeaderInfo* outHeader) {
  if (!archivePath || !outVersion) return Fail(LW_HERE, kArcInvalidArg);
  plat::FileHandle file = plat::kInvalidFile;
  ArchiveHeaderInfo header;
  if (u32 e = OpenAndReadHeader(archivePath, &file, &header, outVersion); e != kArcOk) return Pass(LW_HERE, e);
  CloseIfValid(&file);
  if (outHeader) *outHeader = header;
  return kArcOk;
}

// Asks only whether the index lists the name. For a split archive no volume is opened, so kArcOk
// does not mean the content can be read.
u32 ArchiveFindEntry(const char16_t* archivePath, const char16_t* entryName) {
  if (!archivePath || !entryName) return Fail(LW_HERE, kArcInvalidArg);
  plat::FileHandle file = plat::kInvalidFile;
  ArchiveHeaderInfo header;
  if (u32 e = OpenAndReadHeader(archivePath, &file, &header, nullptr); e != kArcOk) return Pass(LW_HERE, e);
  ArchiveIndexRecord record;
  CopyCut(record.name, kArcPathUnits, View(entryName));
  const u32 e = ArchiveLookupName(file, header, &record, nullptr);
  CloseIfValid(&file);
  if (e != kArcOk && e != kArcNotFound) return Pass(LW_HERE, e);
  return e;
}

// Tests the first chunk only and accepts any version. The handle stays open and belongs to the
// caller, but its position has moved behind that chunk.
u32 ArchiveCheckHandle(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return Fail(LW_HERE, kArcInvalidArg);
  return ArchiveReadArccChunk(file, nullptr);
}

u32 ArchiveCheckFile(const char16_t* path) {
  if (!path) return Fail(LW_HERE, kArcInvalidArg);
  plat::FileHandle file = plat::kInvalidFile;
  if (u32 e = OpenForReading(path, &file); e != kArcOk) return Fail(LW_HERE, e);
  const u32 e = ArchiveCheckHandle(file);
  CloseIfValid(&file);
  return e;
}

// Splits at the first question mark: "a.arc?img?1" gives "a.arc" and "img?1". Without one, the
// whole text is the archive and the entry is empty.
u32 ArchiveSplitEntryPath(const char16_t* text, std::u16string* outArchive, std::u16string* outEntry) {
  if (!text || !outArchive || !outEntry) return Fail(LW_HERE, kArcInvalidArg);
  const std::u16string_view t = View(text);
  const size_t q = t.find(u'?');
  *outArchive = std::u16string(t.substr(0, q));
  *outEntry = q == std::u16string_view::npos ? std::u16string() : std::u16string(t.substr(q + 1));
  return kArcOk;
}

// ---- CXarxContentInfo ---------------------------------------------------------

void CXarxContentInfo::Clear() {
  path_.clear();
  header_ = ArchiveHeaderInfo{};
  items_.clear();
  // sorted_ points into items_, so the two must always be emptied together.
  sorted_.clear();
}

// Works on local variables and moves them in at the end, so a failed load leaves the object empty
// and never half filled.
u32 CXarxContentInfo::Load(const char16_t* path) {
  Clear();
  if (!path) return Fail(LW_HERE, kArcInvalidArg);
  plat::FileHandle file = plat::kInvalidFile;
  ArchiveHeaderInfo header;
  if (u32 e = OpenAndReadHeader(path, &file, &header, nullptr); e != kArcOk) return Pass(LW_HERE, e);
  const u32 kind = header.flags & kArcKindMask;
  u32 e = kArcOk;
  if (kind == kArcKindVolume) e = Fail(LW_HERE, kArcBadType);
  // The header check has bounded the count by the file's size.
  std::vector<Item> items;
  u64 nidx = 0;
  if (e == kArcOk) e = Tell(file, &nidx);
  if (e == kArcOk) {
    items.resize(header.entryCount);
    for (u32 i = 0; i < header.entryCount && e == kArcOk; ++i) {
      // Each lookup starts from the name index's tag and moves the file, hence the return before
      // each round.
      if ((e = SeekTo(file, nidx)) != kArcOk) break;
      ArchiveIndexRecord record;
      record.entryNumber = i;
      u32 namePosition = 0;
      e = ArchiveLookupIndex(file, header, &record, &namePosition, true);
      if (e != kArcOk) break;
      // Stored at the entry number, so GetItem can index directly. The content size stays 0 until
      // the second pass has read the "FILE" chunk.
      items[i] = Item{namePosition, record.volume, record.addressSlot, record.filePosition, 0,
                      std::u16string(View(record.name))};
    }
  }
  plat::FileHandle volume = plat::kInvalidFile;
  u16 openVolume = 0;
  ArchiveHeaderInfo volumeHeader;
  for (size_t i = 0; i < items.size() && e == kArcOk; ++i) {
    Item& item = items[i];
    plat::FileHandle source = file;
    if (kind == kArcKindSplitIndex) {
      // The last volume stays open while neighbouring entries share it. The volume number is
      // compared only once a volume is open, since openVolume starts at 0, which may also be a
      // real number.
      if (volume == plat::kInvalidFile || openVolume != item.volume) {
        CloseIfValid(&volume);
        char16_t volumePath[kArcPathUnits];
        if ((e = OpenVolume(header, item.volume, path, &volume, &volumeHeader, volumePath)) != kArcOk) break;
        openVolume = item.volume;
      }
      // The same limit as in FindInSplit: a larger value could wrap in the conversion below.
      if (item.filePosition > static_cast<u64>(kMaxSeekPosition) / 2) {
        e = Fail(LW_HERE, kArcBadValue);
        break;
      }
      // Overwrites the position from the index with the place in the volume, so readers of the
      // item need no conversion.
      item.filePosition = ArchiveVolumeFilePosition(item.filePosition, volumeHeader.entryCount);
      source = volume;
    }
    if ((e = SeekTo(source, item.filePosition)) != kArcOk) break;
    e = ArchiveReadFileChunk(source, nullptr, nullptr, &item.contentSize);
  }
  CloseIfValid(&volume);
  CloseIfValid(&file);
  if (e != kArcOk) return Pass(LW_HERE, e);
  path_ = View(path);
  header_ = header;
  items_ = std::move(items);
  // Filled only after the items have reached their final vector. If items_ grew later, these
  // pointers would dangle.
  for (const Item& item : items_) sorted_.push_back(&item);
  // The same comparison as in FindByName, whose binary search depends on it. Equal names keep the
  // order of their entry numbers.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const Item* a, const Item* b) { return ArchiveCompareNames(a->name, b->name) < 0; });
  return kArcOk;
}

// The pointer belongs to this object and is good until the next Load or Clear.
const CXarxContentInfo::Item* CXarxContentInfo::GetItem(u32 i) const {
  if (i >= items_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return &items_[i];
}

const CXarxContentInfo::Item* CXarxContentInfo::FindByName(const char16_t* name) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  const std::u16string_view wanted = View(name);
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), wanted, [](const Item* item, std::u16string_view w) {
    return ArchiveCompareNames(item->name, w) < 0;
  });
  // lower_bound stops at the first name not below the wanted one, which may be a different name,
  // so equality is tested apart. Of several equal names, the one with the lowest entry number is
  // returned.
  if (it == sorted_.end() || ArchiveCompareNames((*it)->name, wanted) != 0) return nullptr;
  return *it;
}

// capacity counts the terminator: a path of 10 units needs 11. A path that does not fit gives
// kArcSizeOver and is not cut.
u32 CXarxContentInfo::GetVolumePath(u16 volume, char16_t* out, u32 capacity) const {
  if (!out || capacity == 0) return Fail(LW_HERE, kArcInvalidArg);
  switch (header_.flags & kArcKindMask) {
    case kArcKindSingle:
      // A single archive holds its entries itself, so the volume number is ignored and its own
      // path is the answer.
      if (path_.size() >= capacity) return Fail(LW_HERE, kArcSizeOver);
      CopyCut(out, capacity, path_);
      return kArcOk;
    case kArcKindSplitIndex: {
      char16_t volumePath[kArcPathUnits];
      // The volume's name is built from the loaded header alone. Whether such a file exists is not
      // tested.
      if (!ArchiveVolumeFileName(volumePath, header_.baseName, header_.extension, header_.digits, volume,
                                 path_.c_str())) {
        return Fail(LW_HERE, kArcBadValue);
      }
      if (plat::StrLen16(volumePath) >= capacity) return Fail(LW_HERE, kArcSizeOver);
      CopyCut(out, capacity, View(volumePath));
      return kArcOk;
    }
    default: return kArcBadType;
  }
}
