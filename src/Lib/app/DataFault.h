#pragma once
// What was wrong with a data file that failed: which file and what ails it
// (the failure that carries it holds the one code). The reader makes the fault where it finds it
// and the failure carries it up as a value (see Result.h), so the exit
// dialog or the told-once box names the file that failure read, and no
// other: the player learns which file to mend and not only that something
// failed.
#include <string>
#include <string_view>

#include "platform/base/Types.h"

enum class DataFaultKind : u8 {
  Missing,     // no such file (or no such entry in its archive)
  Broken,      // there, but its contents are not what they must be
  Empty,       // there, with nothing in it
  NotAFile,    // a folder, a pipe or a device stands at its place
  Unreadable,  // there, but the system does not let it be read
  Outside,     // a link at its place leads out of the data folder, which is not read
  Unwritable,  // a file the game writes (a save) that could not be written
};

struct DataFault {
  std::u16string file;   // the path on disk, with the entry after it for an archive's
  DataFaultKind kind = DataFaultKind::Broken;
};

// What stands at `path` after opening or reading it failed: looked at
// without opening it, so a pipe at the place never blocks. `broken` is the
// kind of a plain file with contents (the reader's own verdict). A path in
// the data folder whose link leads out of it is Outside, whatever it leads to.
DataFaultKind ClassifyDataFile(std::u16string_view path, DataFaultKind broken = DataFaultKind::Broken);
// The same for a file of a folder whose links are followed only inside it
// (the save folder): Missing only where nothing at all stands at `path`, a
// link that leads to nothing is a file that cannot be read, and one that
// leads out of `folder` is Outside, whatever it leads to.
DataFaultKind ClassifyFileWithin(std::u16string_view folder, std::u16string_view path,
                                 DataFaultKind broken = DataFaultKind::Broken);

// The code of broken data that a folder, pipe or device at a data file's
// place is reported with (the system would call it a file it may not read).
HRESULT DataFaultCode(DataFaultKind kind, HRESULT code);
// The name a fault gives an archive's entry: the archive's path and the entry.
std::u16string DataEntryFaultName(std::u16string_view archivePath, std::u16string_view entry);
// Forgets the files told of: a new run starts.
void ForgetDataFaults();
// Marks `what` (a file, or an archive whose entries are told as one) told
// to the player in this run; true the first time, false after.
bool MarkTold(std::u16string_view what);

// The player's words for a fault, one line.
const char16_t* DataFaultText(DataFaultKind kind);

// Whether a code says that memory ran out (the heap's, or that which the
// device keeps its textures in): no fault of the file being read. A failure
// is asked through OutOfMemory (Result.h), which also knows a thread refused
// for memory.
bool IsOutOfMemoryCode(HRESULT code);
// The player's words for a want of memory, one line.
const char16_t* OutOfMemoryText();
