#pragma once
// Failures caught where the platform layer calls code that cannot answer it
// with a code: a modal loop's step, a thread's body, a callback of the window
// or sound system. An exception (most often the want of memory) must not end
// the program there; it is turned into a code and handed to the program,
// which traces it and ends the run through its fatal path.
#include "platform/base/Types.h"

namespace plat {

// Where caught failures go: `file` and `line` are the edge that caught it
// (the path relative to src/), `what` the exception's own words.
using FailureSink = void (*)(const char* file, u32 line, HRESULT code, const char* what);
// Null restores the default, which writes to standard error.
void SetFailureSink(FailureSink sink);

// Inside a catch (...): gives back the memory held back for the run's end
// (the run ends on what was caught), hands the exception being handled to
// the sink and answers its code: E_OUTOFMEMORY for a want of memory, E_FAIL
// for any other.
HRESULT ReportCaughtFailure(const char* file, u32 line);

}  // namespace plat

#define PLAT_REPORT_CAUGHT() ::plat::ReportCaughtFailure(__FILE__, static_cast<u32>(__LINE__))
