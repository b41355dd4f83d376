#include "Common/Utilitys/DsmvUtil.h"

#include "Lib/app/Trace.h"

namespace {
// The plug-in's CreateDsMovie; nothing on this system provides one.
using CreateDsMovieFunction = HRESULT (*)(u32 flags, void** movie);
CreateDsMovieFunction g_createDsMovie = nullptr;
}  // namespace

HRESULT LoadMovieLibrary(const char16_t* folder) {
  if (!folder) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  TraceLog(LW_HERE, kTraceInfo, u"movie plug-in : not available on this system (folder \"%s\")", folder);
  return hr::Ok;
}

bool IsMovieLibraryLoaded() { return g_createDsMovie != nullptr; }

HRESULT CreateDsMovieObject(void** movie) {
  if (!g_createDsMovie) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrMovieNotLoaded;
  }
  const HRESULT h = g_createDsMovie(0x01000000, movie);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT DrawDsMovieFrame(void* movie, int, int) {
  // No movie object can exist here: whatever is handed in is not one.
  (void)movie;
  TraceLog(LW_HERE, kTraceError, u"error");
  return hr::InvalidArg;
}
