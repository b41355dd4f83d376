#pragma once
// The volume law every volume of the program goes through, the voice-id
// arithmetic, the mute box, the volume sliders' set-up, and the small
// play-a-file helpers.
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"
#include "platform/base/Types.h"

namespace plat::ui {
class Control;
}
class CWave2;

// 0..255 -> 4000 x log10(v / 255) millibels, truncated; 0 or less -> -10000.
i32 VolumeToMillibel(i32 volume);
// The inverse: -10000 or less -> 0, 0 or more -> 255.
i32 MillibelToVolume(i32 millibels);

// Voice ids: file x 100000 + entry.
u32 SoundIdToFileIndex(u32 id);
u32 SoundIdToEntryIndex(u32 id);
u32 MakeSoundId(u32 entry, u32 file);

// Verbs of the mute box, by kind.
constexpr u32 kSoundMuteVerbNone = 0;
constexpr u32 kSoundMuteVerbOpen = 1;
constexpr u32 kSoundMuteVerbPlay = 2;
// "\"name\" (number) を<verb>できません。" and, with mute, the line that the type is muted.
int ShowSoundMuteBox(u32 kind, const char16_t* name, i32 number, const char16_t* typeText, bool mute);

// Range 0..255, page 51, ticks every 43: the settings dialogs' volume sliders.
void SetupVolumeTrackbar(plat::ui::Control* trackbar);

// Plays a sound file as a stream at a settings volume. Sound off: 0. A file
// that does not read fails naming it with what ails it.
Result PlaySoundFile(CLumoraAudioPlayer* player, const char16_t* path, i32 volume, bool loop);
// Plays sound-effect id (file = id / 256, entry = id % 256) at volume x the
// system-sound volume / 255. 0, or 1 after a failure (the player is freed;
// a pack or entry that does not read is told once in a run).
HRESULT PlaySeById(CLumoraAudioPlayer* player, u32 id, bool loop, i32 volume);
// The wave voice helpers: 0 played (or sound off), 1 the open failed, 2 the play failed.
u32 PlayWaveFile(CWave2* wave, const char16_t* path, bool loop, i32 volume);
i32 GetWaveVolume(CWave2* wave);
void SetWaveVolume(CWave2* wave, i32 volume);
