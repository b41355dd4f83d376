#pragma once
// A small player for CD audio tracks and media files through media command
// strings: it opens the CD audio device or a file under an alias, plays a
// whole track or the whole file with notification to a window, plays again
// when the notification comes and repeat is set, and stops and closes.
// Stop also closes the device; it must be opened again before the next play.
#include <memory>

#include "platform/base/Types.h"

// Device types for files, by index.
constexpr u32 kMciTypeWaveAudio = 0;
constexpr u32 kMciTypeSequencer = 1;
constexpr u32 kMciTypeAviVideo = 2;

class CMciPlayer {
 public:
  CMciPlayer() = default;
  ~CMciPlayer() { Release(); }
  CMciPlayer(const CMciPlayer&) = delete;
  CMciPlayer& operator=(const CMciPlayer&) = delete;

  bool SetAlias(const char16_t* name);
  bool OpenCdAudio();
  bool OpenFile(const char16_t* path, u32 type);
  bool PlayTrack(u32 track, void* window);
  bool Play(void* window);
  // For the owner to call when its window receives the notification of `device`.
  void OnNotifyCd(u32 device);
  void OnNotifyFile(u32 device);
  void StopIfPlaying();
  // Stops and closes; answers the error of the first command that failed.
  u32 Stop();
  void Release();

  u32 DeviceId() const { return deviceId_; }
  bool IsPlaying() const { return playing_ != 0; }
  u32 repeat = 0;  // set by the owner directly

 private:
  u32 Send(const char16_t* format, ...);
  bool PlayWholeTrack();

  u32 deviceId_ = 0;
  u32 playing_ = 0;
  u32 track_ = 0;
  void* window_ = nullptr;
  std::unique_ptr<char16_t[]> alias_;
};
