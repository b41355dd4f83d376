/*
 * One atomic word holds a mute bit per switch, and a switch is on only while its saved setting is
 * on and its bit here is clear.
 */
#include "Common/SoundControl/SoundSessionMute.h"

#include <atomic>

#include "Common/SaveControl/SystemInf.h"

namespace {
std::atomic<u32> g_muted{0};
}  // namespace

void MuteSoundSwitchForSession(u32 bit) {
  if (bit < 32) g_muted |= 1u << bit;
}

bool IsSoundSwitchMutedForSession(u32 bit) { return bit < 32 && (g_muted.load() >> bit & 1) != 0; }

void ClearSoundSessionMute(u32 bit) {
  if (bit < 32) g_muted &= ~(1u << bit);
}

void ClearAllSoundSessionMutes() { g_muted = 0; }

bool IsSoundSwitchOn(u32 bit) { return g_SystemInf.IsSoundEnabled(bit) && !IsSoundSwitchMutedForSession(bit); }
