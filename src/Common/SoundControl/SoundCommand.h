#pragma once
// The script side of sound: play, stop, fade and query music, effects and
// voices by type and slot number n >= 1. The object id (and sound id) of a
// slot is ((n - 1) & 0xFFFFFF) | type << 24, so slot n plays entry n - 1 of
// its bank. Volumes are 0..256 (256 = full), fades in milliseconds. The
// commands work on the live manager; the object operations take a manager.
#include "Common/SoundControl/SndManager.h"
#include "platform/base/Types.h"

namespace AdvSound {

// Operations of SoundCommand.
constexpr int kSoundOpStop = 0;
constexpr int kSoundOpPlay = 1;
constexpr int kSoundOpVolume = 2;
// The module key of an object's fade.
constexpr u32 kSndFadeKey = 1;

// Sound states of GetSoundState.
constexpr int kSoundStateNone = 0;
constexpr int kSoundStateStopped = 1;
constexpr int kSoundStatePlaying = 2;
constexpr int kSoundStateFading = 3;

// Merge flags of a sound pop.
constexpr u32 kSoundPopBgm = 0x01;
constexpr u32 kSoundPopSe = 0x02;
constexpr u32 kSoundPopBoth = 0x04;
constexpr u32 kSoundPopKeepBgm = 0x10;
constexpr u32 kSoundPopKeepSe = 0x20;
constexpr u32 kSoundPopKeepBoth = 0x40;
// The user value of MergeStackedSound.
struct SoundPopParams {
  u32 flags;
  u32 fadeMs;
};

u32 MakeSoundSlotId(int slot, u32 type);

HRESULT SoundCommand(int operation, int slot, u32 volumeClass, bool loop, u32 fadeMs, i32 volume, u32 type);
HRESULT BgmCommand(int operation, int slot, bool loop, u32 fadeMs, i32 volume);
HRESULT SeCommand(int operation, int slot, bool loop, u32 fadeMs, i32 volume);
HRESULT VoiceCommand(int operation, int slot, u32 character, bool loop, u32 fadeMs);

// 0 no object, 1 stopped, 2 playing, 3 fading. Slot 0 asks about every
// object of the type. Without countFades a sound fading out to its stop
// already counts as stopped.
int GetSoundState(int slot, u32 type, bool countFades);
bool IsBgmPlaying(int slot);
bool IsSePlaying(int slot);
bool IsVoicePlaying(int slot, bool countFades);
bool IsBgmFading(int slot);
bool IsSeFading(int slot);
bool IsVoiceFading(int slot);
// Stop (or fade out and stop) every other music or voice object.
bool StopOtherBgm(int keptSlot, u32 fadeMs);
bool StopOtherVoices(int keptSlot, u32 fadeMs);

// 0 started or already playing, 1 the sound failed and its type was muted,
// a failure code for a missing sound id; 0 after a trace for no manager.
HRESULT PlaySoundObject(CSndManager* manager, u32 objectId, u32 soundId, u32 volumeClass, u32 fadeMs, i32 volume,
                        bool loop, bool restart);
// 1, also when there is no such object; a fade's failure code.
HRESULT StopSoundObject(CSndManager* manager, u32 objectId, u32 fadeMs);
HRESULT StopSoundObjectsOfType(CSndManager* manager, u32 type, u32 fadeMs);
// Replaces the object's fade by one from its current volume to the target
// over the time; a time of 0 applies the target (and the stop) at once.
HRESULT FadeSoundObject(CSndManager* manager, CSndObject* object, u32 timeMs, i32 target, bool stop);
bool HasSoundFade(CSndManager* manager, CSndObject* object);
bool IsStopFade(CSndManager* manager, CSndObject* object);

// Smaller operations (nothing in the game calls them).
bool AnySoundFadeRunning(CSndManager* manager);
bool IsSoundTypeIdValid(bool flag, u32 type);
bool HasLoopFlag(CSndManager* manager, u32 objectId, bool flag);
bool FadeSoundType(CSndManager* manager, u32 type, u32 timeMs, i32 target, bool stop);
HRESULT FadeOutSoundObject(CSndManager* manager, CSndObject* object, u32 timeMs);
HRESULT FadeInSoundObject(CSndManager* manager, CSndObject* object, u32 timeMs);

// The merge callback of a sound pop (user value: a SoundPopParams).
CSndObject* MergeStackedSound(CSndManager* manager, u32 kind, CSndObject* live, CSndObject* stored, uintptr_t user);
// Keeps a live object (fading it out unless the stored state has it or keep
// is set), or restores a stored one with a fade up to full volume.
CSndObject* KeepOrFadeSound(CSndManager* manager, CSndObject* live, CSndObject* stored, bool keep, u32 fadeMs);

}  // namespace AdvSound
