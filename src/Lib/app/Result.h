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
//
// A Result holds one code, its own: the fault says which file and what ails
// it, never a second code. A success carries nothing: no fault, no refusal.
// A thread the system would not make is a failure like any other, and what
// refused it (a limit on threads, or the memory for its stack) travels in the
// Result as a fault does, to whichever thread tells it.
//
// A Result is not dropped unread: a failure let fall is a fault nobody
// tells. A caller that means to go on whatever it answered says so with
// (void).
#include <iosfwd>
#include <memory>

#include "Lib/app/DataFault.h"
#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"

namespace plat {
enum class ThreadRefusal;
}

class [[nodiscard]] Result {
 public:
  Result() = default;
  // A code with no file behind it.
  Result(HRESULT code) noexcept : code_(code) {}  // NOLINT(google-explicit-constructor)
  // A failure and the fault it failed on. Where no memory is left to keep
  // the fault in, the failure goes on without it: its code still says why.
  // A success keeps no fault.
  Result(HRESULT code, DataFault fault) noexcept;
  // The failure of a piece of work that needed a thread the system refused,
  // with what refused it: a want of memory (for the thread's stack) with the
  // code of a want of memory, a limit on threads with a general failure.
  explicit Result(plat::ThreadRefusal refusal) noexcept;

  HRESULT Code() const { return code_; }
  // The fault this failure read, or null.
  const DataFault* Fault() const { return fault_.get(); }
  // Whether this failure is a thread the system refused to make for a limit
  // on threads (a refusal for memory is told as the want of memory).
  bool RefusedForThreadLimit() const { return refusal_ == kRefusedForThreads; }
  // The same failure answered with the caller's own code for it: the file it
  // failed on, or what refused its thread, stays with it; answered as a
  // success, it is a plain success.
  Result As(HRESULT code) const {
    if (Succeeded(code)) return Result(code);
    Result r = *this;
    r.code_ = code;
    return r;
  }

  bool operator==(HRESULT code) const { return code_ == code; }

 private:
  static constexpr u8 kNotRefused = 0, kRefusedForMemory = 1, kRefusedForThreads = 2;
  HRESULT code_ = 0;
  u8 refusal_ = kNotRefused;
  std::shared_ptr<const DataFault> fault_;

  friend bool OutOfMemory(const Result& r);
};

inline bool Failed(const Result& r) { return Failed(r.Code()); }
inline bool Succeeded(const Result& r) { return Succeeded(r.Code()); }

// Whether `r` failed for want of memory (its code says so, or the thread it
// needed was refused the memory for its stack): the one decision every
// teller of a failure makes, so that the box and the exit dialog say the
// same of it. A file it was reading is whole then.
bool OutOfMemory(const Result& r);

// For test failures: the code and the file of its fault.
void PrintTo(const Result& r, std::ostream* os);

// LogHResultError of a failed result's code (a success traces nothing);
// answers the result it was given, for `return LogResultError(...)` forms.
// Only traced, the failure stays with the caller: nothing is dropped.
const Result& LogResultError(const SourcePos* where, const Result& r);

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
