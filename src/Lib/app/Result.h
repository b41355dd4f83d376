#pragma once
// A result code with what it failed on.
//
// A failure that read a data file carries the fault its reader found (the
// file as the player is shown it, what ails it and the code the reader
// answered), made where the read failed. Callers pass the Result up as it
// is, so the one place that tells the failure (the exit dialog, or a box of
// a file the game goes on without) names the file this failure read, and
// no other: nothing looks a fault up afterwards.
//
//   Result LoadPicture(...) {
//     CPartialFile file;
//     if (Result r = OpenArchiveEntry(&file, u"wnd.arc", u"dialog.wag", nullptr); Failed(r)) return r;
//     if (Failed(h = DecodeInto(...))) return file.Refused(h);   // "wnd.arc (dialog.wag)" is broken
//   }
//
// A plain HRESULT becomes a Result that read no file. The way back is
// explicit (Code()): a fault is never dropped by a conversion.
#include <iosfwd>
#include <memory>

#include "Lib/app/DataFault.h"
#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"

class Result {
 public:
  Result() = default;
  // A code with no file behind it.
  Result(HRESULT code) noexcept : code_(code) {}  // NOLINT(google-explicit-constructor)
  // A failure and the fault it failed on. Where no memory is left to keep
  // the fault in, the failure goes on without it: its code still says why.
  Result(HRESULT code, DataFault fault) noexcept;

  HRESULT Code() const { return code_; }
  // The fault this failure read, or null.
  const DataFault* Fault() const { return fault_.get(); }
  // The same failure answered with the caller's own code for it: the file it
  // failed on stays with it.
  Result As(HRESULT code) const {
    Result r = *this;
    r.code_ = code;
    return r;
  }

  bool operator==(HRESULT code) const { return code_ == code; }

 private:
  HRESULT code_ = 0;
  std::shared_ptr<const DataFault> fault_;
};

inline bool Failed(const Result& r) { return Failed(r.Code()); }
inline bool Succeeded(const Result& r) { return Succeeded(r.Code()); }

// For test failures: the code and the file of its fault.
void PrintTo(const Result& r, std::ostream* os);

// LogHResultError of a failed result's code (a success traces nothing);
// answers the result as it is, for `return LogResultError(...)` forms.
Result LogResultError(const SourcePos* where, const Result& r);

// ---- Failures of data files, made where the read fails ----

// The failure of the data file at `path` that failed to open or read with
// `code`, as what stands there shows it (`broken` for a readable file with
// contents; a folder or pipe at its place answers broken data), shown to the
// player as `shownAs` (the path when empty).
Result DataFileFailure(std::u16string_view path, HRESULT code, DataFaultKind broken = DataFaultKind::Broken,
                       std::u16string_view shownAs = {});
// A failure with a fault whose kind is known (a file that could not be
// written, a link that leads outside).
Result DataFailure(std::u16string file, DataFaultKind kind, HRESULT code);
// An entry of archive `archiveName` under the data root (or the loose file
// that stands for it) whose contents its reader refused with `code`.
Result BrokenDataEntry(std::u16string_view archiveName, std::u16string_view entry, HRESULT code);
