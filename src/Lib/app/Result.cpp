/*
 * Builds the failures that travel up to whoever reports them: a code and, where known, the data
 * file it concerns or the thread refusal behind it. The data-file makers settle a fault kind and a
 * shown name, then go through DataFailure into the constructor that keeps the fault behind a
 * shared pointer, so copies of a Result share one fault. Running out of memory on the way costs
 * the name and leaves the code.
 */
#include "Lib/app/Result.h"

#include <cstdio>
#include <new>
#include <ostream>
#include <utility>

#include "Lib/app/DataRoot.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"
#include "platform/posix/Thread.h"

Result::Result(HRESULT code, DataFault fault) noexcept : code_(code) {
  if (Succeeded(code)) return;
  try {
    fault_ = std::make_shared<const DataFault>(std::move(fault));
  } catch (const std::bad_alloc&) {
    // The failure stands; only the name of its file is lost.
  }
}

Result::Result(plat::ThreadRefusal refusal) noexcept
    : code_(refusal == plat::ThreadRefusal::Memory ? hr::FromWin32(win32err::NotEnoughMemory) : hr::Fail),
      refusal_(refusal == plat::ThreadRefusal::Memory ? kRefusedForMemory : kRefusedForThreads) {}

// As() can give a refusal for memory the caller's own code, so the code by itself is not enough:
// such a refusal answered as hr::Fail still counts here through refusal_.
bool OutOfMemory(const Result& r) {
  return Failed(r) && (IsOutOfMemoryCode(r.Code()) || r.refusal_ == Result::kRefusedForMemory);
}

void PrintTo(const Result& r, std::ostream* os) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<u32>(r.Code()));
  *os << code;
  if (const DataFault* f = r.Fault()) *os << " (" << plat::Utf16ToUtf8(f->file) << ": " << static_cast<int>(f->kind) << ")";
  if (r.RefusedForThreadLimit()) *os << " (a thread refused by a limit on threads)";
}

const Result& LogResultError(const SourcePos* where, const Result& r) {
  if (Failed(r)) LogHResultError(where, r.Code());
  return r;
}

// The names are made where memory may have run out: without room for them
// the failure goes on with its code alone.
Result DataFileFailure(std::u16string_view path, HRESULT code, DataFaultKind broken, std::u16string_view shownAs) {
  const DataFaultKind kind = ClassifyDataFile(path, broken);
  // Set before the try, so the bare code returned when the names cannot be made already suits the
  // kind found.
  code = DataFaultCode(kind, code);
  try {
    return DataFailure(std::u16string(shownAs.empty() ? path : shownAs), kind, code);
  } catch (const std::bad_alloc&) {
    return code;
  }
}

Result DataFailure(std::u16string file, DataFaultKind kind, HRESULT code) {
  return Result(code, DataFault{std::move(file), kind});
}

Result BrokenDataEntry(std::u16string_view archiveName, std::u16string_view entry, HRESULT code) {
  try {
    return DataFailure(DataEntryFaultName(std::u16string(GetDataRoot()) + std::u16string(archiveName), entry),
                       DataFaultKind::Broken, code);
  } catch (const std::bad_alloc&) {
    return code;
  }
}
