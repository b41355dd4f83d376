#pragma once
// The system voices: a spoken line at save, load, the title and the brand
// screen, one of the event's voices in its pack in "gd.arc", picked at
// random. They play through one player at the system-sound volume doubled.
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"
#include "platform/base/Types.h"

class CSystemVoice {
 public:
  CSystemVoice() = default;
  virtual ~CSystemVoice();
  CSystemVoice(const CSystemVoice&) = delete;
  CSystemVoice& operator=(const CSystemVoice&) = delete;

  // Opens a voice of the event (0 save, 1 load, 3 title, 4 brand) while
  // sound runs and system sounds are on; events above 4 are refused.
  void Play(u32 event);
  // Starts what Play opened, at min(2 x the system-sound volume, 255).
  void Start();
  bool IsPlaying() const;
  void Stop();
  CLumoraAudioPlayer& Player() { return player_; }

 private:
  CLumoraAudioPlayer player_;
};

extern CSystemVoice g_SystemVoice;
