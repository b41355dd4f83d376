#pragma once
// The full-screen movie player of the window: it plays one movie file in a
// child area of the game window. This system has no movie decoder, so a movie
// never opens (0x80070002 for a missing file, E_NOTIMPL for any other) and
// the movie task skips it; the player's states and its suspend and resume
// around a screen-mode change are kept for the hooks of the main window.
#include <string>

#include "platform/base/Types.h"

class CDShowRender {
 public:
  CDShowRender() = default;
  ~CDShowRender() { Release(); }
  CDShowRender(const CDShowRender&) = delete;
  CDShowRender& operator=(const CDShowRender&) = delete;

  HRESULT SetOwner(void* window, const Rect& rect);
  HRESULT Open(const char16_t* fileName, bool withAudio);
  HRESULT Play();
  HRESULT Stop();
  HRESULT SetVolume(i32 millibels);
  void Suspend();
  HRESULT Resume();
  u32 Release();

  bool IsOpen() const { return open_; }
  bool IsRunning() const { return running_; }
  // The movie has played to its end. No movie runs here, so only a closed
  // player (nothing left to play) counts as complete.
  bool IsComplete() const { return !open_; }
  const Rect& VideoRect() const { return rect_; }

 private:
  void* owner_ = nullptr;
  Rect rect_;
  std::u16string fileName_;
  bool open_ = false;
  bool running_ = false;
  bool audio_ = false;
  i32 volume_ = 0;
  i64 current_ = 0, stop_ = 0;
  bool suspendedAudio_ = false;
  i32 suspendedVolume_ = 0;
};
