#pragma once
// Where the game's data lives and how it is looked up. Start-up sets both
// once, before the first data file is opened; they never change afterwards
// and are only read from then on (also by the background worker).
#include <string_view>

#include "Lib/app/Result.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

class CRWFile;

// The data root: a folder path that ends with a separator; archive and loose
// paths are this text followed by the archive name. Empty until set.
void SetDataRoot(const char16_t* root);
const char16_t* GetDataRoot();

// Resource access mode: where data files are looked for.
constexpr int kResourceArchivesOnly = 0;
constexpr int kResourceLooseOnly = 1;
constexpr int kResourceLooseFirst = 2;  // the loose file when it exists, else the archive entry
void SetResourceAccessMode(int mode);
int GetResourceAccessMode();  // kResourceLooseFirst until set

// Where a path below a data root really leads. A symbolic link inside the
// data root is followed only to a place inside the real data root (the root
// itself may be a link); a path that leads elsewhere is Outside. An empty
// root is the working folder.
enum class DataPlace { Missing, Folder, File, Outside };
DataPlace LocateInDataRoot(const char16_t* dataRoot, std::u16string_view path);
// The opener every reader of a file below the data root uses (read-only,
// sharing reading): plat::OpenFileWithin confined to the data root. A
// failure names the file (relative paths below the data root) and what
// stands at its place; a path that leads outside is AccessDenied, a folder
// or pipe at the place broken data.
Result OpenDataFile(std::u16string_view path, plat::FileHandle* out);
// The same opener for a reader that reads through a CRWFile, which is then
// shown by its path (IRFile::ShownAs).
Result OpenDataFile(std::u16string_view path, CRWFile* file);
// Whether an opened file lies inside the real data root: checked on the
// handle, so a link swapped after its path was checked is caught too.
bool IsOpenFileInDataRoot(const char16_t* dataRoot, plat::FileHandle file);
