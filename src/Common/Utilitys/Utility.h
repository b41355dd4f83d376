#pragma once
// The data-file opener: every file that lives in the game's archives is
// opened by the archive's name and the entry's name. A loose file in the
// folder named like the archive (qel.arc -> <data root>qel\) takes the place
// of the entry under the default access mode:
//
//   CArchiveReader file;
//   int fromArchive = 0;
//   if (Failed(OpenArchiveEntry(&file, u"qel.arc", u"start.bin", &fromArchive))) ...
//
// Entry names may hold sub-folders separated by '\'. Entry and archive names
// that climb out of their folder ("..", a leading separator, a drive or an
// absolute path) are refused on every path that joins them to the data root.
// A symbolic link inside the data root is followed only to a place inside
// the real data root (the root itself may be a link); anything else is
// refused with E_ACCESSDENIED. The data root and the access mode come from
// Lib/app/DataRoot.h.
//
// An opened file is shown to the player by its path, or an archive's entry
// by "<archive path> (<entry>)" (IRFile::ShownAs); a failure to open it
// carries that name and what stands at its place. An entry whose stated
// length runs past the end of its archive (a cut archive) is broken. An
// archive whose index cannot be read (a check sum that fails, a count,
// place or length past its end) is broken data, named as the archive, for
// every opener and existence test; a name its index does not hold is that
// entry, missing (an entry number past its count is shown as "#n").
#include "Lib/app/File.h"
#include "platform/base/Types.h"

// ERROR_NOT_FOUND: the answer of the existence tests for a missing entry.
constexpr HRESULT kHrDataNotFound = static_cast<HRESULT>(0x80070490u);
constexpr u64 kLooseFileSizeLimit = 0x10000000;  // loose files must be smaller
constexpr u32 kDataPathUnits = 521;               // path buffers, with the terminator
constexpr u32 kDataNameUnits = 261;

Result OpenArchiveEntry(CPartialFile* file, const char16_t* archiveName, const char16_t* entryName,
                        int* outFromArchive);
Result OpenArchiveEntryByIndex(CPartialFile* file, const char16_t* archiveName, u32 entryNumber,
                               int* outFromArchive);
// S_OK when the entry exists under the mode, kHrDataNotFound when it does not.
Result DataEntryExists(const char16_t* archiveName, const char16_t* entryName, int* outInArchive);
// The definition file's name: baseName + ".dtax" when it exists, else
// baseName + ".bin" (*outIsBinary = true), else 0x80070002. outName holds 261 units.
HRESULT ResolveDataFileName(char16_t* outName, const char16_t* baseName, bool* outIsBinary);
// The same inside an archive (or on disk without an archive name); an
// archive that cannot be read fails with its fault.
Result ResolveDataEntryName(const char16_t* archiveName, char16_t* outName, const char16_t* baseName,
                             bool* outIsBinary);
// The entry number of a named entry (-1 when the number index does not list it).
Result GetDataEntryNumber(int* outNumber, const char16_t* archiveName, const char16_t* entryName);

// Building blocks.
HRESULT BuildLooseDataPath(char16_t* out, u32 capacity, const char16_t* dataRoot, const char16_t* archiveName,
                           const char16_t* entryName);
Result BuildLooseDataPathByIndex(char16_t* out, u32 capacity, const char16_t* dataRoot, const char16_t* archiveName,
                                 u32 entryNumber);
Result OpenEntryFromArchive(CPartialFile* file, const char16_t* dataRoot, const char16_t* archiveName,
                            const char16_t* entryName);
Result OpenEntryFromArchiveByIndex(CPartialFile* file, const char16_t* dataRoot, const char16_t* archiveName,
                                   u32 entryNumber);
Result ArchiveEntryExists(const char16_t* dataRoot, const char16_t* archiveName, const char16_t* entryName);
Result OpenLooseDataFile(CPartialFile* file, const char16_t* path);

// Whether a stored or requested name may become part of a loose path: not
// empty, no leading separator, no drive, no "." or ".." component, no
// control characters.
bool IsSafeDataName(const char16_t* name);
