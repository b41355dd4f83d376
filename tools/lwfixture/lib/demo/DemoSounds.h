#pragma once
// The demo game's sounds, made from fixed seeds: short melodic music loops
// over chords, the effects (click, chime, page turn) and voices (short
// formant-shaped phrases). All mono at demo::kSoundRate.
#include <vector>

#include "platform/base/Types.h"

namespace lwfix::demo {

struct DemoSound {
  std::vector<i16> pcm;  // mono
  u32 loopStart = 0;     // frames; loopEnd 0 = no loop
  u32 loopEnd = 0;
};

DemoSound MakeMusic(u32 track);     // track 0..kMusicTracks-1: an intro bar, then the loop
DemoSound MakeSystemSound(u32 n);   // 0..kSystemSounds-1
DemoSound MakeSceneEffect(u32 n);   // 0: chime, 1: page turn
DemoSound MakeVoice(u32 speaker, u32 phrase);
DemoSound MakeSceneVoice(u32 entry);  // entry 0..kSceneVoices-1 of voice/v0000
DemoSound MakeSilence(u32 frames);

// The sound as a "ONCE" entry (Ogg Vorbis under a serial of its own).
std::vector<u8> SoundEntry(const DemoSound& sound, int serial);

}  // namespace lwfix::demo
