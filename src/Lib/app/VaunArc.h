#pragma once
// Reader of the "ARCC" archives that hold the game's data.
//
// An archive is a single file (index and entries) or a split archive: an
// index file plus numbered volume files holding the entries. Entries are
// found by name (case-insensitive binary search over the name index) or by
// entry number; the reader hands back a raw handle positioned at the first
// content byte. Nothing is cached: every call opens, reads and closes what it
// needs, so calls may run on any thread at the same time.
//
// Every routine answers an archive error code (kArc*); ArchiveErrorToHresult
// turns it into an HRESULT for the rest of the program.
#include <string>
#include <string_view>
#include <vector>

#include "Lib/app/File.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

// ---- Archive error codes ----------------------------------------------------
constexpr u32 kArcOk = 0;
constexpr u32 kArcCompareFailed = 1;
constexpr u32 kArcCancelled = 2;
constexpr u32 kArcCallbackError = 3;
constexpr u32 kArcReadFailed = 4;
constexpr u32 kArcWriteFailed = 5;
constexpr u32 kArcOpenFailed = 6;
constexpr u32 kArcNoMemory = 7;
constexpr u32 kArcInvalidArg = 8;
constexpr u32 kArcTooManyEntries = 9;
constexpr u32 kArcBadType = 10;
constexpr u32 kArcBadCrc = 11;
constexpr u32 kArcNotFound = 12;
constexpr u32 kArcDuplicateName = 13;
constexpr u32 kArcSizeOver = 14;
constexpr u32 kArcIndexOutOfRange = 15;
constexpr u32 kArcSeekFailed = 16;
constexpr u32 kArcNotRegistered = 17;
constexpr u32 kArcBadVersion = 18;
constexpr u32 kArcBadValue = 19;
constexpr u32 kArcAccessDenied = 20;
constexpr u32 kArcLocked = 21;
constexpr u32 kArcNoFile = 22;
constexpr u32 kArcNoPath = 23;

// ---- File format --------------------------------------------------------------
// Little-endian; every checked block ends with its running CRC-16 stored high
// byte first. Names are code page 932 bytes XORed with fmtkey::kArchiveName.
constexpr char kArcTagArcc[4] = {'A', 'R', 'C', 'C'};
constexpr char kArcTagName[4] = {'N', 'A', 'M', 'E'};
constexpr char kArcTagNidx[4] = {'N', 'I', 'D', 'X'};
constexpr char kArcTagEidx[4] = {'E', 'I', 'D', 'X'};
constexpr char kArcTagAddr[4] = {'A', 'D', 'D', 'R'};
constexpr char kArcTagFile[4] = {'F', 'I', 'L', 'E'};
constexpr char kArcTagDaen[4] = {'D', 'A', 'E', 'N'};
constexpr u32 kArcVersion = 2;
constexpr u16 kArcRecordMarker = 0x1FF1;
constexpr u32 kArcKindMask = 0xF;
constexpr u32 kArcKindSingle = 0;
constexpr u32 kArcKindSplitIndex = 1;
constexpr u32 kArcKindVolume = 2;
constexpr u32 kArcNameMax = 260;    // bytes of a stored name, base name or extension
constexpr u32 kArcDigitsMax = 10;   // digits of a volume number in a volume's file name
constexpr u32 kArcContentMax = 0x80000000u;
constexpr u32 kArcPathUnits = 261;  // path and name buffers, with the terminator

constexpr u32 kArcArccChunkSize = 14;
constexpr u32 kArcHeaderChunkSize = 28;
constexpr u32 kArcSingleNameChunkSize = 14;
constexpr u32 kArcIndexSlotSize = 8;
constexpr u32 kArcAddressSlotSize = 12;
constexpr u32 kArcFileChunkSize = 34;
constexpr u32 kArcNameRecordFixedSize = 12;  // head block + the body's trailer
constexpr u64 kArcVolumeChunksSize = 42;     // "ARCC" and header chunk of a volume
// Bytes after each entry's content, counted in the entry's stretch but never
// read; writers store the content's CRC-16 there.
constexpr u32 kArcContentTrailerSize = 2;

// A split index has no field for where its address table lies. This archive
// family keeps its position as a u64 in the first two of the header chunk's
// four free words (kind 1 only); writer and reader both use this constant.
constexpr u32 kArcSplitAddressWord = 0;

constexpr u32 ArchiveIndexTableSize(u32 n) { return 4 + kArcIndexSlotSize * n; }
constexpr u64 ArchiveAddressTableSize(u64 n) { return 4 + u64{kArcAddressSlotSize} * n; }
constexpr u64 ArchiveAddressSlotOffset(u64 k) { return 4 + u64{kArcAddressSlotSize} * k; }
constexpr u32 ArchiveNameRecordSize(u32 nameLength) { return kArcNameRecordFixedSize + nameLength; }
constexpr u64 ArchiveEntryStretchSize(u32 contentSize) { return u64{kArcFileChunkSize} + contentSize + kArcContentTrailerSize; }
// Where a volume's "FILE" chunk lies, from its address-slot value.
constexpr u64 ArchiveVolumeFilePosition(u64 slotValue, u32 volumeEntryCount) {
  return slotValue + kArcVolumeChunksSize + ArchiveAddressTableSize(volumeEntryCount);
}

// The name order of the name index: the order the binary search relies on and
// the order writers sort by.
int ArchiveCompareNames(std::u16string_view a, std::u16string_view b);
// The name scramble (its own inverse).
void ArchiveScrambleName(u8* bytes, size_t n);

// ---- Records ----------------------------------------------------------------
struct ArchiveHeaderInfo {
  u32 flags = 0;  // archive kind in bits 0-3
  u32 entryCount = 0;
  // Single archive: from its NAME chunk; volume: 42; split index: from the
  // header words (kArcSplitAddressWord).
  u64 addressTablePosition = 0;
  // Split index only.
  char16_t baseName[kArcPathUnits] = {};
  char16_t extension[kArcPathUnits] = {};
  u16 digits = 0;
};

struct ArchiveIndexRecord {
  u32 entryNumber = 0;                 // input of a lookup by number
  char16_t name[kArcPathUnits] = {};   // input of a lookup by name, then the stored spelling
  u16 volume = 0;
  u16 addressSlot = 0;
  u64 filePosition = 0;                // of the "FILE" chunk, from the address slot
};

struct ArchiveEntryInfo {
  char16_t path[kArcPathUnits] = {};   // the file that holds the entry
  i32 entryNumber = -1;
  char16_t name[kArcPathUnits] = {};   // as stored in the archive
  u64 contentPosition = 0;             // within that file
  u32 contentSize = 0;
  u32 fileWord = 0;
  SystemTime time;
  // Set by a failed open whose fault lies in the entry's own part of the
  // archive -- no valid "FILE" chunk where its address slot says it lies, or
  // a content that runs past the end of its file -- to the entry's name as
  // stored: the index that names the entry was read whole, so what lies is
  // that entry and not the archive. Empty after any other failure, and when
  // a single archive ends inside its last entry as well: cut short, it has
  // lost its tail, which is the archive's fault.
  char16_t faultEntry[kArcPathUnits] = {};
};

// ---- Interfaces ---------------------------------------------------------------
HRESULT ArchiveErrorToHresult(u32 code);
const char16_t* ArchiveErrorText(u32 code);
u32 ArchiveErrorFromWin32(u32 win32Error);

u32 ArchiveOpenEntryByName(plat::FileHandle* outHandle, const char16_t* archivePath, const char16_t* entryName,
                           u32* outEntryCount, ArchiveEntryInfo* outInfo, bool resolveEntryNumber);
u32 ArchiveOpenEntryByIndex(plat::FileHandle* outHandle, const char16_t* archivePath, u32 entryNumber,
                            u32* outEntryCount, ArchiveEntryInfo* outInfo);
u32 ArchiveOpenEntry(plat::FileHandle* outHandle, const char16_t* archivePath, const char16_t* entryName,
                     u32 entryNumber, bool byName, u32* outEntryCount, ArchiveEntryInfo* outInfo,
                     bool resolveEntryNumber);
u32 ArchiveReadHeader(const char16_t* archivePath, u32* outVersion, ArchiveHeaderInfo* outHeader);
u32 ArchiveFindEntry(const char16_t* archivePath, const char16_t* entryName);
u32 ArchiveCheckFile(const char16_t* path);
u32 ArchiveCheckHandle(plat::FileHandle file);
u32 ArchiveSplitEntryPath(const char16_t* text, std::u16string* outArchive, std::u16string* outEntry);

// Steps of the routines above; each traces its own failures.
u32 ArchiveReadArccChunk(plat::FileHandle file, u32* outVersion);
u32 ArchiveReadHeaderChunk(plat::FileHandle file, ArchiveHeaderInfo* header);
u32 ArchiveLookupName(plat::FileHandle file, const ArchiveHeaderInfo& header, ArchiveIndexRecord* record,
                      u32* outNamePosition);
u32 ArchiveLookupIndex(plat::FileHandle file, const ArchiveHeaderInfo& header, ArchiveIndexRecord* record,
                       u32* outNamePosition, bool withRecord);
u32 ArchiveReadIndexRecord(plat::FileHandle file, u64 tableStart, u64 addressTablePosition, u32 slot,
                           ArchiveIndexRecord* record, u32* outNamePosition);
u32 ArchiveReadFileChunk(plat::FileHandle file, u32* outFileWord, SystemTime* outTime, u32* outSize);
// "%s%0*u.%s" of base name, digit count, volume number and extension, or
// "%s%0*u" without an extension.
std::u16string ArchiveVolumeName(std::u16string_view baseName, std::u16string_view extension, u16 digits, u16 volume);
// The volume's file name: the index path's folder + "%s%0*u.%s" (or "%s%0*u"
// without an extension). False (traced) for a missing argument or a path that
// does not fit in kArcPathUnits units.
bool ArchiveVolumeFileName(char16_t* out, const char16_t* baseName, const char16_t* extension, u16 digits,
                           u16 volume, const char16_t* indexPath);

// The file object callers declare for an opened data file: a window over an
// archive entry's content or over a whole loose file.
class CArchiveReader : public CPartialFile {
 public:
  CArchiveReader() = default;
  ~CArchiveReader() override { CArchiveReader::Close(); }
  void Close() override { CPartialFile::Close(); }
};

// ---- Whole-archive listing ----------------------------------------------------
// Nothing in the game creates one; tools and tests list archives with it.
class CXarxContentInfo {
 public:
  struct Item {
    u32 namePosition = 0;
    u16 volume = 0;
    u16 addressSlot = 0;
    u64 filePosition = 0;  // absolute, within the file that holds the entry
    u32 contentSize = 0;
    std::u16string name;
  };

  CXarxContentInfo() = default;
  virtual ~CXarxContentInfo() = default;
  CXarxContentInfo(const CXarxContentInfo&) = delete;
  CXarxContentInfo& operator=(const CXarxContentInfo&) = delete;

  u32 Load(const char16_t* path);
  void Clear();
  u32 GetCount() const { return static_cast<u32>(items_.size()); }
  const Item* GetItem(u32 i) const;
  const Item* FindByName(const char16_t* name) const;
  u32 GetVolumePath(u16 volume, char16_t* out, u32 capacity) const;

 private:
  std::u16string path_;
  ArchiveHeaderInfo header_;
  std::vector<Item> items_;
  std::vector<const Item*> sorted_;
};
