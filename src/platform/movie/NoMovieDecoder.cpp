// The decoder of a build without FFmpeg's libraries: nothing opens, so the
// movie tasks take their skip path.
#include "platform/movie/MovieDecoder.h"

namespace plat::movie {

HRESULT OpenMovieDecoder(std::unique_ptr<ByteSource> source, const DecoderOptions&,
                         std::unique_ptr<MovieDecoder>* out, std::string* reason, std::string* library) {
  if (out) out->reset();
  if (library) library->clear();
  if (reason) *reason = source ? "this build has no movie decoder" : "no source";
  return source ? hr::NotImpl : hr::InvalidArg;
}

bool HaveMovieDecoder() { return false; }
bool MovieLibrariesLoaded() { return false; }
void WaitForMovieLibraryUnload() {}
void SetMovieLibraryUnloadObserver(MovieLibraryUnloadObserver) {}
void SimulateMovieLibraryFailure(const char*) {}

}  // namespace plat::movie
