#pragma once
// What was wrong with the data file that failed last: which file, what ails
// it and the code its reader answered. The readers note it where they find
// the fault; the exit dialog names the file of the fault whose code is the
// one it shows, so the player learns which file to mend and not only that
// something failed.
//
// The faults travel with the failure, not beside it for the whole run: each
// thread keeps the faults noted on it since its current piece of work began
// (a frame or a script command on the main thread, a job on the worker),
// and a failed job hands its faults to the thread that collects its result.
// So a fault the game lived through is gone by the time a later failure with
// the same code ends the run, and that failure names no file it did not read.
#include <string>
#include <string_view>
#include <vector>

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
  HRESULT code = 0;
};

// What stands at `path` after opening or reading it failed: looked at
// without opening it, so a pipe at the place never blocks. `broken` is the
// kind of a plain file with contents (the reader's own verdict). A path in
// the data folder whose link leads out of it is Outside, whatever it leads to.
DataFaultKind ClassifyDataFile(std::u16string_view path, DataFaultKind broken = DataFaultKind::Broken);

// The code of broken data that a folder, pipe or device at a data file's
// place is reported with (the system would call it a file it may not read).
HRESULT DataFaultCode(DataFaultKind kind, HRESULT code);
// Notes the data file at `path` that failed to open or read with `code`, as
// what stands there shows it (`broken` for a readable file with contents),
// under the name `shownAs` (the path when empty); answers the code to report.
HRESULT NoteDataFileFault(std::u16string_view path, HRESULT code, DataFaultKind broken = DataFaultKind::Broken,
                          std::u16string_view shownAs = {});

// Notes a fault on the calling thread. For each code the first fault noted
// in the piece of work is kept (a later one of the same file says more of
// it and replaces it): the first failure is the one that failed.
void NoteDataFault(std::u16string file, DataFaultKind kind, HRESULT code);
// The name a fault gives an archive's entry: the archive's path and the entry.
std::u16string DataEntryFaultName(std::u16string_view archivePath, std::u16string_view entry);
// Notes an entry of an archive under the data root (or the loose file that
// stands for it) whose contents its reader refused.
void NoteBrokenDataEntry(std::u16string_view archiveName, std::u16string_view entry, HRESULT code);
// The fault noted with `code` on the calling thread (or handed to it) since
// its piece of work began; false when none was.
bool FindDataFault(HRESULT code, DataFault* out);
// The same, in place (valid until the next fault is noted on the thread):
// the fault that a failure with `code` in this piece of work failed on,
// null when none. It copies nothing, for the fatal path.
const DataFault* FaultOfFailure(HRESULT code);
// The latest fault noted on the calling thread (or handed to it) since its
// piece of work began for the file at `path` itself or an entry of it.
bool FindDataFaultOfFile(std::u16string_view path, DataFault* out);
// A piece of work begins on the calling thread (a task's procedure, a
// script command, a job): the faults noted on it before are forgotten
// (those it lived through, or that were told), and so is a thread it could
// not start.
void ClearDataFaults();
// The calling thread's faults, taken away from it (a failed job's, for the
// thread that collects its result).
std::vector<DataFault> TakeDataFaults();
// Faults handed to the calling thread with a failure it takes over: each
// replaces the thread's own with its code.
void HandDataFaults(std::vector<DataFault> faults);
// Whether the player is still to be told of the fault of `file` in this run:
// true only the first time for each file, until ForgetDataFaults. The caller
// goes on without the file: the calling thread's faults of it (and of its
// entries) are forgotten, as lived through.
bool FirstTellingOf(std::u16string_view file);
// Forgets the calling thread's faults and the files told of: a new run starts.
void ForgetDataFaults();
// Marks `what` (a file, or an archive whose entries are told as one) told
// to the player in this run; true the first time, false after.
bool MarkTold(std::u16string_view what);

// The player's words for a fault, one line.
const char16_t* DataFaultText(DataFaultKind kind);

// Whether a failure's code says that memory ran out (the heap's, or that
// which the device keeps its textures in): no fault of the file being read.
bool IsOutOfMemoryCode(HRESULT code);
// The player's words for a want of memory, one line.
const char16_t* OutOfMemoryText();
// The player's words for why the data file at `path` could not be used
// when that failed with `code`: a want of memory is said as such, the file
// being whole; otherwise what stands at the file's place (`broken` for a
// readable file with contents).
const char16_t* FailureCauseText(HRESULT code, std::u16string_view path, DataFaultKind broken = DataFaultKind::Broken);
