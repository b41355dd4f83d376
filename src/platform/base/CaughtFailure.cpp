#include "platform/base/CaughtFailure.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <new>

#include "platform/posix/MemoryReserve.h"

namespace plat {
namespace {

void WriteToStandardError(const char* file, u32 line, HRESULT code, const char* what) {
  std::fprintf(stderr, "lanternwake: %s(%u): failure caught : hr=0x%08x (%s)\n", file, line, static_cast<u32>(code),
               what);
}

std::atomic<FailureSink> g_sink{&WriteToStandardError};

}  // namespace

void SetFailureSink(FailureSink sink) { g_sink.store(sink ? sink : &WriteToStandardError); }

HRESULT ReportCaughtFailure(const char* file, u32 line) {
  // What an edge catches ends the run: the memory held back for its end is
  // given back first, so that telling of it (its trace, the fatal error,
  // the exit dialog) finds room also when the heap had none left.
  ReleaseMemoryReserve();
  HRESULT code = hr::Fail;
  const char* what = "unknown exception";
  // Nothing here may allocate: the want of memory is what is reported most.
  try {
    throw;
  } catch (const std::bad_alloc& e) {
    code = hr::OutOfMemory;
    what = e.what();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  g_sink.load()(file, line, code, what);
  return code;
}

}  // namespace plat
