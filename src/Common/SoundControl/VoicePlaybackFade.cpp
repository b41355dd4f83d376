/*
 * Keeps the list of registered voices and a ramp position in one shared record, and turns them
 * into the volume the music should have. Voice keys come in through the add, state and remove
 * calls. The per-frame update drops finished voices, moves the position, settles the state and has
 * the sound manager recompute its volumes when the position moved. The apply function then derives
 * the level from that position, so the position has to move before the volumes are recomputed.
 */
#include "Common/SoundControl/VoicePlaybackFade.h"

#include <algorithm>
#include <vector>

#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace {

constexpr u32 kDuckingBgmWhileVoiceSwitch = 4;

struct Ducking {
  std::vector<DuckVoice> voices;  // by key; equal keys cannot occur
  i32 time = 0;                   // T
  i32 position = 0;               // P
  i32 level = 0;                  // L
  int state = kDuckingOff;
};
Ducking g_ducking;

DuckVoice* FindVoice(u32 key) {
  for (DuckVoice& v : g_ducking.voices) {
    if (v.key == key) return &v;
  }
  return nullptr;
}

}  // namespace

HRESULT VoicePlaybackFadeInit() {
  g_ducking.position = 0;
  g_ducking.level = 0;
  g_ducking.state = kDuckingIdle;
  g_ducking.voices.clear();
  g_ducking.voices.reserve(10);
  g_ducking.time = static_cast<i32>(g_SystemInf.GetVolumeFadeTime());
  return hr::Ok;
}

void VoicePlaybackFadeShutdown() {
  g_ducking.position = 0;
  g_ducking.level = 0;
  g_ducking.state = kDuckingOff;
  g_ducking.voices.clear();
  g_ducking.voices.shrink_to_fit();
}

// Takes in a changed time without touching the position.
u32 VoicePlaybackFadeReloadSettings() {
  g_ducking.time = static_cast<i32>(g_SystemInf.GetVolumeFadeTime());
  return static_cast<u32>(g_ducking.time);
}

bool VoicePlaybackFadeAddVoice(u32 key) {
  // With voices off nothing is registered, so voiced texts never lower the music.
  if (!g_SystemInf.IsVoiceEnabled()) return true;
  // A second registration of a key is refused and leaves the existing entry and its state as they
  // are.
  if (FindVoice(key)) {
    TraceLog(LW_HERE, kTraceWarning, u"warning");
    return false;
  }
  // Keeps the list sorted by key: with 5 and 9 present, 7 goes in before 9; with no greater key it
  // goes to the end.
  auto at = std::find_if(g_ducking.voices.begin(), g_ducking.voices.end(),
                         [&](const DuckVoice& v) { return v.key > key; });
  g_ducking.voices.insert(at, DuckVoice{key, kDuckVoiceRegistered});
  if (g_ducking.state == kDuckingIdle) g_ducking.state = kDuckingRamping;
  return true;
}

bool VoicePlaybackFadeSetVoiceState(u32 key, int state) {
  DuckVoice* v = FindVoice(key);
  if (!v) return false;
  v->state = state;
  return true;
}

bool VoicePlaybackFadeRemoveVoice(u32 key) {
  if (key == 0) {
    g_ducking.voices.clear();
    VoicePlaybackFadeRecomputeState();
    return true;
  }
  std::erase_if(g_ducking.voices, [&](const DuckVoice& v) { return v.key == key; });
  VoicePlaybackFadeRecomputeState();
  return false;
}

void VoicePlaybackFadeRecomputeState() {
  // Leaves the position alone; the next update starts moving it back toward 0.
  if (g_ducking.voices.empty() && g_ducking.state == kDuckingFull) g_ducking.state = kDuckingRamping;
}

// The stored state is not changed by these conditions, so it shows again as soon as they hold.
int VoicePlaybackFadeGetState() {
  if (!IsSoundRunning() || !g_SystemInf.IsSoundEnabled(kDuckingBgmWhileVoiceSwitch) ||
      !IsSoundSwitchOn(kSoundSwitchBgm) || !AdvSound::IsBgmPlaying(0)) {
    return kDuckingOff;
  }
  return g_ducking.state;
}

// Moves v toward v x d / 255 by level / 1024. With v 200 and d 128 the target is 100, so c is
// -100; level 512 adds -50 and gives 150, and level 1024 gives 100.
int VoicePlaybackFadeApply(int v) {
  if (!g_SystemInf.IsSoundEnabled(kDuckingBgmWhileVoiceSwitch) || g_ducking.time <= 0) return v;
  g_ducking.level = g_ducking.position * 1024 / g_ducking.time;
  const int d = g_SystemInf.GetVolume(kVolumeBgmWhileVoice);
  const int c = v * d / 255 - v;
  // Arithmetic shift: a negative product rounds toward minus infinity.
  return v + static_cast<int>((static_cast<i64>(c) * g_ducking.level) >> 10);
}

bool VoicePlaybackFadeUpdate(u32 elapsedMs) {
  // A time of 0 or less ends the update before the setting is read again, so a new time then has
  // to come from the init or reload call.
  if (!IsSoundRunning() || g_ducking.time <= 0) {
    g_ducking.voices.clear();
    return true;
  }
  // The limit is applied while the value is still unsigned, so a huge elapsed time cannot turn
  // negative in the cast.
  const i32 e = static_cast<i32>(std::min(elapsedMs, kDuckingMaxStep));
  // Taken before the rescaling below, so a changed setting that shifts the position also leads to
  // new volumes.
  const i32 old = g_ducking.position;
  const i32 time = static_cast<i32>(g_SystemInf.GetVolumeFadeTime());
  // Position 300 of 600 becomes 500 when the time changes to 1000.
  if (time != g_ducking.time) {
    // The level stays where it is when the setting changes.
    g_ducking.position = static_cast<i32>(static_cast<double>(g_ducking.position) * time / g_ducking.time);
    g_ducking.time = time;
  }
  // An entry still marked as registered stays, since its voice may not have started; it leaves
  // once it is marked playing and has ended, or through an explicit removal.
  std::erase_if(g_ducking.voices, [](const DuckVoice& v) {
    return v.state == kDuckVoicePlaying && !AdvSound::IsVoicePlaying(static_cast<i32>(SoundIdToEntryIndex(v.key)), true);
  });
  if (!g_ducking.voices.empty()) {
    g_ducking.position += e;
    if (g_ducking.position >= g_ducking.time) {
      g_ducking.state = kDuckingFull;
      g_ducking.position = g_ducking.time;
    } else {
      g_ducking.state = kDuckingRamping;
    }
  } else {
    g_ducking.position -= e;
    if (g_ducking.position <= 0) {
      g_ducking.state = kDuckingIdle;
      g_ducking.position = 0;
    } else {
      g_ducking.state = kDuckingRamping;
    }
  }
  if (g_ducking.position != old && !g_SndManager.ApplyVolumes()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

u32 VoicePlaybackFadeCount() { return static_cast<u32>(g_ducking.voices.size()); }

int VoicePlaybackFadeGetVoiceState(u32 key) {
  const DuckVoice* v = FindVoice(key);
  // 0 means an unknown key; it differs from both entry states.
  return v ? v->state : 0;
}

i32 VoicePlaybackFadeGetPosition() { return g_ducking.position; }
const char16_t* VoicePlaybackFadeEmptyTextA() { return u""; }
const char16_t* VoicePlaybackFadeEmptyTextB() { return u""; }
i32 VoicePlaybackFadeLevel() { return g_ducking.level; }

// Refers to the live list, so adding, removing or updating voices can invalidate iterators into
// it.
const std::vector<DuckVoice>& VoicePlaybackFadeVoices() { return g_ducking.voices; }
