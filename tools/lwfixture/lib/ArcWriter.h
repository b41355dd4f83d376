#pragma once
// Writes "ARCC" archives: a single file, or a split index with its volumes.
//
// Entries keep the caller's order as their entry numbers; the name index is
// sorted by the reader's own name order. Block names in the images (for the
// knobs of FixtureImage): "arcc", "header", "name" (single) or "name.lengths"
// and "name.text" (split), "nidx[i]" and "eidx[i]" (slot i of each table),
// "record[e].head" and "record[e].body" (entry e's name record), "addr[e]"
// (entry e's address slot), "file[e]" (entry e's "FILE" chunk; in a volume's
// image), and "vaddr[j]" (slot j of a volume's own address stretch).
#include <string>
#include <string_view>
#include <vector>

#include "Lib/app/VaunArc.h"
#include "lwfixture/lib/FixtureImage.h"

namespace lwfix {

struct ArcEntry {
  std::u16string name;  // may hold '\' folders and Japanese text
  std::vector<u8> data;
  u32 fileWord = 0;
  SystemTime time = kFixtureTime;
};

struct ArcSplitOptions {
  std::u16string baseName;   // volumes are <folder of the index><base><number>.<extension>
  std::u16string extension;  // may be empty: no '.'
  u16 digits = 3;
  u32 entriesPerVolume = 1;
  u16 firstVolume = 0;
};

// Offsets of fields inside their blocks, for tests that set one.
namespace arcfield {
constexpr u64 kArccVersion = 4;
constexpr u64 kHeaderMarker = 0;
constexpr u64 kHeaderFlags = 2;
constexpr u64 kHeaderCount = 6;
constexpr u64 kHeaderWords = 10;
constexpr u64 kNameAddressTable = 4;
constexpr u64 kSplitBaseLength = 4;
constexpr u64 kSplitExtensionLength = 6;
constexpr u64 kSplitDigits = 8;
constexpr u64 kSlotMarker = 0;
constexpr u64 kSlotNamePosition = 2;
constexpr u64 kRecordVolume = 2;
constexpr u64 kRecordAddressSlot = 4;
constexpr u64 kRecordNameLength = 6;
constexpr u64 kAddrPosition = 2;
constexpr u64 kFileWord = 4;
constexpr u64 kFileTime = 8;
constexpr u64 kFileSize = 24;
constexpr u64 kFileDaen = 28;
}  // namespace arcfield

struct ArcVolumeImage {
  u16 number = 0;
  std::u16string fileName;  // without folder
  FixtureImage image;
};

struct ArcImages {
  FixtureImage index;  // the single archive, or the split index
  std::vector<ArcVolumeImage> volumes;

  // Writes the index to `path` and the volumes beside it.
  bool Save(std::u16string_view path) const;
};

// The order of a name index written by another tool: "a sorts before b".
using ArcNameLess = bool (*)(std::u16string_view a, std::u16string_view b);

// Builds the images; false with *error set when the entries cannot form an
// archive (no entries, two names equal without regard to case). The name
// index is sorted in the reader's own order unless `indexOrder` is given.
bool BuildSingleArchive(const std::vector<ArcEntry>& entries, ArcImages* out, std::string* error,
                        ArcNameLess indexOrder = nullptr);
bool BuildSplitArchive(const std::vector<ArcEntry>& entries, const ArcSplitOptions& options, ArcImages* out,
                       std::string* error, ArcNameLess indexOrder = nullptr);

// Convenience for tests: build and save in one step.
bool WriteSingleArchive(std::u16string_view path, const std::vector<ArcEntry>& entries, std::string* error = nullptr);
bool WriteSplitArchive(std::u16string_view path, const std::vector<ArcEntry>& entries, const ArcSplitOptions& options);

// Reads every entry of the single archive at `path` in entry-number order
// (names, contents, file words and times as stored); false with *error set
// when the archive cannot be read.
bool ReadSingleArchive(std::u16string_view path, std::vector<ArcEntry>* out, std::string* error = nullptr);
// Writes the single archive at `path` again without the entry `name` (found
// without regard to case), the others keeping their order: a data tree with
// one file missing from its archive. False with *error set when the archive
// cannot be read, has no such entry or cannot be written.
bool DropArchiveEntry(std::u16string_view path, std::u16string_view name, std::string* error = nullptr);

// The forms a disk or a packager leaves one entry in: its second half lost,
// its first 64 bytes overwritten with zeros, nothing left of it.
enum class ArcEntryBreak { Cut, Zeroed, Empty };
// Writes the single archive at `path` again with the entry `name` (found
// without regard to case) in `form`, the archive whole around it. False with
// *error set when the archive cannot be read, has no such entry (or one with
// nothing in it to break) or cannot be written.
bool BreakArchiveEntry(std::u16string_view path, std::u16string_view name, ArcEntryBreak form,
                       std::string* error = nullptr);

// The lies an index can tell of one entry, its check sums sealed anew so
// that only the lie is wrong: the entry's stated length running one byte past
// the archive's end, its place (its address slot) at the archive's end, or
// its place the "FILE" chunk of another entry (which it then reads as its own).
enum class ArcIndexLie { LengthPastEnd, PlacePastEnd, PlaceOfAnother };
// Writes the single archive at `path` again, whole, with its index telling
// `lie` of the entry `name` (`other` names the entry whose place it takes,
// for PlaceOfAnother; both found without regard to case). False with *error
// set when the archive cannot be read, lacks either entry or cannot be
// written. (A length past the end told of the archive's last entry reads
// as the archive cut short, which the reader names as the archive.)
bool LieInArchiveIndex(std::u16string_view path, std::u16string_view name, ArcIndexLie lie,
                       std::u16string_view other = {}, std::string* error = nullptr);

}  // namespace lwfix
