#pragma once
// The movie decoder: reads one movie from bytes we hand it (never by name),
// decodes its picture and sound on a worker thread into bounded queues, and
// gives the picture due at a time on the movie's timeline and the sound that
// follows a position on it.
//
// Times are microseconds on the movie's timeline: the first picture or sound
// of the file is 0, and a looping movie's timeline goes on across its passes
// (the second pass starts where the first ended), so a clock that only grows
// drives both.
//
// In step mode (tests, fuzzing) the decoder never answers from a half-filled
// queue: a call waits until the worker has decoded what the asked time needs,
// or has reached the end, or can go no further. Without it the calls take
// what is there, so a slow decoder costs pictures, never the game's frame.
//
// A file the libraries cannot read, a stream past the size limits, decode
// errors and cut files never crash or hang: opening fails with a reason for
// the caller's trace, and trouble while playing ends the movie as finished.
#include <memory>
#include <string>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

namespace plat::movie {

// Limits checked before anything is allocated for a stream.
constexpr u32 kMaxMovieSide = 4096;
constexpr u32 kMaxMoviePixels = 4096u * 2304u;
constexpr u32 kMaxMovieChannels = 8;
constexpr u32 kMinMovieRate = 8000, kMaxMovieRate = 192000;

// The bytes of one movie: an opened file, or memory. Read answers the bytes
// read (0 at the end, negative on an error); Seek the new position or -1.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual i64 Read(u8* buffer, u32 n) = 0;
  virtual i64 Seek(i64 offset, u32 method) = 0;  // plat::SeekMethod
  virtual i64 Size() = 0;
};
// Takes the opened file.
std::unique_ptr<ByteSource> MakeFileSource(FileHandle file);
// Reads `size` bytes at `data`, which must outlive the source.
std::unique_ptr<ByteSource> MakeMemorySource(const u8* data, size_t size);

// How the picture is written into a texture's memory, per pixel format.
enum class PixelLayout : u32 {
  Bgra8888,  // 32-bit A8R8G8B8 and X8R8G8B8, alpha 255
  Rgb565,
  Argb1555,  // alpha bit set
  Argb4444,  // alpha 15
};

struct MovieInfo {
  u32 width = 0, height = 0;  // of the picture
  bool hasAudio = false;
  u32 sampleRate = 0;       // of the sound the decoder gives (16-bit stereo)
  i64 durationUs = 0;       // 0 when the file does not say
  std::string description;  // container and codecs, for traces
};

struct DecoderOptions {
  bool loop = false;
  bool stepMode = false;
  bool wantAudio = true;
};

class MovieDecoder {
 public:
  virtual ~MovieDecoder() = default;
  virtual const MovieInfo& Info() const = 0;

  // Moves the picture shown to the last one due at `timeUs`; true when it
  // changed.
  virtual bool AdvanceVideo(i64 timeUs) = 0;
  virtual bool HasPicture() const = 0;
  // The timeline time of the picture shown.
  virtual i64 PictureTime() const = 0;
  // Writes the picture shown, scaled to `width` x `height`, at `pitch`
  // bytes a row.
  virtual bool ConvertPicture(u8* dst, u32 pitch, u32 width, u32 height, PixelLayout layout) = 0;

  // Fills `frames` stereo frames of sound from frame `fromFrame` of the
  // timeline (counted at Info().sampleRate); a gap before the next sound and
  // the time after the end are silence. Answers the frames written, fewer
  // only while the worker is behind.
  virtual u32 ReadAudio(u64 fromFrame, i16* out, u32 frames) = 0;

  // True once a movie that does not loop has nothing left to show or sound
  // at `timeUs`.
  virtual bool IsFinishedAt(i64 timeUs) = 0;
  // Starts again at `timeUs` (which must lie in the first pass).
  virtual HRESULT SeekTo(i64 timeUs) = 0;
  // Decode errors met so far (errors that ended the movie included), and
  // the last one's text.
  virtual u32 ErrorCount() const = 0;
  virtual std::string LastError() const = 0;
  // The most decoded pictures that waited at once so far: the queue keeps
  // at most a few however far the sound reads ahead (tests, figures).
  virtual u32 MostPicturesQueued() const = 0;
};

// Opens and starts decoding; `reason` receives the libraries' reason for a
// failure: E_INVALIDARG without a source, E_NOTIMPL in a build without the
// libraries (or with libraries that lack a function it needs), 0x8007000D
// for bytes that are no playable movie (no picture, a stream past the
// limits), E_OUTOFMEMORY. A library that cannot be loaded fails with
// 0x8007007E, or with E_OUTOFMEMORY when the system would not map it into
// memory; `library` then receives its name as the loader gave it (the one
// asked for, or one it needs), and is empty for every other failure.
HRESULT OpenMovieDecoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options,
                         std::unique_ptr<MovieDecoder>* out, std::string* reason, std::string* library = nullptr);
// Whether this build decodes movies at all. FFmpeg's libraries are loaded
// when a movie is opened and closed again when the last open movie is: on a
// machine without them that movie (and every later one) fails to open,
// naming the library. One refused for want of memory gives back what had
// loaded, and the next movie tries again.
bool HaveMovieDecoder();
// Whether the libraries are loaded (from a movie's opening until the last
// open one is closed). Closing the last one hands the libraries to a thread
// of their own, which unloads them unless a movie has opened again by then.
bool MovieLibrariesLoaded();
// Returns once the libraries that closing the last movie gave up are
// unloaded (or kept by a movie opened since). For tests and measurements.
void WaitForMovieLibraryUnload();
// Tests: called on the unloading thread just before the libraries are
// closed (nullptr: none).
using MovieLibraryUnloadObserver = void (*)();
void SetMovieLibraryUnloadObserver(MovieLibraryUnloadObserver observer);
// Tests: every movie opened fails as though the loader had refused a
// library with this text ("libx.so.1: failed to map segment from shared
// object"); nullptr or empty: no longer.
void SimulateMovieLibraryFailure(const char* loaderText);

// Step mode for every decoder opened from now on (tests, fuzzing).
void SetMovieStepMode(bool on);
bool MovieStepMode();

}  // namespace plat::movie
