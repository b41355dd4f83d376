#pragma once
// The window movie player: it plays one movie file over a rectangle of the
// game window. The movie is decoded by the platform's movie decoder on its
// own worker thread and its sound plays through a voice of the sound device;
// the player has no window of its own: each frame, Render lays the picture
// due at the movie's clock over the rectangle of the graphics device's back
// buffer, and the game's present shows it. Suspend and Resume keep the movie's
// place and volume across a change of the screen mode, in which the player
// is opened anew from its file.
//
//   CDShowRender player;
//   player.SetOwner(window, Rect{0, 0, 1280, 720});
//   player.Open(path, withSound);           // stopped at the start
//   player.SetVolume(-600);
//   player.Play();
//   each frame: player.Render(device, elapsedMs) until player.IsComplete()
//
// Main thread only.
#include <string>

#include "Lib/user/MoviePlayback.h"
#include "platform/base/Types.h"

namespace plat::gfx {
class Device;
}

class CDShowRender {
 public:
  CDShowRender() = default;
  ~CDShowRender() { Release(); }
  CDShowRender(const CDShowRender&) = delete;
  CDShowRender& operator=(const CDShowRender&) = delete;

  // The window and the rectangle of it (back-buffer pixels) the next movie
  // opened plays in. Always 0.
  HRESULT SetOwner(void* window, const Rect& rect);
  // Closes the open movie, then opens `fileName`: 0x80070002 when it does
  // not exist, the decoder's failure (traced) when no library plays it; after
  // a failure nothing is held. The movie's sound plays only `withAudio`.
  // The file's own failures name it (CMoviePlayback::Open).
  Result Open(const char16_t* fileName, bool withAudio);
  // S_FALSE when nothing is open.
  HRESULT Play();
  // Always 0; the movie keeps its place.
  HRESULT Stop();
  // S_FALSE without sound.
  HRESULT SetVolume(i32 millibels);
  // Stops and remembers the place, whether the movie had sound and its
  // volume; the movie stays open.
  void Suspend();
  // Opens the file again at the remembered place and volume and plays; 0
  // when nothing is open; a failure to open again is traced and returned and
  // leaves the player closed, with that failure as its end's.
  Result Resume();
  // Closes the movie; 0.
  u32 Release();

  // One frame of the running movie: its clock moves on (by the sound's
  // cursor, or by `elapsedMs` when silent) and the picture due is drawn over
  // the rectangle of `device`'s back buffer. S_FALSE when nothing was drawn
  // (not running, no picture yet), E_INVALIDARG without a device, the
  // device's failure otherwise.
  HRESULT Render(plat::gfx::Device* device, u32 elapsedMs);

  bool IsOpen() const { return open_; }
  bool IsRunning() const { return running_; }
  // The movie has played to its end, or nothing is open (nothing is left to
  // play).
  bool IsComplete() const { return !open_ || movie_.IsFinished(); }
  // Why it was complete before the movie's end, with the file
  // (CMoviePlayback::EndFailure, or the failure to open it again when it
  // resumed); Ok when it was not.
  Result EndFailure() const { return open_ ? movie_.EndFailure() : resumeFailure_; }
  // The decoder's library that kept the last Open from succeeding, or empty.
  const std::u16string& FailedLibrary() const { return movie_.FailedLibrary(); }
  const Rect& VideoRect() const { return rect_; }
  bool HasAudio() const { return audio_; }
  // Microseconds of the movie: the seekable range of the open movie (the
  // latest 0 when the file does not tell its length), and where it is now.
  i64 EarliestPosition() const { return earliest_; }
  i64 LatestPosition() const { return latest_; }
  i64 CurrentPosition() const { return movie_.ClockUs(); }

 private:
  void* owner_ = nullptr;
  Rect rect_;
  std::u16string fileName_;
  bool open_ = false;
  bool running_ = false;
  bool audio_ = false;
  CMoviePlayback movie_;
  i64 earliest_ = 0, latest_ = 0;
  i64 current_ = 0, stop_ = 0;
  bool suspendedAudio_ = false;
  Result resumeFailure_;
  i32 suspendedVolume_ = 0;
};
