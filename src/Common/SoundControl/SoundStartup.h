#pragma once
// Starting and stopping the sound system. Start-up opens the sound device on
// the configured sink, makes the primary buffer and plays the silent
// keep-alive sound; any failure only switches sound off for the run and
// tells the player why. While sound is not running, sound types count as
// silenced and the system sounds and the ducking stay idle.
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"
#include "platform/base/Types.h"

// Reasons shown when sound cannot start.
constexpr u32 kSoundReasonDevice = 1;   // the device would not open
constexpr u32 kSoundReasonPrimary = 2;  // no primary buffer
constexpr u32 kSoundReasonNoWave = 3;   // no output device at all
// The device would not open because the thread it plays on could not start:
// a limit on threads refused it, or the memory for it was not there.
constexpr u32 kSoundReasonThreadLimit = 4;
constexpr u32 kSoundReasonThreadMemory = 5;
const char16_t* SoundStartupReasonText(u32 reason);

// Always true: a failure only switches sound off.
bool SoundStartup(void* mainWindow);
void SoundShutdown();
bool IsSoundRunning();
// The window boxes about sound are shown on (the one SoundStartup was given).
void* SoundMainWindow();
// The keep-alive player, for tests.
CLumoraAudioPlayer& StartupSoundPlayer();

constexpr u32 kSoundPathChars = 260;
// "<data root><name>", false when it does not fit in kSoundPathChars.
bool MakeSoundDataPath(char16_t* out, const char16_t* format, ...);
