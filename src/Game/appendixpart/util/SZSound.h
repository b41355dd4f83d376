#pragma once
// A sound of a sound pack in an archive, played once at the volume of one
// of the settings' sound channels (0 music, 1 effects, 2 voices, 3 system
// sounds, 4 music under voices) and kept silent while that channel's switch
// is off.
#include <string>

#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"

class CSZSound : public CLumoraAudioPlayer {
 public:
  CSZSound() = default;
  ~CSZSound() override;

  void Set(const char16_t* archive, const char16_t* entry, i32 channel);
  // E_INVALIDARG before Set has named the pack. A pack or sound that does
  // not read fails naming the archive's entry, or the sound in it where the
  // pack reads.
  Result Open(u32 entry);
  void ApplyVolume(i32 channel);
  // 0 without doing anything while sound is off for the run or muted.
  HRESULT Play();
  void Stop();
  HRESULT Rewind();
  void UseBgmChannel();
  void UseSeChannel();
  void UseVoiceChannel();
  void UseSystemChannel();
  bool IsPlaying() const;
  void Close();

  bool IsMuted() const { return muted_ != 0; }
  i32 Channel() const { return channel_; }

 private:
  void UseChannel(i32 channel, bool enabled);

  u8 muted_ = 0;
  std::u16string archive_, entry_;
  bool named_ = false;
  i32 channel_ = 0;
};
