#pragma once
// Ducking: the music goes down toward its quieter while-voice volume while
// character voices are registered, and comes back up when they have ended.
// A ramp position P (ms, 0..T) moves by the frame time toward T while the
// voice list holds entries and toward 0 while it is empty; T is the music
// volume change time of the settings. The level L = P x 1024 / T reaches the
// music through the BGM type's volume (VoicePlaybackFadeApply); every change
// of P recomputes the volumes of all sound objects.
//
// Voice keys are the adventure part's voice ids (file x 100000 + entry).
// Main thread only.
#include <vector>

#include "platform/base/Types.h"

// Ducking states.
constexpr int kDuckingOff = 0;
constexpr int kDuckingIdle = 1;
constexpr int kDuckingRamping = 2;
constexpr int kDuckingFull = 3;
// Voice entry states.
constexpr int kDuckVoiceRegistered = 1;
constexpr int kDuckVoicePlaying = 2;
// Elapsed times above this count as this (compared unsigned).
constexpr u32 kDuckingMaxStep = 100000;

HRESULT VoicePlaybackFadeInit();
void VoicePlaybackFadeShutdown();
u32 VoicePlaybackFadeReloadSettings();
bool VoicePlaybackFadeAddVoice(u32 key);
bool VoicePlaybackFadeSetVoiceState(u32 key, int state);
// Key 0 empties the list (true); another key removes its entry (false).
bool VoicePlaybackFadeRemoveVoice(u32 key);
void VoicePlaybackFadeRecomputeState();
// The ducking state while ducking can act (sound running, ducking and music
// switched on, some music playing), else 0.
int VoicePlaybackFadeGetState();
// The settings' music volume v (0..255) after ducking.
int VoicePlaybackFadeApply(int v);
// Once per frame, before the pending system sound.
bool VoicePlaybackFadeUpdate(u32 elapsedMs);

// Smaller queries (nothing in the game calls them).
u32 VoicePlaybackFadeCount();
int VoicePlaybackFadeGetVoiceState(u32 key);
i32 VoicePlaybackFadeGetPosition();
// The level last computed, 0..1024.
i32 VoicePlaybackFadeLevel();
struct DuckVoice {
  u32 key;
  int state;
};
const std::vector<DuckVoice>& VoicePlaybackFadeVoices();
// Two text queries of the ducking that answer an empty string whatever the
// state.
const char16_t* VoicePlaybackFadeEmptyTextA();
const char16_t* VoicePlaybackFadeEmptyTextB();
