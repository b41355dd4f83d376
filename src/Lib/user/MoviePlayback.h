#pragma once
// What both movie players share: a movie file (below the data root when one
// is set) opened for the platform's movie decoder, its sound played through
// a streaming voice of the current sound device at the movie's own rate, and
// the movie's clock. The clock follows the voice's play cursor, or the frame
// clock when the movie is silent or no voice could be made, and the picture
// shown is the one due at the clock, so picture and sound stay together.
//
//   CMoviePlayback movie;
//   movie.Open(path, false, true);       // decoding starts
//   movie.Play();
//   each frame: movie.Advance(elapsedMs), then convert the picture shown
//   until movie.IsFinished()
#include <memory>
#include <string>
#include <vector>

#include "Lib/app/Result.h"
#include "platform/audio/SoundDevice.h"
#include "platform/movie/MovieDecoder.h"

// The pixel layout the decoder writes for a texture or surface format;
// false for a format it cannot write.
bool MovieLayoutOf(u32 format, plat::movie::PixelLayout* layout);

class CMoviePlayback {
 public:
  CMoviePlayback() = default;
  ~CMoviePlayback() { Close(); }
  CMoviePlayback(const CMoviePlayback&) = delete;
  CMoviePlayback& operator=(const CMoviePlayback&) = delete;

  // Opens the file and starts decoding, stopped at 0. With `withSound` the
  // movie's sound (when it has any and a sound device is open) gets a voice.
  // Traced failures: 0x80070002 for a missing file, the file system's error,
  // or the decoder's (0x8007000D for bytes no library plays, E_NOTIMPL in a
  // build without a decoder; 0x8007007E or E_OUTOFMEMORY for a library of
  // the decoder that could not be loaded, named by FailedLibrary). The
  // file's own failures (it cannot be opened, no library plays its bytes,
  // memory ran short while they were read) name it by its path.
  Result Open(const char16_t* path, bool loop, bool withSound);
  // The decoder's library that kept the last Open from succeeding; empty
  // when the failure was another.
  const std::u16string& FailedLibrary() const { return failedLibrary_; }
  void Close();
  bool IsOpen() const { return decoder_ != nullptr; }
  plat::movie::MovieDecoder* Decoder() const { return decoder_.get(); }
  // A voice plays the movie's sound.
  bool HasSound() const { return voice_ != nullptr; }

  // Starts or goes on from the clock's time (nothing once finished); a voice
  // that refuses to play is given up and the movie goes on silent. The clock
  // and the voice start once the decoder has the picture of the clock's time
  // and the first 100 ms of sound (at once in step mode; while the decoding
  // thread catches up, the frames of Advance wait for it, at most 500 ms of
  // their time). True when the picture shown changed.
  bool Play();
  // Playing, and waiting for the decoder's first picture and sound.
  bool IsPrerolling() const { return prerolling_; }
  void Stop();
  bool IsPlaying() const { return playing_; }
  // Millibels, clamped; kept for the voice.
  void SetVolume(i32 millibels);
  i32 Volume() const { return volume_; }

  // One frame while playing: the clock moves on by the sound's cursor, or by
  // `elapsedMs` without sound, and the end of a movie that does not loop is
  // noticed (playing stops). True when the picture shown changed.
  bool Advance(u32 elapsedMs);
  // Takes the picture due at the clock; true when it changed.
  bool TakePicture();
  bool IsFinished() const { return finished_; }
  // Why it finished before the movie's end, with the file: the decoder met
  // errors, or the file broke off before the length it states (a cut file).
  // Ok while it plays, and when it played to its end.
  const Result& EndFailure() const { return endFailure_; }
  bool EndedEarly() const { return Failed(endFailure_); }
  // The movie's time in microseconds.
  i64 ClockUs() const { return clockUs_; }
  // Goes to `timeUs` of the first pass, stopped there.
  HRESULT SeekTo(i64 timeUs);

 private:
  void OpenVoice();
  void FeedSound();
  // Starts the clock and the voice when the decoder is ready (or the wait is
  // over); true when the picture shown changed.
  bool EndPreroll();
  i64 SoundClockUs() const { return static_cast<i64>(consumed_ * 1000000 / rate_); }

  std::u16string path_, failedLibrary_;
  std::unique_ptr<plat::movie::MovieDecoder> decoder_;
  bool loop_ = false, playing_ = false, finished_ = false, prerolling_ = false;
  Result endFailure_;
  u32 prerollWaitedMs_ = 0;
  i64 clockUs_ = 0;
  // Sound: the voice's ring, the timeline frames written into it and those
  // its cursor has passed.
  std::unique_ptr<plat::audio::VoiceBuffer> voice_;
  u32 rate_ = 0, ringFrames_ = 0, cursor_ = 0, writeAt_ = 0;
  u64 written_ = 0, consumed_ = 0;
  std::vector<i16> block_;
  i32 volume_ = 0;
};
