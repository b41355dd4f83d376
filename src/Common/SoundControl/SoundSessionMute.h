#pragma once
// Sound switches muted for this run only. A sound that cannot be loaded or
// played silences its switch (music, effects, voices, system sounds) and the
// player is told; the saved settings keep the switch as the player set it,
// so one broken file does not silence the game for good. The bits are the
// settings record's sound-switch bits.
#include "platform/base/Types.h"

constexpr u32 kSoundSwitchBgm = 0;
constexpr u32 kSoundSwitchSe = 1;
constexpr u32 kSoundSwitchVoice = 2;
constexpr u32 kSoundSwitchSystem = 3;

void MuteSoundSwitchForSession(u32 bit);
bool IsSoundSwitchMutedForSession(u32 bit);
// The player switched it on again in the settings.
void ClearSoundSessionMute(u32 bit);
void ClearAllSoundSessionMutes();
// What the sound code obeys: the saved switch, unless muted for this run.
bool IsSoundSwitchOn(u32 bit);
